#include "platform/net/loopback_server.hpp"

#include "platform/expected/try.hpp"
#include "platform/log/log.hpp"
#include "platform/net/status.hpp"
#include "platform/net/url.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace platform::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kLoopbackServerLog = "platform::net";

ServerRequest to_server_request(const http::request<http::string_body>& req) {
    ServerRequest out;
    out.method = std::string(req.method_string());
    out.target = std::string(req.target());
    const auto question = out.target.find('?');
    out.path = out.target.substr(0, question);
    if (question != std::string::npos) out.query = out.target.substr(question + 1);
    for (const auto& field : req) out.headers.push_back({std::string(field.name_string()), std::string(field.value())});
    out.body = req.body();
    return out;
}

// The whole answer as sent: status line, headers, body (cut where a fault asks for it).
std::string response_bytes(const ServerResponse& response) {
    std::string head = fmt::format("HTTP/1.1 {} {}\r\n", response.status, reason_phrase(response.status).value_or("Unknown"));
    for (const auto& h : response.headers) {
        if (header_name_equals(h.name, "Content-Length") || header_name_equals(h.name, "Transfer-Encoding")) continue;
        head += fmt::format("{}: {}\r\n", h.name, h.value);
    }
    head += fmt::format("Content-Length: {}\r\n", response.body.size());
    if (response.close_connection || response.truncate_body_at) head += "Connection: close\r\n";
    head += "\r\n";
    const std::size_t body_bytes = std::min(response.body.size(), response.truncate_body_at.value_or(response.body.size()));
    head.append(response.body, 0, body_bytes);
    return head;
}

using Clock = std::chrono::steady_clock;

// Whole milliseconds left until `deadline`, rounded up; 0 once it has passed.
int milliseconds_left(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max())) : 0;
}

// Waits until `fd` is ready for `events` or the deadline passes; false on the deadline or an error.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const int wait = milliseconds_left(deadline);
        if (wait == 0) return false;
        pollfd ready{fd, events, 0};
        const int got = ::poll(&ready, 1, wait);
        if (got > 0) return true;
        if (got == 0 || errno != EINTR) return false;
    }
}

// Writes all of `bytes` to a plain socket by `deadline`, a piece whenever it can take one.
bool send_by(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        if (!wait_ready(fd, POLLOUT, deadline)) return false;
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Writes `bytes`. On a plain socket a deadline bounds the write, so a peer that reads nothing
// cannot hold the connection once the socket's buffers are full; over TLS the write blocks.
template <typename Stream>
bool write_all(Stream& stream, int fd, std::string_view bytes, std::optional<Clock::time_point> deadline) {
    if constexpr (std::is_same_v<Stream, tcp::socket>) {
        if (deadline) return send_by(fd, bytes, *deadline);
    } else {
        (void)fd;
        (void)deadline;
    }
    beast::error_code ec;
    asio::write(stream, asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
}

}  // namespace

std::optional<std::string> ServerRequest::query_param(std::string_view name) const {
    std::string_view rest = query;
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const auto eq = pair.find('=');
        if (form_decode(pair.substr(0, eq)) != name) continue;
        return eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// WebSocket connections

class ServerWebSocket::Impl {
public:
    explicit Impl(ServerRequest request) : request_(std::move(request)) {}
    virtual ~Impl() = default;
    virtual tl::expected<Message, std::string> read() = 0;
    virtual bool send(std::string_view data, bool text) = 0;
    virtual bool ping(std::string_view payload) = 0;
    virtual bool close() = 0;
    virtual bool write_raw(std::string_view bytes) = 0;
    virtual void drop() = 0;
    const ServerRequest& request() const { return request_; }

private:
    ServerRequest request_;
};

namespace {

// The stream's operations run as asynchronous operations on the server's I/O thread, and the
// calling thread waits for each. A reading thread and a sending thread may then use one
// connection at once: the stream allows one read and one write in flight together (a read that
// answers a ping or a close coordinates with the write), while two blocking calls on two threads
// would both touch its state. Sends, pings, closes and raw writes take turns. A raw write on a
// plain connection while no read is in flight touches none of the stream's state, and is written
// on the calling thread itself (a read waits for it to end), as a peer's own thread would write:
// the hop to the I/O thread and back would add two thread switches to every write.
template <typename Next>
class WebSocketImpl final : public ServerWebSocket::Impl {
public:
    WebSocketImpl(Next next, ServerRequest request)
        : Impl(std::move(request)), ws_(std::move(next)), fd_(beast::get_lowest_layer(ws_).native_handle()) {
        ws_.set_option(
            websocket::stream_base::decorator([](websocket::response_type& res) { res.set(http::field::server, "loopback"); }));
    }

    // Before the handler runs, on the connection's thread alone.
    bool accept(const http::request<http::string_body>& req) {
        beast::error_code ec;
        ws_.accept(req, ec);
        return !ec;
    }

    tl::expected<ServerWebSocket::Message, std::string> read() override {
        beast::flat_buffer buffer;
        bool text = true;
        {
            std::unique_lock lock(state_mutex_);
            direct_write_done_.wait(lock, [&] { return !writing_directly_; });
            ++reading_;
        }
        const auto ec = on_io_thread([&](auto done) {
            ws_.async_read(buffer, [&, done](beast::error_code e, std::size_t) {
                text = ws_.got_text();
                done(e);
            });
        });
        {
            std::lock_guard lock(state_mutex_);
            --reading_;
        }
        if (ec == websocket::error::closed) return tl::unexpected(std::string("closed"));
        if (ec) return tl::unexpected(ec.message());
        return ServerWebSocket::Message{text, beast::buffers_to_string(buffer.data())};
    }
    bool send(std::string_view data, bool text) override {
        std::lock_guard turn(write_mutex_);
        auto bytes = owned(data);
        return !on_io_thread([&](auto done) {
            ws_.text(text);
            ws_.async_write(asio::buffer(*bytes), [done, bytes](beast::error_code e, std::size_t) { done(e); });
        });
    }
    bool ping(std::string_view payload) override {
        std::lock_guard turn(write_mutex_);
        const auto part = payload.substr(0, 125);
        const websocket::ping_data data(part.data(), part.size());
        return !on_io_thread([&](auto done) { ws_.async_ping(data, done); });
    }
    bool close() override {
        std::lock_guard turn(write_mutex_);
        return !on_io_thread([&](auto done) { ws_.async_close(websocket::close_code::normal, done); });
    }
    bool write_raw(std::string_view data) override {
        std::lock_guard turn(write_mutex_);
        auto bytes = owned(data);
        if constexpr (std::is_same_v<Next, tcp::socket>) {
            bool direct = false;
            {
                std::lock_guard lock(state_mutex_);
                direct = writing_directly_ = reading_ == 0;
            }
            if (direct) {
                beast::error_code ec;
                asio::write(ws_.next_layer(), asio::buffer(*bytes), ec);
                {
                    std::lock_guard lock(state_mutex_);
                    writing_directly_ = false;
                }
                direct_write_done_.notify_all();
                return !ec;
            }
        }
        return !on_io_thread([&](auto done) {
            asio::async_write(ws_.next_layer(), asio::buffer(*bytes),
                              [done, bytes](beast::error_code e, std::size_t) { done(e); });
        });
    }
    // Called from any thread, also while another waits in `read`: shutting the descriptor down
    // ends that read, and the connection's thread closes the socket itself. Nothing of the
    // stream's or the socket object's state is touched here.
    void drop() override { ::shutdown(fd_, SHUT_RDWR); }

private:
    // Writes of up to this many bytes are copied into storage the connection keeps.
    static constexpr std::size_t kKeptCopyBytes = 1024 * 1024;

    // A copy of the bytes of a write, held by the write's completion: it lives until the write
    // is done with it, whatever becomes of the caller's. Called in turn (under `write_mutex_`).
    // The connection keeps the storage of the last copy up to `kKeptCopyBytes` and copies the
    // next write into it once nothing else holds it (a completion lets go of its copy just after
    // it has told the waiting caller, so at times it still does): a stream written in large
    // pieces then takes no fresh pages, mapped, touched and unmapped again, for each of them.
    std::shared_ptr<const std::string> owned(std::string_view bytes) {
        if (bytes.size() > kKeptCopyBytes) return std::make_shared<const std::string>(bytes);
        if (kept_copy_.use_count() == 1) {
            kept_copy_->assign(bytes);
        } else {
            kept_copy_ = std::make_shared<std::string>(bytes);
        }
        return kept_copy_;
    }

    // Starts an operation on the I/O thread and waits for it to complete. `start` gets the
    // completion to call with the operation's result.
    template <typename Start>
    beast::error_code on_io_thread(Start start) {
        struct Result {
            std::mutex mutex;
            std::condition_variable ready;
            std::optional<beast::error_code> ec;
        } result;
        // Notified under the lock, so the waiter cannot leave (and free `result`) before the
        // completion is done with it.
        auto done = [&result](beast::error_code ec) {
            std::lock_guard lock(result.mutex);
            result.ec = ec;
            result.ready.notify_one();
        };
        asio::post(ws_.get_executor(), [&] { start(done); });
        std::unique_lock lock(result.mutex);
        result.ready.wait(lock, [&] { return result.ec.has_value(); });
        return *result.ec;
    }

    websocket::stream<Next> ws_;
    const int fd_;  // stays open while the stream lives
    std::mutex write_mutex_;
    std::shared_ptr<std::string> kept_copy_;  // under `write_mutex_`
    std::mutex state_mutex_;  // guards the two below
    int reading_ = 0;
    bool writing_directly_ = false;
    std::condition_variable direct_write_done_;
};

}  // namespace

ServerWebSocket::ServerWebSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ServerWebSocket::~ServerWebSocket() = default;
const ServerRequest& ServerWebSocket::request() const { return impl_->request(); }
tl::expected<ServerWebSocket::Message, std::string> ServerWebSocket::read() { return impl_->read(); }
bool ServerWebSocket::send_text(std::string_view text) { return impl_->send(text, true); }
bool ServerWebSocket::send_binary(std::string_view bytes) { return impl_->send(bytes, false); }
bool ServerWebSocket::ping(std::string_view payload) { return impl_->ping(payload); }
bool ServerWebSocket::close() { return impl_->close(); }
bool ServerWebSocket::write_raw(std::string_view bytes) { return impl_->write_raw(bytes); }
void ServerWebSocket::drop() { impl_->drop(); }

// ---------------------------------------------------------------------------------------------
// The server

class LoopbackServer::Impl {
public:
    Impl(HttpHandler handler, LoopbackServerOptions options) : handler_(std::move(handler)), options_(std::move(options)) {}
    ~Impl() { stop(); }

    tl::expected<void, std::string> listen() {
        if (!options_.tls_cert_file.empty() || !options_.tls_key_file.empty()) {
            try {
                tls_.emplace(ssl::context::tls_server);
                tls_->use_certificate_chain_file(options_.tls_cert_file);
                tls_->use_private_key_file(options_.tls_key_file, ssl::context::pem);
            } catch (const std::exception& e) {
                return tl::unexpected(fmt::format("cannot load the TLS certificate: {}", e.what()));
            }
        }
        beast::error_code ec;
        const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), options_.port);
        acceptor_.open(endpoint.protocol(), ec);
        if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) acceptor_.bind(endpoint, ec);
        if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) return tl::unexpected(fmt::format("cannot listen on 127.0.0.1:{}: {}", options_.port, ec.message()));
        port_ = acceptor_.local_endpoint().port();
        accept_next();
        accept_thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "loopback-io");
            io_.run();
        });
        return {};
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            stopped_ = true;
        }
        asio::post(io_, [this] {
            beast::error_code ec;
            acceptor_.close(ec);
        });
        // No connection is added once stopped. The I/O thread keeps running until every
        // connection has ended: their WebSocket operations complete there.
        std::vector<std::shared_ptr<Connection>> connections;
        {
            std::lock_guard lock(mutex_);
            connections.swap(connections_);
        }
        for (auto& c : connections) c->shut_down();
        for (auto& c : connections) {
            if (c->thread.joinable()) c->thread.join();
        }
        work_.reset();
        if (accept_thread_.joinable()) accept_thread_.join();
    }

    std::uint16_t port() const { return port_; }
    bool tls() const { return tls_.has_value(); }

private:
    // One served connection. `shut_down` may be called from another thread while the connection's
    // thread blocks in a read: shutting the socket down ends that read.
    struct Connection {
        std::thread thread;
        std::mutex mutex;
        int fd = -1;
        bool open = true;

        void shut_down() {
            std::lock_guard lock(mutex);
            if (open) ::shutdown(fd, SHUT_RDWR);
        }
        void mark_closed() {
            std::lock_guard lock(mutex);
            open = false;
        }
    };

    // Declared after the object that owns the socket, so the connection counts as closed before
    // the descriptor is released and `shut_down` can never reach a reused one.
    struct ClosedFirst {
        Connection& connection;
        ~ClosedFirst() { connection.mark_closed(); }
    };

    // Accepts on the I/O thread. At the connection cap it stops accepting, so the next
    // connections wait in the listener's queue; the end of an open one resumes it.
    void accept_next() {
        acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            launch(std::move(socket));
            if (has_room()) accept_next();
            else accepting_paused_ = true;
        });
    }

    // On a connection's thread once it has ended (and counts as closed).
    void connection_ended() {
        if (options_.max_connections == 0) return;
        asio::post(io_, [this] {
            if (!accepting_paused_ || !has_room()) return;
            accepting_paused_ = false;
            accept_next();
        });
    }

    // Forgets the connections that have ended; true while fewer than the cap remain open.
    bool has_room() {
        std::lock_guard lock(mutex_);
        forget_closed();
        return options_.max_connections == 0 || connections_.size() < options_.max_connections;
    }

    // Under `mutex_`.
    void forget_closed() {
        std::erase_if(connections_, [](const auto& c) {
            {
                std::lock_guard inner(c->mutex);
                if (c->open) return false;
            }
            // Joined without the connection's lock: its thread may still be marking itself closed.
            c->thread.join();
            return true;
        });
    }

    void launch(tcp::socket socket) {
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);  // small frames go out at once
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        forget_closed();
        auto connection = std::make_shared<Connection>();
        connection->fd = socket.native_handle();
        connection->thread = std::thread([this, connection, socket = std::move(socket)]() mutable {
            pthread_setname_np(pthread_self(), "loopback-conn");
            serve(std::move(socket), *connection);
            connection_ended();
        });
        connections_.push_back(std::move(connection));
    }

    void serve(tcp::socket socket, Connection& connection) {
        ClosedFirst closed_first{connection};
        if (!tls_) {
            serve_stream(socket, connection);
            beast::error_code ec;
            socket.shutdown(tcp::socket::shutdown_both, ec);
            return;
        }
        ssl::stream<tcp::socket> stream(std::move(socket), *tls_);
        ClosedFirst stream_closed_first{connection};
        beast::error_code ec;
        stream.handshake(ssl::stream_base::server, ec);
        if (ec) return;
        serve_stream(stream, connection);
    }

    template <typename Stream>
    void serve_stream(Stream& stream, Connection& connection) {
        beast::flat_buffer buffer;
        for (;;) {
            http::request_parser<http::string_body> parser;
            parser.body_limit(options_.body_limit);
            beast::error_code ec;
            if (options_.request_timeout) {
                // Piece by piece against one deadline for the whole request, so a silent or
                // trickling peer cannot hold the connection's thread past it.
                const auto deadline = Clock::now() + *options_.request_timeout;
                while (!parser.is_done()) {
                    if (buffer.size() > 0) {
                        const std::size_t used = parser.put(buffer.data(), ec);
                        buffer.consume(used);
                        if (ec == http::error::need_more) ec = {};
                        if (ec) return;
                        if (used > 0) continue;
                    }
                    if (!wait_ready(connection.fd, POLLIN, deadline)) return;
                    const std::size_t got = stream.read_some(buffer.prepare(16 * 1024), ec);
                    if (ec) return;
                    buffer.commit(got);
                }
            } else {
                http::read(stream, buffer, parser, ec);
                if (ec) return;
            }
            auto req = parser.release();
            ServerRequest request = to_server_request(req);

            if (options_.websocket && websocket::is_upgrade(req)) {
                auto impl = std::make_unique<WebSocketImpl<Stream>>(std::move(stream), std::move(request));
                ClosedFirst impl_closed_first{connection};
                auto* raw = impl.get();
                if (!raw->accept(req)) return;
                ServerWebSocket ws(std::move(impl));
                ClosedFirst ws_closed_first{connection};
                try {
                    options_.websocket(ws);
                } catch (const std::exception& e) {
                    platform::log::warn(kLoopbackServerLog, "loopback server: WebSocket handler failed: {}", e.what());
                }
                return;
            }

            ServerResponse response;
            try {
                response = handler_(request);
            } catch (const std::exception& e) {
                response = ServerResponse{.status = 500, .body = e.what()};
            }
            std::optional<Clock::time_point> answer_deadline;
            if (options_.request_timeout) answer_deadline = Clock::now() + *options_.request_timeout;
            if (!write_all(stream, connection.fd, response_bytes(response), answer_deadline)) return;
            if (response.close_connection || response.truncate_body_at || !req.keep_alive()) return;
        }
    }

    HttpHandler handler_;
    LoopbackServerOptions options_;
    std::optional<ssl::context> tls_;
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    tcp::acceptor acceptor_{io_};
    std::thread accept_thread_;
    std::uint16_t port_ = 0;
    bool accepting_paused_ = false;  // I/O thread only

    std::mutex mutex_;  // guards stopped_ and connections_
    bool stopped_ = false;
    std::vector<std::shared_ptr<Connection>> connections_;
};

tl::expected<std::unique_ptr<LoopbackServer>, std::string> LoopbackServer::start(HttpHandler handler,
                                                                                 LoopbackServerOptions options) {
    auto impl = std::make_unique<Impl>(std::move(handler), std::move(options));
    ORVANE_TRY(impl->listen());
    return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(impl)));
}

LoopbackServer::LoopbackServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LoopbackServer::~LoopbackServer() = default;
void LoopbackServer::stop() { impl_->stop(); }
std::uint16_t LoopbackServer::port() const { return impl_->port(); }
std::string LoopbackServer::base_url() const {
    return fmt::format("{}://127.0.0.1:{}", impl_->tls() ? "https" : "http", impl_->port());
}
std::string LoopbackServer::ws_url() const {
    return fmt::format("{}://127.0.0.1:{}", impl_->tls() ? "wss" : "ws", impl_->port());
}

}  // namespace platform::net
