/*
 * Answers HTTP requests from canned responses and plays scripted conversations on WebSocket
 * connections, while recording what the clients sent. The setters fill maps keyed by path; serve
 * and serve_socket, which start hands to the server as callbacks, look their path up there. One
 * mutex guards the maps and the request log. It is held only to record, copy or take something
 * out, so a delayed answer or a long script does not block the setters and getters. A stored
 * response is reused for each request, while a script serves a single connection.
 */
#include "tools/info-sim/info_sim.hpp"

#include "platform/crypto/crypto.hpp"
#include "platform/expected/try.hpp"
#include "platform/net/http_types.hpp"

#include <fmt/format.h>

#include <thread>

namespace orvane::tools {

namespace net = platform::net;

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    const auto value = net::find_header(headers, name);
    if (!value) return std::nullopt;
    return std::string(*value);
}

// Puts the stored raw query into a throwaway request, so that the server's own lookup reads it and
// a recorded query is read the same way as a live one.
std::optional<std::string> RecordedRequest::query_param(std::string_view name) const {
    net::ServerRequest request;
    request.query = query;
    return request.query_param(name);
}

std::string sha256_hex(std::string_view bytes) { return platform::crypto::to_hex(platform::crypto::sha256(bytes)); }

// Gives the built-in REST paths a 200 answer from the start: empty lists and a neutral index
// value. Without these calls they would answer 404 until a setter ran.
InfoSim::InfoSim() {
    set_articles({});
    set_market_caps({});
    set_fear_greed("45", "Neutral", "1714557600");
}

InfoSim::~InfoSim() { stop(); }

tl::expected<void, std::string> InfoSim::start(std::string tls_cert_file, std::string tls_key_file) {
    net::LoopbackServerOptions options;
    options.tls_cert_file = std::move(tls_cert_file);
    options.tls_key_file = std::move(tls_key_file);
    // Both callbacks capture this, so the object has to stay in place and outlive the running
    // server. The destructor therefore stops the server first.
    options.websocket = [this](net::ServerWebSocket& socket) { serve_socket(socket); };
    ORVANE_TRY_BIND(auto server,
                    net::LoopbackServer::start([this](const net::ServerRequest& r) { return serve(r); }, std::move(options)));
    server_ = std::move(server);
    return {};
}

void InfoSim::stop() {
    // Does nothing before a successful start. The server object is kept, so the destructor calls
    // its stop again after an explicit one.
    if (server_) server_->stop();
}

std::string InfoSim::base_url() const { return server_ ? server_->base_url() : std::string(); }
std::string InfoSim::ws_url() const { return server_ ? server_->ws_url() : std::string(); }

void InfoSim::set_response(const std::string& path, SimResponse response) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier answer for the path, also while the server runs. A request that has
    // already copied the old answer still sends that one.
    responses_[path] = std::move(response);
}

void InfoSim::set_file(const std::string& path, std::string bytes) {
    set_response(path, {.status = 200, .body = std::move(bytes), .content_type = "application/octet-stream"});
}

void InfoSim::set_articles(const std::vector<std::string>& articles) {
    // The doubled braces are literal braces to fmt. The items are joined as they stand, so each
    // must already be valid JSON: items a and b give {"articles":[a,b]}.
    const std::string body = fmt::format(R"({{"articles":[{}]}})", fmt::join(articles, ","));
    set_response("/api/newsfeed/articles", {.body = body});
    set_response("/api/articles", {.body = body});
}

void InfoSim::set_market_caps(const std::vector<std::string>& assets) {
    set_response("/api/market-caps", {.body = fmt::format(R"({{"data":[{}]}})", fmt::join(assets, ","))});
}

void InfoSim::set_fear_greed(const std::string& value, const std::string& classification, const std::string& timestamp) {
    // The three values go between quotes without escaping, so they must not contain quotes or
    // backslashes. The number travels as text, as in "value":"45".
    set_response("/fng/", {.body = fmt::format(R"({{"name":"Fear and Greed Index","data":[{{"value":"{}",)"
                                               R"("value_classification":"{}","timestamp":"{}"}}]}})",
                                               value, classification, timestamp)});
}

void InfoSim::queue_script(const std::string& path, std::vector<WsStep> steps) {
    std::lock_guard lock(mutex_);
    scripts_[path].push_back(std::move(steps));
}

std::vector<RecordedRequest> InfoSim::requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

std::vector<std::string> InfoSim::received(const std::string& ws_path) const {
    std::lock_guard lock(mutex_);
    const auto it = received_.find(ws_path);
    return it == received_.end() ? std::vector<std::string>{} : it->second;
}

int InfoSim::connections(const std::string& ws_path) const {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(ws_path);
    return it == connections_.end() ? 0 : it->second;
}

net::ServerResponse InfoSim::serve(const net::ServerRequest& request) {
    SimResponse r;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the lookup, so a request that gets a 404 shows up in requests() too, and
        // a delayed one is visible before its answer is sent.
        requests_.push_back({request.method, request.path, request.query, request.headers});
        const auto it = responses_.find(request.path);
        if (it == responses_.end()) {
            return {.status = 404, .headers = {{"Content-Type", "text/plain"}}, .body = "not found"};
        }
        r = it->second;
    }
    // Sleeps on the copy, after the lock is released; holding the mutex here would stall the other
    // requests and the test's own calls.
    if (r.delay.count() > 0) std::this_thread::sleep_for(r.delay);
    return {.status = static_cast<std::uint16_t>(r.status),
            .headers = {{"Content-Type", r.content_type}},
            .body = r.body,
            .truncate_body_at = r.truncate_body_at};
}

void InfoSim::serve_socket(net::ServerWebSocket& socket) {
    const std::string path = socket.request().path;
    std::vector<WsStep> script;
    {
        std::lock_guard lock(mutex_);
        ++connections_[path];
        auto& queue = scripts_[path];
        if (!queue.empty()) {
            // Takes the oldest script out of the queue, so each connection uses up one. With two
            // queued, the third connection gets an empty script and goes straight to the listening
            // loop below.
            script = std::move(queue.front());
            queue.pop_front();
        }
    }
    auto record = [&](std::string text) {
        std::lock_guard lock(mutex_);
        received_[path].push_back(std::move(text));
    };
    for (const auto& step : script) {
        switch (step.kind) {
            case WsStep::Kind::send:
                // A failed send or read ends the conversation, and the steps left in the script
                // are discarded.
                if (!socket.send_text(step.text)) return;
                break;
            case WsStep::Kind::receive: {
                auto message = socket.read();
                if (!message) return;
                record(std::move(message->data));
                break;
            }
            // Drop and close both return at once, so later steps and the final listening loop are
            // not reached.
            case WsStep::Kind::drop: socket.drop(); return;
            case WsStep::Kind::close: socket.close(); return;
            // Nothing is read during a pause; a message that arrives meanwhile is recorded only by
            // a later receive step or the final loop.
            case WsStep::Kind::pause: std::this_thread::sleep_for(step.duration); break;
        }
    }
    // Without further steps: listen until the client leaves.
    while (auto message = socket.read()) record(std::move(message->data));
}

}  // namespace orvane::tools
