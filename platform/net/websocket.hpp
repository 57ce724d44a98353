// The WebSocket client: ws:// and wss:// (TLS checked against the system roots), no extra
// request headers, text and binary messages, pings answered on its own, a close without payload,
// and a read time-out.
//
//   auto ws = co_await platform::net::WebSocket::connect(url);
//   if (!ws) ...;                                   // ws.error().message says why
//   co_await ws->send_text(R"({"op":"hello"})");
//   for (;;) {
//       auto next = co_await ws->read();
//       if (!next && next.error().kind == WsError::Kind::end_of_stream) break;   // orderly end
//       if (!next) ...;                             // connection lost, time-out, ...
//       if (next->kind == WsMessage::Kind::close) break;
//       handle(next->data);
//   }
//
// Reading: messages are read ahead into a small queue, so `read()` is safe to race against other
// waits in `runtime::select` (a read that loses takes nothing). Every complete frame of one read
// from the socket is queued in the same turn. Text must be valid UTF-8; a frame against the
// protocol's rules, or a message past `max_message_size`, gives an error of kind `protocol`. A close frame from the peer
// arrives as a `close` message and is answered; reads after it give `end_of_stream`. A
// connection that breaks (even in the middle of a frame, or without a close frame) gives an
// error of kind `io`, and one silent for longer than the read time-out gives `timeout`.
//
// Threads: use one `WebSocket` from one task at a time, though sends and reads may overlap (a
// task may send while another branch of its `select` reads). Every wait ends with the awaiting
// task's cancellation. Dropping the object closes the connection at once without a close frame.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <tl/expected.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::net {

struct WsMessage {
    enum class Kind { text, binary, close };
    Kind kind = Kind::text;
    std::string data;
    std::uint16_t close_code = 0;  // for `close`: the peer's code, 0 when it gave none
};

struct WsError {
    enum class Kind {
        invalid_url,
        insecure,       // a secret over plain ws to a remote host
        connect,        // name lookup, connection or its time-out
        tls,
        handshake,      // the server refused the upgrade or answered wrongly
        end_of_stream,  // the connection ended in order: nothing more to read
        timeout,        // nothing arrived within the read time-out
        io,             // the connection broke
        protocol,       // the peer broke the WebSocket rules (bad frame, message too big)
        closed,         // this side already closed the connection
    };
    Kind kind = Kind::io;
    std::string message;
};

struct WsOptions {
    // Name lookup, connection, TLS and upgrade; also the wait for the peer's answer to `close()`.
    std::chrono::milliseconds connect_timeout{10'000};
    // Longest silence before a read fails with `timeout` and the connection is dropped; none
    // waits for ever.
    std::optional<std::chrono::milliseconds> read_timeout;
    std::size_t max_message_size = 16 * 1024 * 1024;
    std::string ca_file;  // PEM roots to trust instead of the system's (tests)
    // The URL carries a token or key: plain ws is then refused except to loopback hosts.
    bool carries_secret = false;
};

class WebSocket {
public:
    static boost::asio::awaitable<tl::expected<WebSocket, WsError>> connect(std::string url, WsOptions options);
    // (Not a default argument: g++ 12 destroys a coroutine's default arguments twice.)
    static boost::asio::awaitable<tl::expected<WebSocket, WsError>> connect(std::string url) {
        return connect(std::move(url), WsOptions{});
    }

    WebSocket(WebSocket&&) noexcept;
    WebSocket& operator=(WebSocket&&) noexcept;
    ~WebSocket();

    boost::asio::awaitable<tl::expected<WsMessage, WsError>> read();
    // What `read()` would give at once, without waiting: none while nothing is queued. A reader
    // draining a burst takes it this way without a wait or a coroutine per message.
    std::optional<tl::expected<WsMessage, WsError>> try_read();
    boost::asio::awaitable<tl::expected<void, WsError>> send_text(std::string text);
    boost::asio::awaitable<tl::expected<void, WsError>> send_binary(std::string bytes);
    // Sends a close frame without payload and waits for the peer's answer, which also arrives
    // through `read()`; the connection is dropped when none comes within the connect time-out.
    // Once a close frame has gone either way, it does nothing more.
    boost::asio::awaitable<tl::expected<void, WsError>> close();

    // Connections of this process not yet freed: each lives until its socket has closed and
    // its reader has ended. For leak checks.
    static std::size_t live_sessions();

    class Session;

private:
    explicit WebSocket(std::shared_ptr<Session> session);
    std::shared_ptr<Session> session_;
};

}  // namespace platform::net
