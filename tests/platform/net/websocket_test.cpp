/*
 * Exercises the WebSocket client over real loopback connections and compares what it reports with
 * short expected strings. In most tests serve() starts a server with a scripted handler, and
 * converse() connects to its url(), sends, reads and passes each result through describe(), so a
 * whole conversation becomes a list of strings. serve() has to come before url(), which reads the
 * running server. Tests that need a hand-made upgrade answer use a raw TCP peer instead, and one
 * talks to a Node.js process. Handlers run beside the test, so promises and shared futures carry
 * results and start signals between the two.
 */
#include "peers.hpp"

#include "platform/net/loopback_server.hpp"
#include "platform/net/websocket.hpp"
#include "platform/net/ws_frame.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/time.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace {

namespace net = platform::net;
namespace rt = platform::runtime;
namespace asio = boost::asio;
using namespace std::chrono_literals;
using MKind = net::WsMessage::Kind;
using EKind = net::WsError::Kind;

// What the client saw, in order: "text:<data>", "binary:<data>", "close:<code>", or the error kind.
std::string describe(const tl::expected<net::WsMessage, net::WsError>& r) {
    // The error is handled first because r-> may only be used on a result that holds a message.
    // Kinds without a short name fall to the default branch with their message, so an unexpected
    // one explains itself in the failed comparison.
    if (!r) {
        switch (r.error().kind) {
            case EKind::end_of_stream: return "end";
            case EKind::timeout: return "timeout";
            case EKind::io: return "io";
            case EKind::protocol: return "protocol";
            default: return "error:" + r.error().message;
        }
    }
    switch (r->kind) {
        case MKind::text: return "text:" + r->data;
        case MKind::binary: return "binary:" + r->data;
        case MKind::close: return fmt::format("close:{}", r->close_code);
    }
    // Reached only for a message kind outside the three above; the empty string then matches no
    // expected entry in these tests.
    return {};
}

// Connects, sends `outgoing`, then reads until an error or `reads` results.
std::vector<std::string> converse(const std::string& url, std::vector<std::pair<bool, std::string>> outgoing, std::size_t reads,
                                  net::WsOptions options = {}) {
    // Capturing by reference is fine here: block_on hands back the coroutine's finished result, so
    // the arguments outlive every use inside it.
    auto result = rt::http_runtime().block_on([&]() -> asio::awaitable<std::vector<std::string>> {
        std::vector<std::string> seen;
        auto ws = co_await net::WebSocket::connect(url, options);
        if (!ws) {
            // A failed connect yields exactly one entry with this prefix, which the tests for
            // refused connections look for.
            seen.push_back("connect failed: " + ws.error().message);
            co_return seen;
        }
        for (auto& [text, data] : outgoing) {
            auto sent = text ? co_await ws->send_text(data) : co_await ws->send_binary(data);
            // A failed send takes up one of the `reads` places: with reads = 3 and one failed
            // send, only two reads follow. The list then differs from the expected one and shows
            // the reason.
            if (!sent) seen.push_back("send failed: " + sent.error().message);
        }
        // Only end_of_stream stops the loop early. Other errors are recorded and reading goes on,
        // because the tests also check what follows them: a dropped connection has to give "io"
        // and then "end". Asking for more results than the peer provides waits for the connection
        // to end or for the read time-out.
        while (seen.size() < reads) {
            auto next = co_await ws->read();
            seen.push_back(describe(next));
            if (!next && next.error().kind == EKind::end_of_stream) break;
        }
        co_return seen;
    });
    // This checks the runtime's own outcome, apart from any WebSocket error, which is already an
    // entry in the list. On failure the caller gets an empty list.
    EXPECT_TRUE(result);
    return result ? *result : std::vector<std::string>{};
}

// Answers plain HTTP requests, which the server needs a handler for even when a test uses only its
// WebSocket side. Started with this alone, it gives a server that declines an upgrade.
net::ServerResponse not_found(const net::ServerRequest&) { return {.status = 404, .body = "no"}; }

// Our loopback server's WebSocket side, scripted per test.
class WebSocketTest : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE leaves the function with a bare return. A second call
    // replaces the server held in server_; tests that loop over cases stop the old one first.
    void serve(net::WebSocketHandler handler, net::LoopbackServerOptions options = {}) {
        options.websocket = std::move(handler);
        auto started = net::LoopbackServer::start(not_found, std::move(options));
        ASSERT_TRUE(started) << started.error();
        server_ = std::move(*started);
    }
    std::string url() const { return server_->ws_url() + "/stream"; }

    // Another thread sends 500 numbered messages and "done" through `send` while the server's own
    // thread answers 50 messages: each side's messages arrive whole and in their order.
    void expect_sends_beside_answers(void (*send)(net::ServerWebSocket&, const std::string&)) {
        // `send` is captured by value, since the handler runs after this call has returned. The
        // sender thread borrows `ws` by reference, which is why it must finish before the handler
        // does.
        serve([send](net::ServerWebSocket& ws) {
            std::thread sender([&] {
                for (int i = 0; i < 500; ++i) send(ws, fmt::format("n:{}", i));
                send(ws, "done");
            });
            while (auto m = ws.read()) ws.send_text("echo:" + m->data);
            // The read loop ends once the client is gone, and only then is the sender joined.
            // Returning without the join would destroy a joinable std::thread, which terminates
            // the process, and would leave the thread with a dangling `ws`.
            sender.join();
        });
        std::vector<std::pair<bool, std::string>> outgoing;
        for (int i = 0; i < 50; ++i) outgoing.emplace_back(true, fmt::format("m{}", i));
        // 551 results are 500 numbered messages, 50 echoes and one "done". The count has to change
        // together with the loops, or the client stops too early or waits for a message that never
        // comes.
        const auto seen = converse(url(), outgoing, 551);
        std::vector<std::string> numbers, echoes, other;
        // How the two senders' messages mix is up to timing, so they are sorted into separate
        // lists, which keep the order of arrival within each. Whatever fits neither pattern, such
        // as a broken message or an error, lands in `other` and fails the last check.
        for (const auto& s : seen) {
            (s.starts_with("text:n:") ? numbers : s.starts_with("text:echo:") ? echoes : other).push_back(s);
        }
        // The sizes are asserted, not just expected, because the loops after them index the
        // vectors directly.
        ASSERT_EQ(numbers.size(), 500u);
        for (int i = 0; i < 500; ++i) EXPECT_EQ(numbers[i], fmt::format("text:n:{}", i));
        ASSERT_EQ(echoes.size(), 50u);
        for (int i = 0; i < 50; ++i) EXPECT_EQ(echoes[i], fmt::format("text:echo:m{}", i));
        EXPECT_EQ(other, std::vector<std::string>{"text:done"});
    }

    std::unique_ptr<net::LoopbackServer> server_;
};

void echo(net::ServerWebSocket& ws) {
    while (auto m = ws.read()) {
        // The ping goes out ahead of the echo, so the client must get past it to reach the text.
        // The test asks for three results for three messages, so a ping reported as a result would
        // push the last echo out.
        if (m->text && m->data == "ping first") ws.ping("x");
        if (m->text) ws.send_text(m->data);
        else ws.send_binary(m->data);
    }
}

TEST_F(WebSocketTest, TextAndBinaryRoundTripAndPingsStayOutOfTheWay) {
    serve(echo);
    // The explicit length 3 keeps the zero byte at the front: built from the bare literal, the
    // string would end there and be empty.
    auto seen = converse(url(), {{true, "hello"}, {false, std::string("\x00\x01\x02", 3)}, {true, "ping first"}}, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"text:hello", "binary:" + std::string("\x00\x01\x02", 3), "text:ping first"}));
}

// A host given by name is looked up; one given as an address is used as it is.
TEST_F(WebSocketTest, AHostNameIsLookedUp) {
    serve(echo);
    std::string by_name = url();
    by_name.replace(by_name.find("127.0.0.1"), 9, "localhost");
    EXPECT_EQ(converse(by_name, {{true, "named"}}, 1), (std::vector<std::string>{"text:named"}));
}

TEST_F(WebSocketTest, TheServerSideSendsFromAnotherThreadWhileItsOwnThreadReadsAndAnswers) {
    expect_sends_beside_answers([](net::ServerWebSocket& ws, const std::string& text) { ws.send_text(text); });
}

TEST_F(WebSocketTest, EndingsAreToldApart) {
    // `expected` also sets how many results are read, so each list has to run through to its final
    // "end".
    struct Case {
        const char* name;
        net::WebSocketHandler server;
        net::WsOptions options;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"close frame, then the end", [](net::ServerWebSocket& ws) { ws.close(); }, {}, {"close:1000", "end"}},
        {"drop between frames",
         [](net::ServerWebSocket& ws) {
             ws.send_text("last");
             ws.drop();
         },
         {},
         {"text:last", "io", "end"}},
        {"drop in the middle of a frame",
         [](net::ServerWebSocket& ws) {
             // The header announces a text of 0x0100 = 256 bytes, but only the three of "abc"
             // follow before the drop. The length 7 (4 header bytes + 3) keeps the zero byte, and
             // the literal is split because "\x00abc" would be read as one long hex escape.
             ws.write_raw(
                 std::string("\x81\x7e\x01\x00"
                             "abc",
                             7));
             ws.drop();
         },
         {},
         {"io", "end"}},
        {"silence past the read time-out",
         [](net::ServerWebSocket& ws) {
             // 600 ms is well past the client's 150 ms, so the time-out comes first. The expected
             // list has "end" right after it: a timed-out connection gives no later messages.
             std::this_thread::sleep_for(600ms);
             ws.send_text("too late");
         },
         {.read_timeout = 150ms},
         {"timeout", "end"}},
        {"a frame breaking the rules (reserved opcode)",
         [](net::ServerWebSocket& ws) {
             // 0x83 is the FIN bit with opcode 3, which the protocol reserves. The read after it
             // keeps the handler from returning straight after the write.
             ws.write_raw(std::string("\x83\x00", 2));
             ws.read();
         },
         {},
         {"protocol", "end"}},
    };
    for (const auto& c : cases) {
        serve(c.server);
        EXPECT_EQ(converse(url(), {}, c.expected.size(), c.options), c.expected) << c.name;
        server_->stop();
    }
}

// Server frames as raw bytes: "t" a whole text frame, "f" a text frame without FIN, "c" a
// continuation with FIN, "h" a frame header alone (opcode byte, size byte).
std::string frame(std::uint8_t first, std::string_view payload) {
    // The first byte is taken as given, so tests can build frames that break the rules. The size
    // uses the shortest form, without a mask bit, as servers send it: 2 bytes give 02, 300 give 7e
    // 01 2c, and 70,000 give 7f 00 00 00 00 00 01 11 70.
    std::string out(1, static_cast<char>(first));
    if (payload.size() < 126) {
        out.push_back(static_cast<char>(payload.size()));
    } else if (payload.size() <= 0xFFFF) {
        out += {'\x7e', static_cast<char>(payload.size() >> 8), static_cast<char>(payload.size() & 0xFF)};
    } else {
        out.push_back('\x7f');
        // Eight bytes, the most significant first: the shift goes from 56 down to 0.
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((payload.size() >> shift) & 0xFF));
    }
    return out + std::string(payload);
}

// The accept key a server answers `key` with.
std::string accept_for(const std::string& key) { return platform::net::ws_frame::accept_key(key); }

// Raw writes from another thread while the connection's own thread reads and answers: each goes
// out whole and in its order beside the answers, whether it is written on the calling thread (no
// read in flight) or through the reads' thread (one is).
TEST_F(WebSocketTest, RawWritesFromAnotherThreadKeepTheirOrderBesideTheAnswers) {
    // 0x81 is a whole text frame, so the client should see the same messages as with send_text,
    // and the shared checks apply unchanged.
    expect_sends_beside_answers([](net::ServerWebSocket& ws, const std::string& text) { ws.write_raw(frame(0x81, text)); });
}

TEST_F(WebSocketTest, TheServersFramesAreReadByTheRules) {
    // The two sizes cover the longer size forms: 70,000 needs the 64-bit one and 300 the 16-bit
    // one. 300 is also over the 125 bytes a control frame may hold and over the limit of 100 that
    // some cases set.
    const std::string big(70'000, 'b');
    const std::string medium(300, 'm');
    struct Case {
        const char* name;
        std::vector<std::string> writes;  // each written on its own
        net::WsOptions options;
        std::vector<std::string> expected;
    };
    // In the first byte 0x80 is FIN and the low four bits are the opcode: 0 continuation, 1 text,
    // 2 binary, 8 close, 9 ping. A close payload starts with its code, high byte first, so 03 e9
    // is 1001. Broken cases are otherwise well formed, so that one rule alone can fail them: the
    // masked frame unmasks to "a" (0x60 ^ 0x01), and the 64-bit size 0x012c is followed by all 300
    // bytes. Two fragments of 60 fit a limit of 100 singly but not as 120 together.
    const std::vector<Case> cases = {
        {"many frames in one write, and a frame split byte by byte",
         {frame(0x81, "a") + frame(0x82, "b") + frame(0x81, medium), "\x81", "\x02", "h", "i", frame(0x81, big)},
         {},
         {"text:a", "binary:b", "text:" + medium, "text:hi", "text:" + big}},
        {"a fragmented message with a ping between its pieces",
         {frame(0x01, "hel") + frame(0x89, "p") + frame(0x00, "l") + frame(0x80, "o") + frame(0x81, "next")},
         {},
         {"text:hello", "text:next"}},
        {"binary data need not be UTF-8", {frame(0x82, "\xff\xfe")}, {}, {"binary:\xff\xfe"}},
        {"a close with a code and a reason",
         {frame(0x88,
                "\x03\xe9"
                "bye")},
         {},
         {"close:1001", "end"}},
        {"a close without payload", {frame(0x88, "")}, {}, {"close:0", "end"}},
        {"a masked frame", {std::string("\x81\x81\x01\x02\x03\x04\x60", 7)}, {}, {"protocol", "end"}},
        {"a reserved bit", {frame(0xC1, "x")}, {}, {"protocol", "end"}},
        {"a continuation without a message", {frame(0x80, "x")}, {}, {"protocol", "end"}},
        {"a new message inside a fragmented one", {frame(0x01, "a") + frame(0x81, "b")}, {}, {"protocol", "end"}},
        {"text that is not UTF-8", {frame(0x81, "\xc3\x28")}, {}, {"protocol", "end"}},
        {"text not UTF-8 across fragments", {frame(0x01, "\xe2\x82") + frame(0x80, "x")}, {}, {"protocol", "end"}},
        {"a control frame over 125 bytes", {frame(0x89, medium)}, {}, {"protocol", "end"}},
        {"a fragmented control frame", {frame(0x09, "p")}, {}, {"protocol", "end"}},
        {"a close with a one-byte payload", {frame(0x88, "\x03")}, {}, {"protocol", "end"}},
        {"a close with a code no peer may send", {frame(0x88, "\x03\xed")}, {}, {"protocol", "end"}},
        {"a message past the size limit",
         {frame(0x81, "ok") + frame(0x81, medium)},
         {.max_message_size = 100},
         {"text:ok", "protocol", "end"}},
        {"a close frame is not held to the size limit",
         {frame(0x88, "\x03\xe8" + std::string(110, 'r'))},
         {.max_message_size = 100},
         {"close:1000", "end"}},
        {"fragments past the size limit together",
         {frame(0x01, std::string(60, 'x')) + frame(0x80, std::string(60, 'y'))},
         {.max_message_size = 100},
         {"protocol", "end"}},
        // The header alone fails it: nothing of the payload is waited for.
        {"a size past the limit announced without its payload",
         {std::string("\x82\x7f\x00\x00\x00\x01\x00\x00\x00\x00", 10)},
         {},
         {"protocol", "end"}},
        {"a 64-bit size with its top bit set",
         {std::string("\x82\x7f\x80\x00\x00\x00\x00\x00\x00\x01x", 11)},
         {},
         {"protocol", "end"}},
        {"a 16-bit size that fits in 7 bits", {std::string("\x81\x7e\x00\x02ok", 6)}, {}, {"protocol", "end"}},
        {"a 64-bit size that fits in 16 bits",
         {std::string("\x81\x7f\x00\x00\x00\x00\x00\x00\x01\x2c", 10) + medium},
         {},
         {"protocol", "end"}},
        {"a character split between fragments", {frame(0x01, "\xe2\x82"), frame(0x80, "\xac")}, {}, {"text:\xe2\x82\xac"}},
        {"bytes after the close frame are not read", {frame(0x88, "\x03\xe8") + frame(0x81, "late")}, {}, {"close:1000", "end"}},
        {"a registered close code: the service restarts", {frame(0x88, "\x03\xf4")}, {}, {"close:1012", "end"}},
    };
    for (const auto& c : cases) {
        serve([&c](net::ServerWebSocket& ws) {
            for (const auto& bytes : c.writes) {
                ws.write_raw(bytes);
                // The pause makes it likely that each write reaches the client as a read of its
                // own, which is the point of the cases split into single bytes or fragments.
                std::this_thread::sleep_for(1ms);
            }
            // Reading until the client goes keeps the handler, and so the connection, from ending
            // before the client has taken in every frame.
            while (ws.read()) {
            }
        });
        // A frame wrongly taken for a whole one or a part shows as a time-out, not a hang.
        auto options = c.options;
        if (!options.read_timeout) options.read_timeout = 3s;
        EXPECT_EQ(converse(url(), {}, c.expected.size(), options), c.expected) << c.name;
        server_->stop();
    }
}

// A peer that reads one upgrade request and answers it with raw bytes made from its key, then
// keeps what the client sends until the client goes.
class RawUpgradePeer {
public:
    // Port 0 lets the system choose a free port, which url() then reads back. The accept is
    // started before the thread because run() returns at once when the io_context has no work.
    // Only one connection is accepted, so each conversation needs a new peer.
    explicit RawUpgradePeer(std::function<std::string(const std::string& key)> answer) : answer_(std::move(answer)) {
        acceptor_.open(asio::ip::tcp::v4());
        acceptor_.bind({asio::ip::address_v4::loopback(), 0});
        acceptor_.listen();
        acceptor_.async_accept(socket_, [this](boost::system::error_code ec) {
            if (!ec) read_request();
        });
        thread_ = std::thread([this] { io_.run(); });
    }
    ~RawUpgradePeer() {
        // stop() makes run() return even while a read is pending; without it the join could wait
        // as long as the client stays connected. Joining here also ensures that no callback
        // touches the members while they are destroyed.
        io_.stop();
        thread_.join();
    }
    std::string url() const { return fmt::format("ws://127.0.0.1:{}/stream", acceptor_.local_endpoint().port()); }
    // The client's frames after the upgrade, unmasked: "<opcode>:<payload>", or "unmasked" for a
    // frame a client must not send.
    std::vector<std::string> frames_received() {
        // The lock is held for the whole parse because `bytes` is a view into received_, which the
        // io thread may reallocate when it appends. Parsing starts from the first byte on every
        // call, so calling again later gives the earlier frames as well.
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        std::string_view bytes = received_;
        // Six bytes are the least a masked frame takes: two of header and four of mask key.
        while (bytes.size() >= 6) {
            const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
            if ((b(1) & 0x80) == 0) return {"unmasked"};
            const std::size_t size = b(1) & 0x7F;  // our test frames are small
            // A size of 126 or 127 marks a longer size field, which is not parsed here. A frame
            // that has not fully arrived also ends the loop, and a later call picks it up.
            if (size > 125 || bytes.size() < 6 + size) break;
            std::string payload(bytes.substr(6, size));
            // The key sits in bytes 2 to 5, and payload byte i is XORed with key byte i % 4: byte
            // 5, for example, uses the key byte at offset 3.
            for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<char>(payload[i] ^ bytes[2 + i % 4]);
            // The opcode is printed in hex, so a pong (0xA) shows as "a:" and a close as "8:".
            out.push_back(fmt::format("{:x}:{}", b(0) & 0x0F, payload));
            bytes.remove_prefix(6 + size);
        }
        return out;
    }

private:
    void read_request() {
        asio::async_read_until(
            socket_, asio::dynamic_buffer(request_), "\r\n\r\n", [this](boost::system::error_code ec, std::size_t) {
                if (ec) return;
                const auto at = request_.find("Sec-WebSocket-Key: ");
                // 19 is the length of "Sec-WebSocket-Key: ", and the key runs from there to the
                // end of its line. The search is case-sensitive; a request without that exact name
                // gives an empty key.
                const auto key = at == std::string::npos ? "" : request_.substr(at + 19, request_.find("\r\n", at) - at - 19);
                // The reply is a member because async_write only refers to its bytes, which must
                // stay alive until the write completes. A local would be gone when this callback
                // returns.
                reply_ = answer_(key);
                asio::async_write(socket_, asio::buffer(reply_), [this](boost::system::error_code, std::size_t) { drain(); });
            });
    }
    void drain() {
        socket_.async_read_some(asio::buffer(sink_), [this](boost::system::error_code ec, std::size_t n) {
            // Calling drain() with the mutex held does not deadlock: async_read_some only starts
            // the read, and its handler is never run from inside that call. After an error no new
            // read starts, which leaves run() without work.
            std::lock_guard lock(mutex_);
            received_.append(sink_.data(), n);
            if (!ec) drain();
        });
    }

    std::function<std::string(const std::string&)> answer_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_{io_};
    asio::ip::tcp::socket socket_{io_};
    std::string request_, reply_;
    std::array<char, 4096> sink_{};
    std::mutex mutex_;
    std::string received_;  // guarded by mutex_
    std::thread thread_;
};

// The server's answer to the upgrade is checked before anything is read as frames; what it sends
// right behind its answer is kept.
TEST(WebSocketUpgrade, TheServersAnswerIsChecked) {
    // `extra` has to bring its own line ending, since the format adds only the empty line that
    // closes the head. Without it, that final line break would merely end the extra header and the
    // head would stay open.
    const auto head = [](std::string_view status, std::string_view upgrade, std::string_view connection, std::string accept,
                         std::string_view extra) {
        return fmt::format("HTTP/1.1 {}\r\nUpgrade: {}\r\nConnection: {}\r\nSec-WebSocket-Accept: {}\r\n{}\r\n", status, upgrade,
                           connection, accept, extra);
    };
    // The returned function is stored in the case table and called later, so it copies what it
    // needs. `extra` is copied only as a view; the string literals passed to it live long enough,
    // but a temporary string would not.
    const auto good = [&](std::string_view extra = {}) {
        return [=](const std::string& key) {
            return head("101 Switching Protocols", "websocket", "Upgrade", accept_for(key), extra);
        };
    };
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> answer;
        std::string expected;  // what the first read gives, or how the connection failed (a prefix)
    };
    // Each refused upgrade differs from a good answer in one point, so the message shows which
    // check caught it. The wrong accept key, for instance, is properly computed but from "other"
    // instead of the client's key. The oversized head passes 200,000 bytes without ever reaching
    // its empty line.
    const std::vector<Case> cases = {
        {"a frame in the same packet as the answer", [&](const std::string& key) { return good()(key) + frame(0x81, "early"); },
         "text:early"},
        {"token case and lists do not matter",
         [&](const std::string& key) {
             return head("101 Switching Protocols", "WebSocket", "keep-alive, upgrade", accept_for(key), "");
         },
         "connected"},
        {"a redirect is not followed",
         [](const std::string&) {
             return std::string("HTTP/1.1 301 Moved\r\nLocation: ws://127.0.0.1:9/\r\nContent-Length: 0\r\n\r\n");
         },
         "handshake: the server declined the upgrade (HTTP 301)"},
        {"a wrong accept key",
         [&](const std::string&) { return head("101 Switching Protocols", "websocket", "Upgrade", accept_for("other"), ""); },
         "handshake: the server's upgrade answer"},
        {"no Upgrade token",
         [&](const std::string& key) { return head("101 Switching Protocols", "h2c", "Upgrade", accept_for(key), ""); },
         "handshake: the server's upgrade answer"},
        {"no upgrade in Connection",
         [&](const std::string& key) { return head("101 Switching Protocols", "websocket", "keep-alive", accept_for(key), ""); },
         "handshake: the server's upgrade answer"},
        {"an extension not offered", good("Sec-WebSocket-Extensions: permessage-deflate\r\n"),
         "handshake: the server chose an extension"},
        {"a subprotocol not offered", good("Sec-WebSocket-Protocol: chat\r\n"), "handshake: the server chose a subprotocol"},
        {"a head too big to hold",
         [](const std::string&) {
             std::string endless = "HTTP/1.1 101 Switching Protocols\r\n";
             while (endless.size() < 200'000) endless += "X-Padding: " + std::string(100, 'p') + "\r\n";
             return endless;
         },
         "handshake:"},
        {"a head that never ends",
         [](const std::string&) { return std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"); },
         "connect: connection timed out"},
    };
    for (const auto& c : cases) {
        RawUpgradePeer peer(c.answer);
        auto seen = rt::http_runtime().block_on([&]() -> asio::awaitable<std::string> {
            // The two limits end different cases: one second stops the wait for a head that never
            // ends, and 300 ms of silence after a good upgrade is what the check below reports as
            // "connected".
            const net::WsOptions options{.connect_timeout = 1s, .read_timeout = 300ms};
            auto ws = co_await net::WebSocket::connect(peer.url(), options);
            if (!ws)
                co_return fmt::format("{}: {}",
                                      ws.error().kind == EKind::handshake ? "handshake"
                                      : ws.error().kind == EKind::connect ? "connect"
                                                                          : "other",
                                      ws.error().message);
            auto next = co_await ws->read();
            if (!next && next.error().kind == EKind::timeout) co_return "connected";  // and nothing sent since
            co_return describe(next);
        });
        ASSERT_TRUE(seen);
        // Only a prefix is compared, so the wording after it may change; the whole string is
        // printed on failure.
        EXPECT_TRUE(seen->starts_with(c.expected)) << c.name << ": " << *seen;
    }
}

// A ping is answered with its payload, and the server's close with its code, both masked.
TEST(WebSocketUpgrade, PingsAreAnsweredAndTheServersCloseIsEchoed) {
    // The ping and the close are sent in the same write as the upgrade answer, so the client must
    // also keep and handle what arrives behind the head.
    RawUpgradePeer peer([](const std::string& key) {
        return fmt::format(
                   "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Accept: {}\r\n\r\n",
                   accept_for(key)) +
               frame(0x89, "probe") +
               frame(0x88,
                     "\x03\xe9"
                     "bye");
    });
    auto seen = converse(peer.url(), {}, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"close:1001", "end"}));
    std::vector<std::string> answers;
    // The client's answers cross the socket and are stored by the peer's thread, possibly after
    // converse() has returned. Polling allows about one second (200 x 5 ms) and stops as soon as
    // both frames are there.
    for (int i = 0; i < 200 && answers.size() < 2; ++i) {
        std::this_thread::sleep_for(5ms);
        answers = peer.frames_received();
    }
    // The echoed close carries just the two bytes of code 1001, without the reason "bye".
    EXPECT_EQ(answers, (std::vector<std::string>{"a:probe", "8:\x03\xe9"}));
}

// Two tasks sending big messages at once on one connection: each frame goes out whole, never
// interleaved with the other's (the peer would see broken frames).
TEST_F(WebSocketTest, SendsFromTwoTasksAtOnceDoNotInterleave) {
    std::promise<std::vector<std::string>> seen_by_server;
    serve([&](net::ServerWebSocket& ws) {
        // Let both writes fill the socket buffers first, so that each needs many partial writes.
        std::this_thread::sleep_for(200ms);
        std::vector<std::string> seen;
        for (int i = 0; i < 2; ++i) {
            auto m = ws.read();
            if (!m) {
                seen.push_back("error: " + m.error());
                break;
            }
            // A message made of a single repeated letter has no character that differs from its
            // first. Any mixing of the two payloads would show as " mixed" in the entry.
            const bool uniform = m->data.find_first_not_of(m->data.front()) == std::string::npos;
            seen.push_back(fmt::format("{}x{}{}", m->data.size(), m->data.front(), uniform ? "" : " mixed"));
        }
        seen_by_server.set_value(seen);
        while (ws.read()) {
        }
    });
    constexpr std::size_t kSize = 8 * 1024 * 1024;
    auto sent = rt::http_runtime().block_on([u = url()]() -> asio::awaitable<std::string> {
        auto ws = co_await net::WebSocket::connect(u);
        if (!ws) co_return ws.error().message;
        // Both tasks share ownership of the connection, so it stays open until the last of them
        // lets go.
        auto shared = std::make_shared<net::WebSocket>(std::move(*ws));
        // A coroutine made from a lambda reads its captures through the lambda object, so `send`
        // must outlive both tasks. It does, because both are joined in this same scope.
        auto send = [shared](char fill) -> asio::awaitable<bool> {
            auto done = co_await shared->send_binary(std::string(kSize, fill));
            co_return done.has_value();
        };
        // Both sends are spawned before either is joined; joining the first before spawning the
        // second would run them one after the other and test nothing about interleaving.
        auto a = rt::http_runtime().spawn(send('a'));
        auto b = rt::http_runtime().spawn(send('b'));
        auto a_done = co_await a.join();
        auto b_done = co_await b.join();
        co_return a_done&&* a_done&& b_done&&* b_done ? "sent" : "send failed";
    });
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, "sent");
    auto seen = seen_by_server.get_future().get();
    // Either message may arrive first, so the results are sorted before comparing.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{fmt::format("{}xa", kSize), fmt::format("{}xb", kSize)}));
}

// A dropped connection whose reader waits for room in a full inbox (nobody reads) is freed: the
// reader ends and lets go of the session and what it queued.
TEST_F(WebSocketTest, ADroppedConnectionWithAFullInboxIsFreed) {
    std::string burst;
    for (int i = 0; i < 300; ++i) burst += frame(0x81, fmt::format("m{}", i));
    serve([&burst](net::ServerWebSocket& ws) {
        ws.write_raw(burst);
        while (ws.read()) {
        }
    });
    // The count covers every live session in the process, so the test compares with the value from
    // before instead of with zero.
    const std::size_t before = net::WebSocket::live_sessions();
    auto first = rt::http_runtime().block_on([u = url()]() -> asio::awaitable<std::string> {
        // `ws` belongs to this coroutine and is destroyed when it returns. That is the drop being
        // tested: one message has been read, and the other 299 of the burst are left to the
        // reader.
        auto ws = co_await net::WebSocket::connect(u);
        if (!ws) co_return ws.error().message;
        auto next = co_await ws->read();
        // Time for the reader to take the rest of the burst and fill the inbox.
        co_await rt::sleep(100ms);
        co_return describe(next);
    });
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "text:m0");
    // The session is released some time after the drop, so the test polls for up to about five
    // seconds (500 x 10 ms). The check after the loop decides.
    for (int i = 0; i < 500 && net::WebSocket::live_sessions() > before; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(net::WebSocket::live_sessions(), before);
}

// Taking what is queued without waiting gives the same messages and endings as reading.
TEST_F(WebSocketTest, TryReadTakesWhatIsQueuedWithoutWaiting) {
    std::promise<void> go;
    auto started = go.get_future().share();
    serve([started](net::ServerWebSocket& ws) {
        // The server stays silent until the client has made its first try_read, so that call is
        // certain to find nothing queued.
        started.wait();
        ws.write_raw(frame(0x81, "a") + frame(0x81, "b") + frame(0x82, "c"));
        ws.close();
    });
    auto seen = rt::http_runtime().block_on([&]() -> asio::awaitable<std::vector<std::string>> {
        std::vector<std::string> out;
        auto ws = co_await net::WebSocket::connect(url());
        if (!ws) co_return std::vector<std::string>{ws.error().message};
        out.push_back(ws->try_read() ? "queued before anything came" : "none");
        go.set_value();
        for (;;) {
            // The result has two layers: an empty outer one means nothing is queued yet, while the
            // inner one holds a message or an error. Only the empty case falls back to the waiting
            // read(), so the loop neither spins nor loses an ending.
            auto next = ws->try_read();
            if (!next) next = co_await ws->read();
            out.push_back(describe(*next));
            if (!*next && (*next).error().kind == EKind::end_of_stream) break;
        }
        // The end has to stay readable: asking again after it gives the same ending, hence the
        // second "end" in the expected list.
        auto after = ws->try_read();
        out.push_back(after && !*after ? describe(*after) : "no end");
        co_return out;
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, (std::vector<std::string>{"none", "text:a", "text:b", "binary:c", "close:1000", "end", "end"}));
}

TEST_F(WebSocketTest, TheReadTimeOutCountsFromTheLatestMessage) {
    // Each gap is under the time-out; all of them together are well past it.
    serve([](net::ServerWebSocket& ws) {
        // Five gaps of 120 ms add up to 600 ms, twice the time-out of 300 ms. A limit counted from
        // the connect or the first read would cut the list short.
        for (const char* text : {"a", "b", "c", "d", "e"}) {
            std::this_thread::sleep_for(120ms);
            ws.send_text(text);
        }
        ws.close();
    });
    EXPECT_EQ(converse(url(), {}, 7, {.read_timeout = 300ms}),
              (std::vector<std::string>{"text:a", "text:b", "text:c", "text:d", "text:e", "close:1000", "end"}));
}

TEST_F(WebSocketTest, ClosingSendsAnEmptyCloseFrame) {
    std::promise<std::string> seen_by_server;
    serve([&](net::ServerWebSocket& ws) {
        auto m = ws.read();
        // The server's read reports the client's close as the error "closed"; a message arriving
        // instead would show as "message".
        seen_by_server.set_value(m ? "message" : m.error());
    });
    auto result = rt::http_runtime().block_on([u = url()]() -> asio::awaitable<std::string> {
        auto ws = co_await net::WebSocket::connect(u);
        if (!ws) co_return ws.error().message;
        auto closed = co_await ws->close();
        if (!closed) co_return closed.error().message;
        // Once the client has closed, a further send must fail on its own side.
        auto after = co_await ws->send_text("after close");
        co_return after ? "sent after close" : "refused after close";
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "refused after close");
    EXPECT_EQ(seen_by_server.get_future().get(), "closed");
}

TEST_F(WebSocketTest, CancellationEndsATaskBlockedOnARead) {
    std::promise<void> release;
    auto released = release.get_future().share();
    // The handler sends nothing and stays until released, so the client's read cannot end by
    // itself.
    serve([released](net::ServerWebSocket&) { released.wait(); });
    auto reader = rt::http_runtime().spawn([url = url()]() -> asio::awaitable<std::string> {
        auto ws = co_await net::WebSocket::connect(url);
        if (!ws) co_return ws.error().message;
        auto next = co_await ws->read();
        co_return describe(next);
    });
    // Gives the task time to connect and block in its read before it is aborted.
    std::this_thread::sleep_for(150ms);
    reader.abort();
    auto result = rt::http_runtime().block_on(reader.join());
    // Released only after the join, so it was the abort that ended the read and not the server
    // leaving.
    release.set_value();
    ASSERT_TRUE(result);
    // The outer result is block_on's, the inner one the task's: the first must succeed while the
    // second holds the cancellation.
    ASSERT_FALSE(*result);
    EXPECT_TRUE(result->error().is_cancelled());
}

TEST_F(WebSocketTest, ConnectFailuresSayWhy) {
    serve(echo);
    const net_test::RefusingPort closed;
    ASSERT_NE(closed.port(), 0);
    struct Case {
        std::string url;
        net::WsOptions options;
        EKind kind;
    };
    const Case cases[] = {
        {server_->base_url() + "/stream", {}, EKind::invalid_url},                   // http:// is not a WebSocket URL
        {fmt::format("ws://127.0.0.1:{}/", closed.port()), {}, EKind::connect},
        {"ws://198.51.100.7/stream?token=t", {.carries_secret = true}, EKind::insecure},
        {fmt::format("ws://127.0.0.1:{}/a\r\nX-Injected: 1", closed.port()), {}, EKind::invalid_url},
    };
    for (const auto& c : cases) {
        auto r = rt::http_runtime().block_on([&]() -> asio::awaitable<tl::expected<net::WebSocket, net::WsError>> {
            co_return co_await net::WebSocket::connect(c.url, c.options);
        });
        ASSERT_TRUE(r);
        ASSERT_FALSE(*r) << c.url;
        EXPECT_EQ(r->error().kind, c.kind) << c.url << ": " << r->error().message;
    }
    // A server that does not upgrade the request.
    auto plain = net::LoopbackServer::start(not_found);
    ASSERT_TRUE(plain);
    auto refused = converse((*plain)->ws_url() + "/stream", {}, 1);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0].starts_with("connect failed")) << refused[0];
}

// The connect time-out covers the whole way to an open connection: a peer that never answers the
// connect, or answers it and never the upgrade, ends the wait with the time-out's error. The host is
// numeric, so no lookup stands in the way (one queued behind the resolver's other lookups once
// held a reconnect for minutes).
TEST(WebSocketConnect, APeerThatNeverAnswersEndsWithTheTimeOut) {
    // With `full` the TCP connect itself goes unanswered; without it the connect succeeds and the
    // upgrade request gets no answer. Both must end with the same kind and message.
    for (const bool full : {true, false}) {
        const net_test::StalledListener peer(full);
        ASSERT_TRUE(peer.ready()) << (full ? "the listener's queue did not fill" : "no listener");
        auto r = rt::http_runtime().block_on([&]() -> asio::awaitable<tl::expected<net::WebSocket, net::WsError>> {
            // Named first: g++ 12 mishandles temporaries built in a co_await's arguments.
            std::string url = fmt::format("ws://127.0.0.1:{}/stream", peer.port());
            net::WsOptions options;
            options.connect_timeout = 500ms;
            auto ws = co_await net::WebSocket::connect(std::move(url), options);
            co_return ws;
        });
        ASSERT_TRUE(r);
        ASSERT_FALSE(*r);
        EXPECT_EQ(r->error().kind, EKind::connect) << (full ? "unanswered connect" : "unanswered upgrade");
        EXPECT_EQ(r->error().message, "connection timed out") << (full ? "unanswered connect" : "unanswered upgrade");
    }
}

TEST_F(WebSocketTest, SecureConnectionWithTheTestRootTrusted) {
    net_test::TempDir dir;
    auto cert = net_test::make_test_certificate(dir.path());
    if (!cert) GTEST_SKIP() << "openssl is not installed";
    // The certificate is self-signed, so the same file serves as the server's certificate and, in
    // the first conversation, as the root the client trusts.
    serve(echo, {.tls_cert_file = cert->cert_file, .tls_key_file = cert->key_file});
    ASSERT_TRUE(url().starts_with("wss://"));
    EXPECT_EQ(converse(url(), {{true, "over tls"}}, 1, {.ca_file = cert->cert_file}),
              (std::vector<std::string>{"text:over tls"}));
    // The same server without ca_file must be refused. This shows that the first connection
    // succeeded because of the given root and not because certificates go unchecked.
    auto untrusted = converse(url(), {{true, "x"}}, 1);
    ASSERT_EQ(untrusted.size(), 1u);
    EXPECT_TRUE(untrusted[0].starts_with("connect failed")) << untrusted[0];
}

// The pinned `ws` package's server, run with Node.js.
TEST(WebSocketNodePeer, TalksToAPeerWeDidNotWrite) {
    const std::string node = net_test::find_program("node");
    const std::string script = std::string(ORVANE_TEST_FIXTURES) + "/net/ws_peer.js";
    if (node.empty()) GTEST_SKIP() << "node is not installed";
    if (!std::filesystem::exists(std::string(ORVANE_SOURCE_DIR) + "/node_modules/ws")) {
        GTEST_SKIP() << "the ws package is not installed (npm ci)";
    }
    // The peer picks its own free port and writes it to a file: no race for a port.
    net_test::TempDir dir;
    const std::string port_file = dir.path() + "/port";
    net_test::ChildProcess peer({node, script, port_file}, ORVANE_SOURCE_DIR);
    std::uint16_t port = 0;
    // Waits up to about 30 seconds (3000 x 10 ms) for the peer to start. While the file is missing
    // or empty, the extraction leaves `port` at 0 and the loop tries again.
    for (int i = 0; i < 3000 && port == 0; ++i) {
        std::ifstream(port_file) >> port;
        if (port == 0) std::this_thread::sleep_for(10ms);
    }
    ASSERT_NE(port, 0) << "the ws peer did not start";
    const std::string url = fmt::format("ws://127.0.0.1:{}/feed", port);

    // Only the upgrade's own headers go out; text, binary and pings work; a close frame ends it.
    const std::string greeting = "text:headers:connection,host,sec-websocket-key,sec-websocket-version,upgrade";
    // Four results: the greeting with the names of the received headers, then one for each message
    // sent.
    EXPECT_EQ(converse(url, {{true, "hi"}, {false, "\x01\x02"}, {true, "ping-me"}}, 4),
              (std::vector<std::string>{greeting, "text:hi", "binary:\x01\x02", "text:pong:probe"}));
    // Every converse() call opens a new connection, so the greeting comes first each time. The two
    // endings must differ: a close frame gives its code, a dropped connection gives "io".
    EXPECT_EQ(converse(url, {{true, "close-me"}}, 3), (std::vector<std::string>{greeting, "close:1000", "end"}));
    EXPECT_EQ(converse(url, {{true, "drop-me"}}, 3), (std::vector<std::string>{greeting, "io", "end"}));
}

}  // namespace
