// A local double of the information services and the update host, for tests and for running
// the terminal without the real services.
//
// One server on 127.0.0.1 (optionally over TLS) answers:
//   - the news service: "/api/newsfeed/articles" and "/api/articles" (REST) and "/ws" (stream);
//   - the market-cap service: "/api/market-caps" (REST) and "/ws/market-caps" (stream);
//   - the fear-and-greed index: "/fng/";
//   - the version host: any other path set with `set_response` or `set_file` (version files and
//     downloads; `sha256_hex` gives a download's checksum).
// Every REST answer can be replaced per path. Each stream connection follows the next script
// queued for its path (send, receive, drop, close); without one it receives until the client
// leaves. Requests and received stream messages are recorded.
#pragma once

#include "platform/net/loopback_server.hpp"

#include <tl/expected.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane::tools {

struct SimResponse {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::optional<std::size_t> truncate_body_at;  // announce the whole body, send only this much
    std::chrono::milliseconds delay{};            // wait this long before answering
};

struct WsStep {
    enum class Kind { send, receive, drop, close, pause };
    Kind kind = Kind::send;
    std::string text;                      // send
    std::chrono::milliseconds duration{};  // pause

    static WsStep send(std::string text) { return {Kind::send, std::move(text), {}}; }
    static WsStep receive() { return {Kind::receive, {}, {}}; }
    static WsStep drop() { return {Kind::drop, {}, {}}; }
    static WsStep close() { return {Kind::close, {}, {}}; }
    static WsStep pause(std::chrono::milliseconds d) { return {Kind::pause, {}, d}; }
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;
    platform::net::HttpHeaders headers;
    std::optional<std::string> header(std::string_view name) const;
    std::optional<std::string> query_param(std::string_view name) const;
};

class InfoSim {
public:
    InfoSim();
    ~InfoSim();
    InfoSim(const InfoSim&) = delete;
    InfoSim& operator=(const InfoSim&) = delete;

    // Both files set: https and wss.
    tl::expected<void, std::string> start(std::string tls_cert_file = {}, std::string tls_key_file = {});
    void stop();
    std::string base_url() const;
    std::string ws_url() const;

    // The answer for every request to `path` (query ignored) from now on.
    void set_response(const std::string& path, SimResponse response);
    // A download: the bytes served with status 200.
    void set_file(const std::string& path, std::string bytes);
    // The news articles (JSON objects as text) served by the news REST paths.
    void set_articles(const std::vector<std::string>& articles);
    // The assets (JSON objects as text) served by the market-cap REST path.
    void set_market_caps(const std::vector<std::string>& assets);
    // The fear-and-greed answer for one value.
    void set_fear_greed(const std::string& value, const std::string& classification, const std::string& timestamp);

    // Queues the script of the next stream connection to `path` ("/ws" or "/ws/market-caps").
    void queue_script(const std::string& path, std::vector<WsStep> steps);

    std::vector<RecordedRequest> requests(const std::string& path) const;
    std::vector<std::string> received(const std::string& ws_path) const;
    int connections(const std::string& ws_path) const;

    // Polls `condition` until it holds or `timeout` passes; the result is its last value.
    template <typename F>
    static bool wait_until(F condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    platform::net::ServerResponse serve(const platform::net::ServerRequest& request);
    void serve_socket(platform::net::ServerWebSocket& socket);

    mutable std::mutex mutex_;
    std::map<std::string, SimResponse> responses_;
    std::map<std::string, std::deque<std::vector<WsStep>>> scripts_;
    std::map<std::string, std::vector<std::string>> received_;
    std::map<std::string, int> connections_;
    std::vector<RecordedRequest> requests_;
    std::unique_ptr<platform::net::LoopbackServer> server_;
};

// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

template <typename F>
bool InfoSim::wait_until(F condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace orvane::tools
