// The network layer's HTTP transport, which every HTTP request of the program goes through:
// HTTP/1.1 and HTTP/2 (negotiated over TLS), TLS checked against the system roots, a connect and
// an overall time-out on every request, redirects only when asked, and any status handed back as
// a response (a 404 is a response, not an error).
//
//   platform::net::HttpTransport client;
//   auto answer = co_await client.send({.method = "GET", .url = url});
//   if (!answer) log(answer.error().message); else use(answer->status, answer->body);
//
// Transfers block a thread of the runtime's blocking pool, never one of its two workers, so a
// stalled host cannot hold up other network work. Cancelling the awaiting task aborts the
// transfer within about a second. Connections, name lookups and TLS sessions are shared and
// reused between requests of one client.
//
// Credentials (an Authorization header, or a request marked `carries_secret`) are sent over
// plain http only to loopback hosts; elsewhere they need https, and their redirects stay on
// https.
//
// Threads: a client may be shared by any number of threads and tasks; every member is const.
// Lifetime: requests in flight keep what they need alive; the client may be dropped at any time.
#pragma once

#include "platform/net/http_types.hpp"

#include <boost/asio/awaitable.hpp>
#include <tl/expected.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::runtime {
class Runtime;
}

namespace platform::net {

struct HttpResponse;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;  // sent in this order; repeated names are sent once per value
    std::string body;
    bool follow_redirects = false;
    // Time-outs for this request; none takes the client's.
    std::optional<std::chrono::milliseconds> connect_timeout;
    std::optional<std::chrono::milliseconds> timeout;
    // Marks a request that carries a token, password or key outside an Authorization header.
    bool carries_secret = false;
    // The most body bytes to take: a longer body (announced or as it arrives) fails the transfer
    // with `too_large` while it is read, so no more than this is ever held. None: no limit.
    std::optional<std::size_t> max_body_bytes;
    // Streams the body instead of collecting it: called once with an empty chunk when the head
    // of the final response is complete (status and headers set), then with each chunk as it
    // arrives. Returning false aborts the transfer, which then fails. The response handed back
    // has an empty body. Runs on the transfer's thread.
    std::function<bool(const HttpResponse& head, std::string_view chunk)> body_sink;
};

struct HttpResponse {
    std::uint16_t status = 0;
    HttpHeaders headers;  // of the final response, in the order received
    std::string body;
    std::string version;  // "HTTP/1.1", "HTTP/2", ...
    std::string url;      // where the response came from, after redirects

    std::optional<std::string_view> header(std::string_view name) const { return find_header(headers, name); }
};

struct HttpError {
    enum class Kind {
        invalid_request,     // the URL or request could not be used
        insecure,            // a credential would have gone over plain http to a remote host
        connect,             // name lookup or connection failed
        tls,                 // handshake or certificate check failed
        timeout,             // a time-out ran out before the response head
        too_many_redirects,
        body,                // the response head arrived, reading its body failed (or timed out)
        too_large,           // the body is longer than the request's `max_body_bytes`
        cancelled,
        other,
    };
    Kind kind = Kind::other;
    std::string message;
};

struct HttpTransportOptions {
    std::string user_agent;     // none: no User-Agent header
    HttpHeaders default_headers;  // sent unless the request sets the same name
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds timeout{30'000};
    long max_redirects = 10;
    std::chrono::seconds max_idle_connection_age{90};  // a pooled connection idle longer is closed
    std::string ca_file;  // PEM roots to trust instead of the system's (tests)
};

class HttpTransport {
public:
    // Transfers run on the blocking pool of `runtime` (the process-wide runtime by default).
    explicit HttpTransport(HttpTransportOptions options = {});
    HttpTransport(HttpTransportOptions options, runtime::Runtime& runtime);
    ~HttpTransport();

    boost::asio::awaitable<tl::expected<HttpResponse, HttpError>> send(HttpRequest request) const;

    // The same transfer on the calling thread, for blocking jobs.
    tl::expected<HttpResponse, HttpError> send_blocking(HttpRequest request) const;

    const HttpTransportOptions& options() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    runtime::Runtime* runtime_;
};

}  // namespace platform::net
