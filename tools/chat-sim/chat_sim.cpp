/*
 * Serves a small chat completion API on a loopback server, with answers that the owner sets
 * beforehand. Each request goes through handle, which records it, checks the key if one is
 * required, then picks the model list, a queued chat answer or a built-in reply. The settings, the
 * queue and the recorded requests are shared between the owner's calls and the handler under one
 * mutex. Chat answers can be held back until release_chat_answers, which stop also calls.
 */
#include "tools/chat-sim/chat_sim.hpp"

#include "platform/expected/try.hpp"
#include "platform/json/json.hpp"
#include "tools/common/json_answer.hpp"

#include <thread>

namespace orvane::tools {

namespace json = platform::json;
using platform::net::ServerRequest;
using platform::net::ServerResponse;

namespace {

// Sent when no answer is queued and the last message does not ask for a long reply.
constexpr std::string_view kDefaultReply =
    "Here is the latest BTC price action.\n\n"
    "```chart\n{\"exchange\":\"binance\",\"symbol\":\"BTC/USDT\",\"timeframe\":\"1h\",\"candles\":120}\n```\n\n"
    "A small paper position, as asked:\n\n"
    "```trade\n{\"action\":\"place_order\",\"symbol\":\"BTC/USDT\",\"side\":\"buy\",\"margin\":100,\"leverage\":2,"
    "\"mode\":\"paper\"}\n```\n";

// The answer to a prompt that asks for a "long reply": fifteen paragraphs of Markdown, as a model
// writes a market review, for looking at a long reply in the running terminal.
std::string long_reply() {
    std::string reply;
    for (int i = 0; i < 15; ++i) {
        // True for i = 0, 5 and 10, which gives the headings Part 1, Part 2 and Part 3.
        if (i % 5 == 0) reply += "## Part " + std::to_string(i / 5 + 1) + " of the market review\n\n";
        reply += "**Point " + std::to_string(i + 1) +
                 ".** BTC/USDT held above `63 800` through the Asian session while funding stayed *flat*; the order "
                 "book shows bids stacked near the session low and thin offers up to 64 900, so a break of the range "
                 "would likely run before it meets resistance.\n\n";
        // True for i = 1, 4, 7, 10 and 13, so the list follows points 2, 5, 8, 11 and 14.
        if (i % 3 == 1) reply += "- Support near 63 800\n- Resistance at 64 900\n- Stop below 63 200\n\n";
    }
    return reply;
}

// Whether the request's last message asks for a long reply.
bool asks_for_long_reply(std::string_view body) {
    auto parsed = json::parse(body);
    if (!parsed) return false;
    const auto* messages = parsed->find("messages");
    // back() below needs a non-empty array. A body of another shape counts as not asking, so it
    // gets the default reply and no error.
    if (!messages || !messages->as_array() || messages->as_array()->empty()) return false;
    const auto* content = messages->as_array()->back().find("content");
    return content && content->as_string() && content->as_string()->find("long reply") != std::string::npos;
}

}  // namespace

ChatSim::ChatSim() {
    models_ = {200, R"({"object":"list","data":[{"id":"sim-large"},{"id":"auto/best-fast"},{"id":"sim-small"}]})", {}};
}

// The server's handler captures this, so the server is stopped before the members it uses are
// destroyed.
ChatSim::~ChatSim() { stop(); }

tl::expected<std::uint16_t, std::string> ChatSim::start(std::uint16_t port) {
    ORVANE_TRY_BIND(auto server,
                    platform::net::LoopbackServer::start([this](const ServerRequest& r) { return handle(r); }, {.port = port}));
    server_ = std::move(server);
    return server_->port();
}

void ChatSim::stop() {
    // Comes first so that a handler waiting on a held answer can finish while the server stops.
    release_chat_answers();
    if (server_) server_->stop();
}

std::string ChatSim::base_url() const { return server_ ? server_->base_url() + "/v1" : std::string(); }

ChatSimAnswer ChatSim::reply(std::string_view content) {
    json::Object message;
    message.push_back("role", "assistant");
    message.push_back("content", std::string(content));
    json::Object choice;
    choice.push_back("index", 0);
    choice.push_back("message", json::Value(std::move(message)));
    json::Object body;
    body.push_back("object", "chat.completion");
    json::Array choices;
    choices.emplace_back(std::move(choice));
    body.push_back("choices", std::move(choices));
    return {200, json::to_text(json::Value(std::move(body))), {}};
}

ChatSimAnswer ChatSim::exhausted_credits() {
    return {402, R"({"error":{"message":"Insufficient credits for this request.","code":"insufficient_credits"}})", {}};
}

void ChatSim::set_models_answer(ChatSimAnswer answer) {
    std::lock_guard lock(mutex_);
    models_ = std::move(answer);
}

void ChatSim::push_chat_answer(ChatSimAnswer answer) {
    std::lock_guard lock(mutex_);
    chat_answers_.push_back(std::move(answer));
}

void ChatSim::require_key(std::string key) {
    std::lock_guard lock(mutex_);
    required_key_ = std::move(key);
}

void ChatSim::hold_chat_answers() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void ChatSim::release_chat_answers() {
    {
        // The flag changes under the mutex, so a handler cannot test it, miss the notification and
        // then sleep on.
        std::lock_guard lock(mutex_);
        holding_ = false;
    }
    released_.notify_all();
}

std::vector<ServerRequest> ChatSim::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

ServerResponse ChatSim::handle(const ServerRequest& request) {
    ChatSimAnswer answer;
    {
        std::unique_lock lock(mutex_);
        // Recorded before the key check, so requests() also shows those refused with 401 or 404.
        requests_.push_back(request);
        if (required_key_ && request.header("Authorization") != "Bearer " + *required_key_) {
            return json_answer(401, R"({"error":{"message":"Invalid API key"}})");
        }
        if (request.method == "GET" && request.path == "/v1/models") {
            answer = models_;
        } else if (request.method == "POST" && request.path == "/v1/chat/completions") {
            if (chat_answers_.empty()) {
                answer = asks_for_long_reply(request.body) ? reply(long_reply()) : reply(kDefaultReply);
            } else {
                // A queued answer serves one request and is then gone, unlike models_, which is
                // copied and serves repeatedly.
                answer = std::move(chat_answers_.front());
                chat_answers_.pop_front();
            }
            // The answer is already chosen, so one queued during the hold does not replace it.
            // Waiting gives up the mutex, which lets other requests in and lets
            // release_chat_answers clear the flag.
            released_.wait(lock, [&] { return !holding_; });
        } else {
            return json_answer(404, R"({"error":{"message":"Not found"}})");
        }
    }
    // Sleeps after the lock's block has ended, so a slow answer does not block other requests.
    if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
    return json_answer(answer.status, std::move(answer.body));
}

}  // namespace orvane::tools
