/*
 * Talks to an AI provider over HTTP, either to list its models or to get one reply to a user's
 * request with a dashboard snapshot. Both calls load the settings, resolve key and URL against the
 * environment, send one request with a size limit and a timeout, and turn a failure at any of
 * these steps into an `AgentError`. Snapshots are shrunk in stages before they are sent. The spawn
 * functions run the same coroutines on the HTTP runtime and keep the client alive meanwhile.
 */
#include "src/data/agent/chat_client.hpp"

#include "platform/net/http_transport.hpp"
#include "platform/net/status.hpp"
#include "platform/net/url.hpp"
#include "platform/rope/utf8.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/agent/system_prompt.hpp"

#include <fmt/format.h>
#include <boost/asio/awaitable.hpp>

#include <algorithm>

// g++ 12 pairs the network library's recycled coroutine-frame allocation with the wrong
// deallocation when it inlines it into this file's coroutines (a false positive of its inliner).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace orvane::data::agent {

namespace {

namespace net = platform::net;

// Starts with a blank line because it is appended to a message that already ends with the
// provider's answer.
constexpr std::string_view kExhaustedCredits =
    "\n\nThe provider reports exhausted credits or quota. Select another model (on a router, an auto/* model "
    "usually picks a healthy connection), or reconnect/top up the provider in its dashboard, then retry.";

bool is_blank(std::string_view text) { return platform::text::trim(text).empty(); }

using platform::text::ascii_lower;

net::HttpHeaders request_headers(const AgentEndpoint& endpoint, bool json_body) {
    net::HttpHeaders headers = {
        {"User-Agent", std::string(kAgentUserAgent)},
        {"HTTP-Referer", std::string(kAgentReferer)},
        {"X-Title", std::string(kAgentTitle)},
    };
    if (json_body) headers.push_back({"Content-Type", "application/json"});
    // `resolve_agent_endpoint` leaves the key unset when it is blank, so no empty bearer header is
    // sent.
    if (endpoint.api_key) headers.push_back({"Authorization", "Bearer " + *endpoint.api_key});
    return headers;
}

net::HttpTransport make_client(const AgentChatOptions& options, std::chrono::milliseconds timeout) {
    net::HttpTransportOptions client;
    // Connecting may not take longer than the whole request: a 30 s connect limit with a 10 s
    // total becomes 10 s.
    client.connect_timeout = std::min(options.connect_timeout, timeout);
    client.timeout = timeout;
    return net::HttpTransport(std::move(client));
}

// "8 MiB", or the byte count when the limit is no whole number of MiB.
std::string size_text(std::size_t bytes) {
    constexpr std::size_t kMiB = 1024 * 1024;
    return bytes % kMiB == 0 ? fmt::format("{} MiB", bytes / kMiB) : fmt::format("{} bytes", bytes);
}

// An answer past the limit is named as such; every other failure is the HTTP client's own text.
AgentError http_error(const net::HttpError& error, std::string_view what, std::size_t limit) {
    if (error.kind == net::HttpError::Kind::too_large) {
        return {fmt::format("{} is larger than {} and was refused", what, size_text(limit)), error.message};
    }
    return {error.message, std::nullopt};
}

AgentError decoding_error(const platform::json::Error& error) { return {"error decoding response body", error.to_string()}; }

// The text at "/choices/0/message/content".
const std::string* reply_content(const json::Value& body) {
    // Returns a pointer into `body`, which must outlive its use. Content that is null or not a
    // text gives a null pointer, but an empty text is a valid reply.
    const json::Value* choices = body.find("choices");
    if (!choices || !choices->is_array() || choices->as_array()->empty()) return nullptr;
    const json::Value* message = choices->as_array()->front().find("message");
    if (!message) return nullptr;
    const json::Value* content = message->find("content");
    return content ? content->as_string() : nullptr;
}

// The id an entry gives: the first of `keys` that is present (or, with `first_text`, that is a
// text), else the entry itself when it is a text.
std::optional<std::string> entry_id(const json::Value& entry, std::initializer_list<std::string_view> keys, bool first_text) {
    for (std::string_view key : keys) {
        const json::Value* value = entry.find(key);
        if (!value) continue;
        if (const std::string* text = value->as_string()) return *text;
        // For an entry with id 7 and name "m", asking for id then name, `first_text` skips the
        // number and returns "m". Without it the search stops at the number, and an object entry
        // yields no id.
        if (!first_text) break;
    }
    if (const std::string* text = entry.as_string()) return *text;
    return std::nullopt;
}

}  // namespace

// Lets a pasted endpoint serve as the base: a base ending in "/v1/chat/completions/" or
// "/v1/models" is cut back to "/v1". Slashes have to go first, or the suffixes would not match.
std::string normalize_agent_base(std::string_view base) {
    base = platform::net::trim_trailing_slashes(base);
    while (base.ends_with("/chat/completions")) base.remove_suffix(std::string_view("/chat/completions").size());
    while (base.ends_with("/models")) base.remove_suffix(std::string_view("/models").size());
    return std::string(base);
}

tl::expected<AgentEndpoint, AgentError> resolve_agent_endpoint(const LocalConfig& settings,
                                                               const AgentEnvironment::Values& environment,
                                                               std::string_view path) {
    AgentEndpoint endpoint;
    // Key and base URL are chosen separately, so one may come from the settings and the other from
    // the environment. A non-blank setting wins in both cases.
    if (!is_blank(settings.api_key)) endpoint.api_key = settings.api_key;
    else if (environment.api_key && !is_blank(*environment.api_key)) endpoint.api_key = environment.api_key;
    std::string base;
    if (!is_blank(settings.base_url)) base = settings.base_url;
    else if (environment.base_url) base = *environment.base_url;
    else base = kDefaultAgentBaseUrl;
    endpoint.url = normalize_agent_base(base) + std::string(path);
    // Checked here so that a malformed address is reported before a request is built.
    if (auto parsed = net::parse_url(endpoint.url); !parsed) {
        return tl::unexpected(AgentError{"ORVANE_AI_BASE_URL is invalid", parsed.error()});
    }
    return endpoint;
}

std::string resolve_agent_model(std::string_view model, const AgentEnvironment::Values& environment) {
    // The placeholder label shown in place of a model counts as no choice, so it is not sent to
    // the provider as a model name.
    if (!is_blank(model) && model != kPlaceholderModelLabel) return std::string(model);
    if (environment.model) return *environment.model;
    return std::string(kDefaultAgentModel);
}

// Shrinks a copy in two stages: first long market data arrays are shortened, then, if the text is
// still above `limit`, market data is removed altogether. The result can still exceed the limit,
// for instance when there is no "dashboards" array, so the caller has to measure it again.
json::Value trim_agent_context(const json::Value& snapshot, std::size_t limit) {
    json::Value copy = snapshot;
    json::Object* root = copy.as_object();
    if (!root) return copy;
    json::Value* dashboards = root->find("dashboards");
    json::Array* list = dashboards ? dashboards->as_array() : nullptr;
    if (!list) return copy;
    for (json::Value& dashboard : *list) {
        json::Object* fields = dashboard.as_object();
        json::Value* market_data = fields ? fields->find("market_data") : nullptr;
        json::Object* members = market_data ? market_data->as_object() : nullptr;
        if (!members) continue;
        for (auto& member : *members) {
            json::Array* items = member.value.as_array();
            if (items && items->size() > kMarketDataItemsKept) {
                // Erases from the front, so the last `kMarketDataItemsKept` items of the array
                // remain. Members that are not arrays are left as they are.
                items->erase(items->begin(), items->end() - static_cast<std::ptrdiff_t>(kMarketDataItemsKept));
            }
        }
    }
    // Measured once, after all dashboards are shortened. Past this point every dashboard loses its
    // market data, even if dropping one would have been enough.
    if (platform::json::to_text(copy).size() <= limit) return copy;
    for (json::Value& dashboard : *list) {
        json::Object* object = dashboard.as_object();
        if (!object || !object->contains("market_data")) continue;
        // The last member takes the removed one's place.
        std::vector<json::Member> members(object->begin(), object->end());
        auto removed = std::find_if(members.begin(), members.end(), [](const json::Member& m) { return m.key == "market_data"; });
        // With members a, market_data, b, c the result is a, c, b. The check avoids moving the
        // last member onto itself when market data is already last. `removed` is a real element
        // because `contains` was tested above.
        if (removed != members.end() - 1) *removed = std::move(members.back());
        members.pop_back();
        json::Object rebuilt;
        for (auto& member : members) rebuilt.push_back(std::move(member.key), std::move(member.value));
        // Replaces the element in place; the array does not change size, so the loop over it stays
        // valid.
        dashboard = json::Value(std::move(rebuilt));
    }
    return copy;
}

// Tries the full text, then the trimmed snapshot, and cuts the text as a last resort. A cut text
// is no longer complete JSON, and the mark comes on top of the limit.
std::string agent_context_text(const json::Value& snapshot) {
    std::string text = platform::json::to_text(snapshot);
    if (text.size() <= kAgentSnapshotLimit) return text;
    text = platform::json::to_text(trim_agent_context(snapshot, kAgentSnapshotLimit));
    if (text.size() <= kAgentSnapshotLimit) return text;
    std::size_t cut = kAgentSnapshotLimit;
    while (cut > 0 && platform::rope::utf8::is_continuation(static_cast<unsigned char>(text[cut]))) --cut;
    text.resize(cut);
    text.append(kTruncationMark);
    return text;
}

// Accepts three shapes: an object with a "data" array, one with a "models" array, or a bare array.
// The first that fits is used alone, so an empty "data" array hides a filled "models".
std::vector<std::string> model_ids_from_list(const json::Value& body) {
    std::vector<std::string> ids;
    const auto collect = [&](const json::Array& entries, std::initializer_list<std::string_view> keys, bool first_text) {
        for (const json::Value& entry : entries) {
            if (auto id = entry_id(entry, keys, first_text)) ids.push_back(std::move(*id));
        }
    };
    const json::Value* data = body.find("data");
    const json::Value* models = body.find("models");
    if (data && data->is_array()) collect(*data->as_array(), {"id", "name"}, true);
    else if (models && models->is_array()) collect(*models->as_array(), {"name", "id"}, false);
    else if (body.is_array()) collect(*body.as_array(), {"id", "name"}, false);
    std::erase_if(ids, [](const std::string& id) { return is_blank(id); });
    // Sorting also brings equal ids together, which `std::unique` needs to remove repeats.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Status 402 is enough by itself. 429 also stands for plain rate limiting, so it needs "quota" or
// "credit" in the body; for other statuses one of the two specific codes must appear.
bool is_exhausted_credit_answer(std::uint16_t status, std::string_view body) {
    const std::string lower = ascii_lower(body);
    if (status == 402) return true;
    if (status == 429 && (lower.find("quota") != std::string::npos || lower.find("credit") != std::string::npos)) {
        return true;
    }
    return lower.find("insufficient_quota") != std::string::npos || lower.find("insufficient_credits") != std::string::npos;
}

// Keeps a pointer to the settings, which must outlive the client; the options are copied.
AgentChatClient::AgentChatClient(const AgentProviderSettings& settings, AgentChatOptions options)
    : settings_(&settings), options_(options) {}

boost::asio::awaitable<tl::expected<std::vector<std::string>, AgentError>> AgentChatClient::discover_agent_models() const {
    using Result = tl::expected<std::vector<std::string>, AgentError>;
    // Loaded on every call and not kept in the client, so each request works from what the
    // settings give at that time.
    const LocalConfig settings = settings_->load_agent_config();
    auto endpoint = resolve_agent_endpoint(settings, settings_->environment().values(), "/models");
    if (!endpoint) co_return Result(tl::unexpect, std::move(endpoint).error());
    // A local of the coroutine, so the transport lives in its frame across the suspension in
    // `send`.
    const net::HttpTransport client = make_client(options_, options_.model_list_timeout);
    // Named, not a temporary inside the co_await: g++ 12 mishandles aggregate temporaries there.
    net::HttpRequest request;
    request.method = "GET";
    request.url = endpoint->url;
    request.headers = request_headers(*endpoint, false);
    request.max_body_bytes = options_.answer_limit;
    auto answer = co_await client.send(std::move(request));
    if (!answer) co_return Result(tl::unexpect, http_error(answer.error(), "The provider's model list", options_.answer_limit));
    // Anything outside 200..299 is a failure, and the provider's body goes into the message, since
    // it usually names the cause.
    if (answer->status < 200 || answer->status > 299) {
        co_return Result(tl::unexpect, AgentError{fmt::format("Model discovery failed ({}): {}", net::status_text(answer->status),
                                                              answer->body),
                                                  std::nullopt});
    }
    auto body = platform::json::parse(answer->body);
    if (!body) co_return Result(tl::unexpect, decoding_error(body.error()));
    auto ids = model_ids_from_list(*body);
    // A readable answer without a usable id is reported as an error, so a successful result holds
    // at least one model.
    if (ids.empty()) {
        co_return Result(tl::unexpect,
                         AgentError{"Provider returned no models. Check the API base URL and credentials in Settings, "
                                    "then refresh models.",
                                    std::nullopt});
    }
    co_return ids;
}

// Takes the request by value so that it stays in the coroutine frame while the answer is awaited.
boost::asio::awaitable<tl::expected<std::string, AgentError>> AgentChatClient::request_agent_reply(AgentRequest request) const {
    using Result = tl::expected<std::string, AgentError>;
    const LocalConfig settings = settings_->load_agent_config();
    const AgentEnvironment::Values environment = settings_->environment().values();
    auto endpoint = resolve_agent_endpoint(settings, environment, "/chat/completions");
    if (!endpoint) co_return Result(tl::unexpect, std::move(endpoint).error());

    json::Object system;
    system.push_back("role", "system");
    system.push_back("content", std::string(kAgentSystemPrompt));
    json::Object user;
    user.push_back("role", "user");
    // Snapshot and question travel in one user message. The size limit applies to the snapshot;
    // the question is sent in full.
    user.push_back("content",
                   "Dashboard snapshot:\n" + agent_context_text(request.snapshot) + "\n\nUser request:\n" + request.request);
    json::Object body;
    body.push_back("model", resolve_agent_model(request.model, environment));
    // Asks for the answer as one JSON document, which is how it is parsed below; a streamed answer
    // would arrive in pieces.
    body.push_back("stream", false);
    json::Array messages;
    messages.emplace_back(std::move(system));
    messages.emplace_back(std::move(user));
    body.push_back("messages", std::move(messages));

    const net::HttpTransport client = make_client(options_, options_.chat_timeout);
    net::HttpRequest post;
    post.method = "POST";
    post.url = endpoint->url;
    post.headers = request_headers(*endpoint, true);
    post.body = platform::json::to_text(json::Value(std::move(body)));
    post.max_body_bytes = options_.answer_limit;
    auto answer = co_await client.send(std::move(post));
    if (!answer) co_return Result(tl::unexpect, http_error(answer.error(), "The AI provider's reply", options_.answer_limit));
    if (answer->status < 200 || answer->status > 299) {
        std::string message = fmt::format("AI request failed ({}): {}", net::status_text(answer->status), answer->body);
        // The status and body stay in front, and the advice is added only when the answer points
        // to used-up credit.
        if (is_exhausted_credit_answer(answer->status, answer->body)) message += kExhaustedCredits;
        co_return Result(tl::unexpect, AgentError{std::move(message), std::nullopt});
    }
    auto parsed = platform::json::parse(answer->body);
    if (!parsed) co_return Result(tl::unexpect, decoding_error(parsed.error()));
    const std::string* content = reply_content(*parsed);
    if (!content) co_return Result(tl::unexpect, AgentError{"AI provider returned no message content", std::nullopt});
    // Copies the text, because `content` points into `parsed`, which is destroyed when the
    // coroutine ends.
    co_return *content;
}

platform::runtime::JoinHandle<tl::expected<std::vector<std::string>, AgentError>> spawn_discover_agent_models(
    std::shared_ptr<AgentChatClient> chat) {
    // The client is passed as a lambda parameter and so moves into the coroutine frame. It is held
    // there until discovery ends, even if the caller drops its own pointer; a capture would vanish
    // with the temporary lambda.
    return platform::runtime::http_runtime().spawn(
        [](std::shared_ptr<AgentChatClient> chat) -> boost::asio::awaitable<tl::expected<std::vector<std::string>, AgentError>> {
            co_return co_await chat->discover_agent_models();
        }(std::move(chat)));
}

platform::runtime::JoinHandle<tl::expected<std::string, AgentError>> spawn_agent_reply(std::shared_ptr<AgentChatClient> chat,
                                                                                       AgentRequest request) {
    // Client and request both move into the frame as parameters, for the same reason as in
    // `spawn_discover_agent_models`: the member coroutine uses the client through `this` after it
    // resumes.
    return platform::runtime::http_runtime().spawn(
        [](std::shared_ptr<AgentChatClient> client,
           AgentRequest asked) -> boost::asio::awaitable<tl::expected<std::string, AgentError>> {
            co_return co_await client->request_agent_reply(std::move(asked));
        }(std::move(chat), std::move(request)));
}

}  // namespace orvane::data::agent
