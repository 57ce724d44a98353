#include "platform/net/websocket.hpp"

#include "platform/crypto/crypto.hpp"
#include "platform/net/url.hpp"
#include "platform/net/ws_frame.hpp"
#include "platform/runtime/cancellation.hpp"
#include "platform/runtime/mpsc.hpp"
#include "platform/runtime/mpsc_await.hpp"
#include "platform/runtime/select.hpp"
#include "platform/runtime/task_executor.hpp"
#include "platform/runtime/time.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"

#include <fmt/format.h>
#include <openssl/ssl.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <utility>
#include <vector>

namespace platform::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using ws_frame::Event;
using ws_frame::Opcode;

namespace {

// The executor of a session: the connecting task's strand, so its sends and reads need no hop.
using Strand = asio::any_io_executor;
using Item = tl::expected<WsMessage, WsError>;
using Clock = std::chrono::steady_clock;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// Bytes asked of the socket per read: a market-data burst of a few hundred frames in one turn.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kMaxUpgradeAnswer = 64 * 1024;

std::atomic<std::size_t> g_live_sessions{0};

WsError read_error(const boost::system::error_code& ec) {
    if (ec == asio::error::eof || ec == ssl::error::stream_truncated || ec == asio::error::connection_reset) {
        return {WsError::Kind::io, "connection closed without a close frame"};
    }
    return {WsError::Kind::io, ec.message()};
}

std::uint32_t random_mask() {
    std::array<std::uint8_t, 4> bytes{};
    (void)crypto::random_bytes(bytes);
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

bool has_token(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (text::equals_ignoring_ascii_case(text::trim_ascii(list.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// Holds the write turn of a session; given back when dropped, even when the task is cancelled.
// Move-only: handing it out of the coroutine that took it moves it, and only the last holder
// gives the turn back.
class WriteTurn {
public:
    explicit WriteTurn(runtime::mpsc::Receiver<int>* turns) : turns_(turns) {}
    WriteTurn(WriteTurn&& other) noexcept : turns_(std::exchange(other.turns_, nullptr)) {}
    WriteTurn& operator=(WriteTurn&&) = delete;
    ~WriteTurn() {
        if (turns_ != nullptr) (void)turns_->try_recv();
    }

private:
    runtime::mpsc::Receiver<int>* turns_;
};

}  // namespace

class WebSocket::Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(Strand strand)
        : strand_(std::move(strand)), inbox_(runtime::mpsc::channel<Item>(64)), turns_(runtime::mpsc::channel<int>(1)) {
        g_live_sessions.fetch_add(1, std::memory_order_relaxed);
    }
    virtual ~Session() { g_live_sessions.fetch_sub(1, std::memory_order_relaxed); }

    virtual asio::awaitable<tl::expected<void, WsError>> open(UrlParts url, WsOptions options) = 0;
    virtual asio::awaitable<tl::expected<void, WsError>> write(std::string data, bool text) = 0;
    virtual asio::awaitable<tl::expected<void, WsError>> send_close() = 0;
    virtual void start_reading() = 0;
    virtual void close_socket() = 0;

    asio::awaitable<tl::expected<WsMessage, WsError>> read() {
        auto next = co_await inbox_.second.recv();
        if (!next) co_return tl::unexpected(stream_ended());
        co_return std::move(*next);
    }

    std::optional<tl::expected<WsMessage, WsError>> try_read() {
        auto next = inbox_.second.try_recv();
        if (next) return std::move(*next);
        if (next.error() == runtime::mpsc::TryRecvError::empty) return std::nullopt;
        return tl::unexpected(stream_ended());
    }

    static WsError stream_ended() { return {WsError::Kind::end_of_stream, "stream ended"}; }

    // The owner is gone: the socket closes, and the inbox with it, so a read loop waiting for
    // room in a full inbox ends too (it holds this session until it does).
    void shutdown() {
        inbox_.second.close();
        asio::post(strand_, [self = shared_from_this()] { self->close_socket(); });
    }

    const Strand& strand() const { return strand_; }

protected:
    // Serialises writes of several tasks: the stream allows one at a time.
    asio::awaitable<WriteTurn> take_write_turn() {
        co_await turns_.first.send(0);
        co_return WriteTurn(&turns_.second);
    }

    Strand strand_;
    std::pair<runtime::mpsc::Sender<Item>, runtime::mpsc::Receiver<Item>> inbox_;
    std::pair<runtime::mpsc::Sender<int>, runtime::mpsc::Receiver<int>> turns_;
    // On the strand. A closed socket (dropped, timed out, read to its end) or a close frame sent
    // refuses further sends.
    bool closed_locally_ = false;
    bool close_sent_ = false;
};

namespace {

// One connection over `Stream`: a plain socket or TLS over one. Everything runs on the strand.
template <typename Stream>
class SessionImpl final : public WebSocket::Session {
public:
    static constexpr bool kTls = !std::is_same_v<Stream, tcp::socket>;

    template <typename... Args>
    SessionImpl(Strand strand, std::shared_ptr<ssl::context> tls, Args&&... args)
        : Session(strand), tls_(std::move(tls)), stream_(std::forward<Args>(args)...), silence_timer_(strand) {}

    asio::awaitable<tl::expected<void, WsError>> open(UrlParts url, WsOptions options) override {
        auto endpoints = co_await endpoints_of(url);
        if (!endpoints) co_return tl::unexpected(endpoints.error());
        auto [connect_error, endpoint] = co_await asio::async_connect(stream_.lowest_layer(), *endpoints, kTuple);
        if (connect_error) {
            co_return tl::unexpected(WsError{
                WsError::Kind::connect, fmt::format("cannot connect to {}:{}: {}", url.host, url.port, connect_error.message())});
        }
        boost::system::error_code ignored;
        stream_.lowest_layer().set_option(tcp::no_delay(true), ignored);
        if constexpr (kTls) {
            boost::system::error_code not_ip;
            asio::ip::make_address(url.host, not_ip);
            if (not_ip) SSL_set_tlsext_host_name(stream_.native_handle(), url.host.c_str());
            stream_.set_verify_callback(ssl::host_name_verification(url.host));
            auto [tls_error] = co_await stream_.async_handshake(ssl::stream_base::client, kTuple);
            if (tls_error) co_return tl::unexpected(WsError{WsError::Kind::tls, tls_error.message()});
        }
        if (options.read_timeout) read_timeout_ = std::chrono::duration_cast<Clock::duration>(*options.read_timeout);
        close_timeout_ = options.connect_timeout;
        reader_.set_max_message_size(options.max_message_size);
        auto upgraded = co_await upgrade(url);
        co_return upgraded;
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
        if (closed_locally_ || close_sent_) co_return tl::unexpected(WsError{WsError::Kind::closed, "connection already closed"});
        auto sent = co_await write_frame(text ? Opcode::text : Opcode::binary, data);
        co_return sent;
    }

    // Waits for the peer's answer, which ends the read loop and closes the socket; a peer that
    // never answers has until the connect time-out.
    asio::awaitable<tl::expected<void, WsError>> send_close() override {
        auto self = shared_from_this();  // alive through the wait
        {
            auto turn = co_await take_write_turn();
            if (closed_locally_) co_return tl::unexpected(WsError{WsError::Kind::closed, "connection already closed"});
            if (close_sent_) co_return tl::expected<void, WsError>{};  // already closing
            auto sent = co_await write_frame(Opcode::close, {});
            close_sent_ = true;
            if (!sent) co_return sent;
        }
        auto unanswered = co_await reading_ended_.sleep(close_timeout_);
        if (unanswered) close_socket();  // the time-out passed first
        co_return tl::expected<void, WsError>{};
    }

    void close_socket() override {
        closed_locally_ = true;
        silence_timer_.cancel();
        boost::system::error_code ignored;
        stream_.lowest_layer().close(ignored);
    }

private:
    // Where to connect. A numeric address is its own endpoint: no lookup, so no wait for the
    // resolver's thread, which serves every lookup of the runtime one after another. A name is
    // looked up there, and the wait for it is a channel's, which the connect time-out can end even
    // while the lookup itself runs on (the lookup cannot be stopped; its answer is dropped).
    asio::awaitable<tl::expected<std::vector<tcp::endpoint>, WsError>> endpoints_of(const UrlParts& url) {
        boost::system::error_code not_ip;
        const auto address = asio::ip::make_address(url.host, not_ip);
        using Lookup = tl::expected<std::vector<tcp::endpoint>, WsError>;
        if (!not_ip) {
            Lookup own(std::vector<tcp::endpoint>(1, tcp::endpoint(address, url.port)));
            co_return own;
        }

        auto channel = runtime::mpsc::channel<Lookup>(1);
        auto answer = std::move(channel.first);
        auto answered = std::move(channel.second);
        auto resolver = std::make_shared<tcp::resolver>(strand_);
        resolver->async_resolve(url.host, std::to_string(url.port),
                                [resolver, answer = std::move(answer), host = url.host](
                                    const boost::system::error_code& ec, const tcp::resolver::results_type& results) {
                                    Lookup found = std::vector<tcp::endpoint>{};
                                    if (ec) {
                                        found = tl::unexpected(WsError{WsError::Kind::connect,
                                                                       fmt::format("cannot resolve {}: {}", host, ec.message())});
                                    } else {
                                        for (const auto& entry : results) found->push_back(entry.endpoint());
                                    }
                                    (void)answer.try_send(std::move(found));
                                });
        std::optional<Lookup> found = co_await answered.recv();
        if (!found) {
            Lookup unanswered = tl::unexpected(WsError{WsError::Kind::connect, fmt::format("cannot resolve {}", url.host)});
            co_return unanswered;
        }
        Lookup got = std::move(*found);
        co_return got;
    }

    // The opening handshake. Whatever the server sends after its answer stays in the read
    // buffer for the read loop.
    asio::awaitable<tl::expected<void, WsError>> upgrade(const UrlParts& url) {
        std::array<std::uint8_t, 16> nonce{};
        if (!crypto::random_bytes(nonce))
            co_return tl::unexpected(WsError{WsError::Kind::handshake, "no random source for the handshake key"});
        const std::string key = crypto::base64_encode(std::span<const std::uint8_t>(nonce));

        const bool default_port = url.port == (kTls ? 443 : 80);
        const bool ipv6 = url.host.find(':') != std::string::npos;
        std::string host = ipv6 ? "[" + url.host + "]" : url.host;
        if (!default_port) host += ":" + std::to_string(url.port);
        // Only the upgrade's own headers go out.
        http::request<http::empty_body> request{http::verb::get, url.target, 11};
        request.set(http::field::host, host);
        request.set(http::field::upgrade, "websocket");
        request.set(http::field::connection, "Upgrade");
        request.set(http::field::sec_websocket_key, key);
        request.set(http::field::sec_websocket_version, "13");
        auto [write_error, written] = co_await http::async_write(stream_, request, kTuple);
        if (write_error) co_return tl::unexpected(WsError{WsError::Kind::handshake, write_error.message()});

        http::response_parser<http::string_body> parser;
        parser.body_limit(kMaxUpgradeAnswer);
        parser.header_limit(kMaxUpgradeAnswer);
        auto [read_error_code, read] = co_await http::async_read(stream_, reader_.buffer(), parser, kTuple);
        if (read_error_code) co_return tl::unexpected(WsError{WsError::Kind::handshake, read_error_code.message()});
        const auto& answer = parser.get();
        if (answer.result() != http::status::switching_protocols) {
            co_return tl::unexpected(
                WsError{WsError::Kind::handshake, fmt::format("the server declined the upgrade (HTTP {})", answer.result_int())});
        }
        if (!text::equals_ignoring_ascii_case(answer[http::field::upgrade], "websocket") ||
            !has_token(answer[http::field::connection], "upgrade") ||
            answer[http::field::sec_websocket_accept] != ws_frame::accept_key(key)) {
            co_return tl::unexpected(
                WsError{WsError::Kind::handshake, "the server's upgrade answer is not a WebSocket upgrade (HTTP 101)"});
        }
        if (!answer[http::field::sec_websocket_extensions].empty()) {
            co_return tl::unexpected(WsError{WsError::Kind::handshake, "the server chose an extension that was not offered"});
        }
        if (!answer[http::field::sec_websocket_protocol].empty()) {
            co_return tl::unexpected(WsError{WsError::Kind::handshake, "the server chose a subprotocol that was not offered"});
        }
        co_return tl::expected<void, WsError>{};
    }

    asio::awaitable<tl::expected<void, WsError>> write_frame(Opcode opcode, std::string_view payload) {
        std::string frame;
        frame.reserve(payload.size() + 14);
        ws_frame::append_frame(frame, opcode, payload, random_mask());
        auto [ec, n] = co_await asio::async_write(stream_, asio::buffer(frame), kTuple);
        if (ec && (closed_locally_ || close_sent_))
            co_return tl::unexpected(WsError{WsError::Kind::closed, "connection already closed"});
        if (ec) co_return tl::unexpected(WsError{WsError::Kind::io, ec.message()});
        co_return tl::expected<void, WsError>{};
    }

    // Reads every complete frame of each read in one turn and hands the messages on; waits only
    // when the inbox is full.
    static asio::awaitable<void> read_loop(std::shared_ptr<SessionImpl> self, runtime::mpsc::Sender<Item> inbox) {
        auto& reader = self->reader_;
        for (;;) {
            for (;;) {
                Event event = reader.next();
                if (event.kind == Event::Kind::need_more) break;
                if (event.kind == Event::Kind::ping) {
                    co_await self->answer_ping(std::move(event.data));
                    continue;
                }
                if (event.kind == Event::Kind::message) {
                    // Named first: g++ 12 mishandles a temporary built in a co_await's arguments.
                    Item message = WsMessage{event.text ? WsMessage::Kind::text : WsMessage::Kind::binary, std::move(event.data)};
                    const bool taken = co_await hand_on(inbox, std::move(message));
                    if (taken) continue;
                } else {
                    // A close frame is echoed with the peer's code (none when it gave none); a
                    // broken rule is answered with its own code.
                    co_await self->answer_close(event.close_code);
                    Item last = WsMessage{WsMessage::Kind::close, std::move(event.data), event.close_code};
                    if (event.kind == Event::Kind::fault)
                        last = tl::unexpected(WsError{WsError::Kind::protocol, std::move(last->data)});
                    co_await hand_on(inbox, std::move(last));
                }
                self->finish_reading();
                co_return;
            }

            auto& buffer = reader.buffer();
            self->last_progress_ = Clock::now();
            auto [ec, n] = co_await self->stream_.async_read_some(buffer.prepare(kReadChunk), kTuple);
            self->last_progress_ = Clock::now();
            if (ec) {
                Item failure = tl::unexpected(
                    self->timed_out_ ? WsError{WsError::Kind::timeout, "no message within the read time-out"} : read_error(ec));
                co_await hand_on(inbox, std::move(failure));
                self->finish_reading();
                co_return;
            }
            buffer.commit(n);
        }
    }

    // Whether the reader is still there to take more.
    static asio::awaitable<bool> hand_on(const runtime::mpsc::Sender<Item>& inbox, Item item) {
        auto queued = inbox.try_send(std::move(item));
        if (queued) co_return true;
        if (queued.error().kind == runtime::mpsc::TrySendError<Item>::Kind::closed) co_return false;
        Item waiting = std::move(queued.error().value);
        auto sent = co_await inbox.send(std::move(waiting));
        co_return sent.has_value();
    }

    asio::awaitable<void> answer_ping(std::string payload) {
        auto turn = co_await take_write_turn();
        if (closed_locally_ || close_sent_) co_return;
        auto sent = co_await write_frame(Opcode::pong, payload);
        (void)sent;
    }

    asio::awaitable<void> answer_close(std::uint16_t code) {
        auto turn = co_await take_write_turn();
        if (closed_locally_ || close_sent_) co_return;
        std::string payload;
        if (code != 0) payload = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        auto sent = co_await write_frame(Opcode::close, payload);
        (void)sent;
        close_sent_ = true;
    }

    void finish_reading() {
        reading_done_ = true;
        reading_ended_.cancel();
        close_socket();
    }

    // Ends the connection once nothing has arrived for the read time-out. The read loop only
    // notes the time around each read; this timer wakes once per time-out at most, and sleeps
    // again until the new deadline when the stream has moved on since it was set.
    static asio::awaitable<void> watch_silence(std::shared_ptr<SessionImpl> self) {
        for (;;) {
            self->silence_timer_.expires_at(self->last_progress_ + *self->read_timeout_);
            co_await self->silence_timer_.async_wait(kTuple);
            if (self->reading_done_ || self->stream_closed()) co_return;
            if (Clock::now() >= self->last_progress_ + *self->read_timeout_) {
                self->timed_out_ = true;
                self->close_socket();
                co_return;
            }
        }
    }

    bool stream_closed() const { return !stream_.lowest_layer().is_open(); }

    std::shared_ptr<ssl::context> tls_;  // outlives the stream that uses it
    Stream stream_;
    ws_frame::FrameReader reader_;  // the read side; on the strand
    // The read time-out and the wait for the peer's close answer; all on the strand.
    asio::steady_timer silence_timer_;
    std::optional<Clock::duration> read_timeout_;
    std::chrono::milliseconds close_timeout_{10'000};
    Clock::time_point last_progress_;  // around the latest read
    bool timed_out_ = false;
    bool reading_done_ = false;
    runtime::CancellationToken reading_ended_;
};

}  // namespace

std::size_t WebSocket::live_sessions() { return g_live_sessions.load(std::memory_order_relaxed); }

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
        co_return tl::unexpected(
            WsError{WsError::Kind::insecure, fmt::format("refusing to send credentials over plain ws to {}", url->host)});
    }

    // A connection lives on one strand. The runtime's tasks each run on one: a session on the
    // connecting task's strand lets that task send without a hop to another thread.
    auto executor = co_await asio::this_coro::executor;
    Strand strand = platform::runtime::task_strand_of(executor) != nullptr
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
        session = std::make_shared<SessionImpl<ssl::stream<tcp::socket>>>(strand, tls, strand, *tls);
    } else {
        session = std::make_shared<SessionImpl<tcp::socket>>(strand, nullptr, strand);
    }

    auto opened = co_await runtime::select(session->open(*url, options), runtime::sleep(options.connect_timeout));
    if (opened.index() == 1) co_return tl::unexpected(WsError{WsError::Kind::connect, "connection timed out"});
    // A coroutine: the macro's plain return does not apply here.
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

std::optional<tl::expected<WsMessage, WsError>> WebSocket::try_read() {
    if (!session_) return tl::unexpected(WsError{WsError::Kind::closed, "connection already closed"});
    return session_->try_read();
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
