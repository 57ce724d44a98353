// A small HTTP/1.1 server on 127.0.0.1: the browser sign-in callback and the local stand-ins of
// outside services in tests. Optional TLS, optional WebSocket upgrade.
//
//   auto server = LoopbackServer::start([](const ServerRequest& r) {
//       return ServerResponse{.status = 200, .body = "hello"};
//   });
//   if (!server) ...;                       // the error says why it could not listen
//   client.send({.url = (*server)->base_url() + "/x"});
//
// It listens on 127.0.0.1 only, on a free port unless one is given. Each connection is served on
// a thread of its own, so a handler may block (to simulate a slow service) without holding up
// other connections. Handlers run on those threads: guard what they share. The threads are named
// "loopback-conn" (a connection's) and "loopback-io" (the listener's and the streams' operations),
// so that a benchmark can tell the server's share of a process's CPU from its own.
//
// Lifetime: `stop()` (or the destructor) closes the listener and every open connection and waits
// for the handlers to return. A handler must not stop its own server.
#pragma once

#include "platform/net/http_types.hpp"

#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

struct ServerRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;
    std::string query;   // after '?', without it
    HttpHeaders headers;
    std::string body;

    std::optional<std::string_view> header(std::string_view name) const { return find_header(headers, name); }
    // The value of a query parameter, percent-decoded; none when absent.
    std::optional<std::string> query_param(std::string_view name) const;
};

struct ServerResponse {
    std::uint16_t status = 200;
    HttpHeaders headers;
    std::string body;
    // Fault injection: announce the whole body, send only this many bytes, then close.
    std::optional<std::size_t> truncate_body_at;
    // Close the connection after this response.
    bool close_connection = false;
};

using HttpHandler = std::function<ServerResponse(const ServerRequest&)>;

// One accepted WebSocket connection. Its connection's thread reads; sends, pings, closes and raw
// writes may come from other threads meanwhile (they take turns), and `drop` from any thread.
// A send or a raw write copies its bytes, and the copy lives until they are written (into storage
// the connection keeps for the next, for writes up to a megabyte).
class ServerWebSocket {
public:
    struct Message {
        bool text = true;
        std::string data;
    };
    class Impl;
    explicit ServerWebSocket(std::unique_ptr<Impl> impl);
    ~ServerWebSocket();

    const ServerRequest& request() const;
    // The next text or binary message; pings are answered meanwhile. The error says why the
    // connection ended ("closed" after the peer's close frame).
    tl::expected<Message, std::string> read();
    bool send_text(std::string_view text);
    bool send_binary(std::string_view bytes);
    bool ping(std::string_view payload = {});
    // Sends a close frame and waits for the peer's.
    bool close();
    // Fault injection: bytes written straight to the connection, bypassing the framing.
    bool write_raw(std::string_view bytes);
    // Fault injection: closes the connection without a close frame.
    void drop();

private:
    std::unique_ptr<Impl> impl_;
};

// Runs for the whole life of one WebSocket connection; it ends when the handler returns.
using WebSocketHandler = std::function<void(ServerWebSocket&)>;

struct LoopbackServerOptions {
    std::uint16_t port = 0;  // 0: a free port
    std::string tls_cert_file;  // PEM; both set: serve https/wss
    std::string tls_key_file;
    WebSocketHandler websocket;  // none: upgrade requests go to the HTTP handler
    // Limits for a server that a browser or anything else on this machine may reach. A request
    // body past `body_limit` closes its connection. With `request_timeout`, each request has one
    // deadline: it must arrive whole within that time of the server starting to wait for it (a
    // new connection, or the answer before it on the same one), however its bytes trickle in, and
    // its answer must then be written within the same time again; else the connection is closed
    // (none: waits for ever; meant for plain http, where pipelined requests are not expected).
    // With `max_connections`, connections past that many open at once wait in the listener's
    // queue, in the order they came, until one of the open ones ends (0: no cap).
    std::size_t body_limit = 64 * 1024 * 1024;
    std::optional<std::chrono::milliseconds> request_timeout;
    std::size_t max_connections = 0;
};

class LoopbackServer {
public:
    static tl::expected<std::unique_ptr<LoopbackServer>, std::string> start(HttpHandler handler,
                                                                            LoopbackServerOptions options = {});
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer();

    void stop();
    std::uint16_t port() const;
    // "http://127.0.0.1:<port>" (https with TLS).
    std::string base_url() const;
    // "ws://127.0.0.1:<port>" (wss with TLS).
    std::string ws_url() const;

    class Impl;

private:
    explicit LoopbackServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::net
