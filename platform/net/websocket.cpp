#include "platform/net/websocket.hpp"

#include "platform/net/url.hpp"
#include "platform/runtime/mpsc.hpp"
#include "platform/runtime/select.hpp"
#include "platform/runtime/time.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>

namespace platform::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// The executor of a session: the connecting task's strand, so its sends and reads need no hop.
using Strand = asio::any_io_executor;
using Item = tl::expected<WsMessage, WsError>;
using Clock = std::chrono::steady_clock;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// A read buffer grown past this by a big message is given back before the next read.
constexpr std::size_t kKeptReadBuffer = 64 * 1024;

WsError read_error(const beast::error_code& ec) {
    if (ec == beast::error::timeout) return {WsError::Kind::timeout, "no message within the read time-out"};
    if (ec.category() == websocket::make_error_code(websocket::error::closed).category()) {
        return {WsError::Kind::protocol, ec.message()};
    }
    if (ec == asio::error::eof || ec == ssl::error::stream_truncated) {
        return {WsError::Kind::io, "connection closed without a close frame"};
    }
    return {WsError::Kind::io, ec.message()};
}

// Holds the write turn of a session; given back when dropped, even when the task is cancelled.
struct WriteTurn {
    runtime::mpsc::Receiver<int>* turns;
    ~WriteTurn() { (void)turns->try_recv(); }
};

}  // namespace

class WebSocket::Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(Strand strand)
        : strand_(std::move(strand)),
          inbox_(runtime::mpsc::channel<Item>(64)),
          turns_(runtime::mpsc::channel<int>(1)) {}
    virtual ~Session() = default;

    virtual asio::awaitable<tl::expected<void, WsError>> open(UrlParts url, WsOptions options) = 0;
    virtual asio::awaitable<tl::expected<void, WsError>> write(std::string data, bool text) = 0;
    virtual asio::awaitable<tl::expected<void, WsError>> send_close() = 0;
    virtual void start_reading() = 0;
    virtual void close_socket() = 0;

    asio::awaitable<tl::expected<WsMessage, WsError>> read() {
        auto next = co_await inbox_.second.recv();
        if (!next) co_return tl::unexpected(WsError{WsError::Kind::end_of_stream, "stream ended"});
        co_return std::move(*next);
    }

    void shutdown() {
        asio::post(strand_, [self = shared_from_this()] { self->close_socket(); });
    }

    const Strand& strand() const { return strand_; }

protected:
    // Serialises writes of several tasks: the stream allows one at a time.
    asio::awaitable<WriteTurn> take_write_turn() {
        co_await turns_.first.send(0);
        co_return WriteTurn{&turns_.second};
    }

    Strand strand_;
    std::pair<runtime::mpsc::Sender<Item>, runtime::mpsc::Receiver<Item>> inbox_;
    std::pair<runtime::mpsc::Sender<int>, runtime::mpsc::Receiver<int>> turns_;
    bool closed_locally_ = false;  // on the strand
};

namespace {

template <typename Next>
class SessionImpl final : public WebSocket::Session {
public:
    static constexpr bool kTls = !std::is_same_v<Next, beast::tcp_stream>;

    template <typename... Args>
    SessionImpl(Strand strand, std::shared_ptr<ssl::context> tls, Args&&... args)
        : Session(strand), tls_(std::move(tls)), ws_(std::forward<Args>(args)...), silence_timer_(strand) {}

    asio::awaitable<tl::expected<void, WsError>> open(UrlParts url, WsOptions options) override {
        tcp::resolver resolver(strand_);
        auto [resolve_error, endpoints] = co_await resolver.async_resolve(url.host, std::to_string(url.port), kTuple);
        if (resolve_error) {
            co_return tl::unexpected(WsError{WsError::Kind::connect, fmt::format("cannot resolve {}: {}", url.host, resolve_error.message())});
        }
        auto [connect_error, endpoint] = co_await beast::get_lowest_layer(ws_).async_connect(endpoints, kTuple);
        if (connect_error) {
            co_return tl::unexpected(WsError{WsError::Kind::connect, fmt::format("cannot connect to {}:{}: {}", url.host, url.port, connect_error.message())});
        }
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
        if constexpr (kTls) {
            boost::system::error_code not_ip;
            asio::ip::make_address(url.host, not_ip);
            if (not_ip) SSL_set_tlsext_host_name(ws_.next_layer().native_handle(), url.host.c_str());
            ws_.next_layer().set_verify_callback(ssl::host_name_verification(url.host));
            auto [tls_error] = co_await ws_.next_layer().async_handshake(ssl::stream_base::client, kTuple);
            if (tls_error) co_return tl::unexpected(WsError{WsError::Kind::tls, tls_error.message()});
        }
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = options.connect_timeout;
        // The read time-out is kept by this session (see `watch_silence`): the stream's own idle
        // timer would be cancelled and set again for every frame.
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        if (options.read_timeout) read_timeout_ = std::chrono::duration_cast<Clock::duration>(*options.read_timeout);
        ws_.set_option(timeouts);
        // No headers beyond the upgrade's own.
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::request_type& req) { req.erase(http::field::user_agent); }));
        ws_.read_message_max(options.max_message_size);

        const bool default_port = url.port == (kTls ? 443 : 80);
        const bool ipv6 = url.host.find(':') != std::string::npos;
        std::string host = ipv6 ? "[" + url.host + "]" : url.host;
        if (!default_port) host += ":" + std::to_string(url.port);
        websocket::response_type response;
        auto [upgrade_error] = co_await ws_.async_handshake(response, host, url.target, kTuple);
        if (upgrade_error) {
            std::string message = upgrade_error.message();
            if (response.result_int() != 0) message += fmt::format(" (HTTP {})", response.result_int());
            co_return tl::unexpected(WsError{WsError::Kind::handshake, std::move(message)});
        }
        co_return tl::expected<void, WsError>{};
    }

    void start_reading() override {
        auto self = std::static_pointer_cast<SessionImpl>(shared_from_this());
        last_progress_ = Clock::now();
        if (read_timeout_) asio::co_spawn(strand_, watch_silence(self), asio::detached);
        asio::co_spawn(strand_, read_loop(self, inbox_.first), asio::detached);
        // The loop holds the only sender now: the inbox ends when the loop does.
        inbox_.first = runtime::mpsc::Sender<Item>(nullptr);
    }

    asio::awaitable<tl::expected<void, WsError>> write(std::string data, bool text) override {
        auto turn = co_await take_write_turn();
        if (closed_locally_) co_return tl::unexpected(WsError{WsError::Kind::closed, "connection already closed"});
        ws_.text(text);
        auto [ec, n] = co_await ws_.async_write(asio::buffer(data), kTuple);
        if (ec == websocket::error::closed) co_return tl::unexpected(WsError{WsError::Kind::closed, "connection already closed"});
        if (ec) co_return tl::unexpected(WsError{WsError::Kind::io, ec.message()});
        co_return tl::expected<void, WsError>{};
    }

    asio::awaitable<tl::expected<void, WsError>> send_close() override {
        auto turn = co_await take_write_turn();
        if (closed_locally_) co_return tl::unexpected(WsError{WsError::Kind::closed, "connection already closed"});
        auto [ec] = co_await ws_.async_close(websocket::close_reason(websocket::close_code::none), kTuple);
        if (ec && ec != websocket::error::closed) co_return tl::unexpected(WsError{WsError::Kind::io, ec.message()});
        co_return tl::expected<void, WsError>{};
    }

    void close_socket() override {
        closed_locally_ = true;
        silence_timer_.cancel();
        beast::get_lowest_layer(ws_).close();
    }

private:
    static asio::awaitable<void> read_loop(std::shared_ptr<SessionImpl> self, runtime::mpsc::Sender<Item> inbox) {
        // One buffer for every message: it keeps its capacity, and each message leaves it as a
        // string of its own exact size.
        beast::flat_buffer buffer;
        for (;;) {
            buffer.clear();
            if (buffer.capacity() > kKeptReadBuffer) buffer.shrink_to_fit();
            // A message is read piece by piece, as the stream's own whole-message read does, so
            // that every piece counts as a sign of life for the read time-out.
            beast::error_code ec;
            do {
                self->last_progress_ = Clock::now();
                auto [piece_error, n] = co_await self->ws_.async_read_some(buffer, 0, kTuple);
                ec = piece_error;
            } while (!ec && !self->ws_.is_message_done());
            if (self->timed_out_) ec = beast::error::timeout;
            Item item;
            bool last = true;
            if (!ec) {
                const auto bytes = buffer.cdata();
                item = WsMessage{self->ws_.got_text() ? WsMessage::Kind::text : WsMessage::Kind::binary,
                                 std::string(static_cast<const char*>(bytes.data()), bytes.size())};
                last = false;
            } else if (ec == websocket::error::closed) {
                item = WsMessage{WsMessage::Kind::close, std::string(self->ws_.reason().reason.data(), self->ws_.reason().reason.size()),
                                 static_cast<std::uint16_t>(self->ws_.reason().code)};
            } else {
                item = tl::unexpected(read_error(ec));
            }
            auto delivered = co_await inbox.send(std::move(item));
            if (!delivered || last) {
                self->reading_done_ = true;
                self->silence_timer_.cancel();
                co_return;
            }
        }
    }

    // Ends the connection once nothing has arrived for the read time-out. The read loop only
    // notes the time it starts each read; this timer wakes once per time-out at most, and sleeps
    // again until the new deadline when the stream has moved on since it was set.
    static asio::awaitable<void> watch_silence(std::shared_ptr<SessionImpl> self) {
        for (;;) {
            self->silence_timer_.expires_at(self->last_progress_ + *self->read_timeout_);
            co_await self->silence_timer_.async_wait(kTuple);
            if (self->reading_done_ || self->closed_locally_) co_return;
            if (Clock::now() >= self->last_progress_ + *self->read_timeout_) {
                self->timed_out_ = true;
                self->close_socket();
                co_return;
            }
        }
    }

    std::shared_ptr<ssl::context> tls_;  // outlives the stream that uses it
    websocket::stream<Next> ws_;
    // The read time-out; all on the strand.
    asio::steady_timer silence_timer_;
    std::optional<Clock::duration> read_timeout_;
    Clock::time_point last_progress_;  // when the latest read began
    bool timed_out_ = false;
    bool reading_done_ = false;
};

}  // namespace

WebSocket::WebSocket(std::shared_ptr<Session> session) : session_(std::move(session)) {}
WebSocket::WebSocket(WebSocket&&) noexcept = default;
WebSocket& WebSocket::operator=(WebSocket&& other) noexcept {
    if (this != &other) {
        if (session_) session_->shutdown();
        session_ = std::move(other.session_);
    }
    return *this;
}
WebSocket::~WebSocket() {
    if (session_) session_->shutdown();
}

asio::awaitable<tl::expected<WebSocket, WsError>> WebSocket::connect(std::string text, WsOptions options) {
    auto url = parse_url(text);
    if (!url) co_return tl::unexpected(WsError{WsError::Kind::invalid_url, url.error()});
    if (url->scheme != "ws" && url->scheme != "wss") {
        co_return tl::unexpected(WsError{WsError::Kind::invalid_url, fmt::format("unsupported URL scheme \"{}\"", url->scheme)});
    }
    if (options.carries_secret && !may_carry_secret(text)) {
        co_return tl::unexpected(WsError{WsError::Kind::insecure, fmt::format("refusing to send credentials over plain ws to {}", url->host)});
    }

    // A connection lives on one strand. The runtime's tasks each run on one: a session on the
    // connecting task's strand lets that task send without a hop to another thread.
    auto executor = co_await asio::this_coro::executor;
    Strand strand = executor.target<asio::strand<asio::io_context::executor_type>>() != nullptr
                        ? executor
                        : Strand(asio::make_strand(executor));
    std::shared_ptr<Session> session;
    if (url->scheme == "wss") {
        auto tls = std::make_shared<ssl::context>(ssl::context::tls_client);
        boost::system::error_code ec;
        if (options.ca_file.empty()) {
            tls->set_default_verify_paths(ec);
        } else {
            tls->load_verify_file(options.ca_file, ec);
        }
        if (ec) co_return tl::unexpected(WsError{WsError::Kind::tls, fmt::format("cannot load trusted roots: {}", ec.message())});
        tls->set_verify_mode(ssl::verify_peer);
        using Next = beast::ssl_stream<beast::tcp_stream>;
        session = std::make_shared<SessionImpl<Next>>(strand, tls, strand, *tls);
    } else {
        session = std::make_shared<SessionImpl<beast::tcp_stream>>(strand, nullptr, strand);
    }

    auto opened = co_await runtime::select(session->open(*url, options), runtime::sleep(options.connect_timeout));
    if (opened.index() == 1) co_return tl::unexpected(WsError{WsError::Kind::connect, "connection timed out"});
    if (auto& result = std::get<0>(opened); !result) co_return tl::unexpected(result.error());
    session->start_reading();
    co_return WebSocket(std::move(session));
}

asio::awaitable<tl::expected<WsMessage, WsError>> WebSocket::read() {
    auto session = session_;
    if (!session) co_return tl::unexpected(WsError{WsError::Kind::closed, "connection already closed"});
    auto next = co_await session->read();
    co_return next;
}

namespace {

// Runs `op` on the session's strand: in place when the caller already runs there (the task that
// connected), else as a task of its own there.
template <typename Op>
asio::awaitable<tl::expected<void, WsError>> on_session_strand(const std::shared_ptr<WebSocket::Session>& session, Op op) {
    auto here = co_await asio::this_coro::executor;
    if (here == session->strand()) {
        auto done = co_await op();
        co_return done;
    }
    auto done = co_await asio::co_spawn(session->strand(), op(), asio::use_awaitable);
    co_return done;
}

}  // namespace

asio::awaitable<tl::expected<void, WsError>> WebSocket::send_text(std::string text) {
    auto session = session_;
    if (!session) co_return tl::unexpected(WsError{WsError::Kind::closed, "connection already closed"});
    auto sent = co_await on_session_strand(session, [&] { return session->write(std::move(text), true); });
    co_return sent;
}

asio::awaitable<tl::expected<void, WsError>> WebSocket::send_binary(std::string bytes) {
    auto session = session_;
    if (!session) co_return tl::unexpected(WsError{WsError::Kind::closed, "connection already closed"});
    auto sent = co_await on_session_strand(session, [&] { return session->write(std::move(bytes), false); });
    co_return sent;
}

asio::awaitable<tl::expected<void, WsError>> WebSocket::close() {
    auto session = session_;
    if (!session) co_return tl::unexpected(WsError{WsError::Kind::closed, "connection already closed"});
    auto closed = co_await on_session_strand(session, [&] { return session->send_close(); });
    co_return closed;
}

}  // namespace platform::net
