/*
 * Runs the HTTP client against real peers on the loopback interface: a `LoopbackServer` answering
 * through `service`, a hand-written socket server for a body without a length, and nginx for
 * HTTP/2. Requests go through `send`, which blocks until the asynchronous transfer ends and hands
 * back a response or an error with its kind. The remaining tests cover status texts, the URL
 * helpers and the time and connection limits of the loopback server itself. Those that need
 * openssl or nginx are skipped where these are not installed.
 */
#include "peers.hpp"
#include "tests/support/raw_peer.hpp"

#include "platform/net/http_transport.hpp"
#include "platform/net/loopback_server.hpp"
#include "platform/net/status.hpp"
#include "platform/net/url.hpp"
#include "platform/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace {

namespace net = platform::net;
namespace rt = platform::runtime;
using namespace std::chrono_literals;
using Kind = net::HttpError::Kind;

// Two results are nested here: the outer one says whether the task ran, the inner one how the
// transfer went. A failed task is reported as a test failure and turned into a `cancelled` error,
// so callers have one error type to look at.
tl::expected<net::HttpResponse, net::HttpError> send(const net::HttpTransport& client, net::HttpRequest request) {
    auto result = rt::http_runtime().block_on(client.send(std::move(request)));
    EXPECT_TRUE(result) << result.error().message;
    return result ? std::move(*result) : tl::unexpected(net::HttpError{Kind::cancelled, "task failed"});
}

// A stand-in service: echoes what it got, answers any status, redirects, stalls and breaks off.
net::ServerResponse service(const net::ServerRequest& r) {
    if (r.path == "/echo") {
        std::string seen = r.method + " " + r.body;
        for (const auto& h : r.headers) {
            // Echoes just these three headers, in the order they arrived. Others, such as Host or
            // Content-Type, would make the exact comparison in the tests depend on details they do
            // not check.
            if (h.name == "X-Tag" || h.name == "User-Agent" || h.name == "Accept") seen += "|" + h.name + "=" + h.value;
        }
        return {.status = 200, .body = seen};
    }
    // The query must carry a numeric `code`; any status can be asked for this way.
    if (r.path == "/status") return {.status = static_cast<std::uint16_t>(std::stoi(*r.query_param("code"))), .body = "page"};
    if (r.path == "/moved") return {.status = 302, .headers = {{"Location", "/echo"}}, .body = "see /echo"};
    if (r.path == "/loop") return {.status = 302, .headers = {{"Location", "/loop"}}};
    if (r.path == "/slow") {
        // Longer than the 200 ms time-out and the 1000 ms bound used by the tests, so an answer
        // can never arrive in time to hide a failure.
        std::this_thread::sleep_for(1500ms);
        return {.status = 200, .body = "late"};
    }
    // Stops after 10 of 1000 bytes, which the client must report as a failed body and not as a
    // short success.
    if (r.path == "/broken") return {.status = 200, .body = std::string(1000, 'x'), .truncate_body_at = 10};
    if (r.path == "/sized") return {.status = 200, .body = std::string(std::stoul(*r.query_param("n")), 's')};
    return {.status = 404, .body = "no such page"};
}

// Each test gets a new server, and `base_` holds the address it came up on. The user agent is
// fixed because the echo test compares it literally. Members are destroyed in reverse order, so
// the client goes before the server.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = net::LoopbackServer::start(service);
        ASSERT_TRUE(started) << started.error();
        server_ = std::move(*started);
        base_ = server_->base_url();
    }
    std::unique_ptr<net::LoopbackServer> server_;
    std::string base_;
    net::HttpTransport client_{net::HttpTransportOptions{.user_agent = "Orvane-test/1"}};
};

TEST_F(HttpClientTest, AnyStatusIsAResponse) {
    // Error statuses are still responses, not failures of the transfer. A 204 has no body in HTTP,
    // so the "page" the service returns for it must not show up.
    for (std::uint16_t code : {200, 204, 401, 404, 500, 503}) {
        auto r = send(client_, {.url = fmt::format("{}/status?code={}", base_, code)});
        ASSERT_TRUE(r) << code << ": " << r.error().message;
        EXPECT_EQ(r->status, code);
        EXPECT_EQ(r->body, code == 204 ? "" : "page") << code;
        EXPECT_EQ(r->version, "HTTP/1.1");
    }
}

TEST_F(HttpClientTest, SendsMethodBodyAndEveryHeaderValue) {
    auto r = send(client_, {.method = "POST",
                            .url = base_ + "/echo",
                            .headers = {{"X-Tag", "one"}, {"Content-Type", "application/json"}, {"X-Tag", "two"}},
                            .body = R"({"a":1})"});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->body, R"(POST {"a":1}|User-Agent=Orvane-test/1|Accept=*/*|X-Tag=one|X-Tag=two)");

    auto put = send(client_, {.method = "PUT", .url = base_ + "/echo", .body = "data"});
    ASSERT_TRUE(put);
    EXPECT_TRUE(put->body.starts_with("PUT data"));
}

TEST_F(HttpClientTest, RedirectsOnlyWhenAsked) {
    // Without `follow_redirects` the 302 itself is the result. The header is looked up in lower
    // case although the service sends "Location".
    auto kept = send(client_, {.url = base_ + "/moved"});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, 302);
    EXPECT_EQ(kept->header("location"), "/echo");

    auto followed = send(client_, {.url = base_ + "/moved", .follow_redirects = true});
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->status, 200);
    // After a redirect `url` is the address that finally answered, not the one asked for.
    EXPECT_EQ(followed->url, base_ + "/echo");
    EXPECT_TRUE(followed->body.starts_with("GET"));

    // The page redirects to itself, so nothing but the client's limit on redirects can end this.
    auto looping = send(client_, {.url = base_ + "/loop", .follow_redirects = true});
    ASSERT_FALSE(looping);
    EXPECT_EQ(looping.error().kind, Kind::too_many_redirects);
}

TEST_F(HttpClientTest, FailuresAreToldApart) {
    struct Case {
        const char* name;
        net::HttpRequest request;
        Kind kind;
    };
    // Lives to the end of the test, keeping the port bound so that no other program can start
    // listening on it. Port 0 means the setup failed.
    const net_test::RefusingPort closed;
    ASSERT_NE(closed.port(), 0);
    const Case cases[] = {
        {"time-out before the head", {.url = base_ + "/slow", .timeout = 200ms}, Kind::timeout},
        {"body broken off", {.url = base_ + "/broken"}, Kind::body},
        {"connection refused", {.url = fmt::format("http://127.0.0.1:{}/", closed.port())}, Kind::connect},
        {"not a URL", {.url = "http://exa mple.com/"}, Kind::invalid_request},
        {"unsupported scheme", {.url = "file:///etc/passwd"}, Kind::invalid_request},
        {"token over plain http to a remote host",
         {.url = "http://192.0.2.1/api", .headers = {{"Authorization", "Bearer t"}}},
         Kind::insecure},
        {"marked secret over plain http", {.url = "http://example.invalid/", .carries_secret = true}, Kind::insecure},
    };
    for (const auto& c : cases) {
        auto r = send(client_, c.request);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().kind, c.kind) << c.name << ": " << r.error().message;
        EXPECT_FALSE(r.error().message.empty()) << c.name;
    }
    // A token to a loopback host may go over plain http.
    auto local = send(client_, {.url = base_ + "/echo", .headers = {{"Authorization", "Bearer t"}}});
    ASSERT_TRUE(local) << local.error().message;
}

// A server that answers one request with a body delimited by the end of the connection (no
// length announced) and counts what it could send of it before the client went away.
struct EndlessBody {
    // Binding and listening happen on the calling thread, so `port` is valid and connections are
    // queued as soon as the constructor returns. The bind uses port 0, which lets the system
    // choose, and getsockname reads the choice back.
    explicit EndlessBody(std::size_t total) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "no loopback port";
        EXPECT_EQ(::listen(listener, 1), 0);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Serves a single connection. `sent` needs no lock: this thread alone writes it, and
        // others read it only after the join.
        thread = std::thread([this, total] {
            const int peer = ::accept(listener, nullptr, nullptr);
            std::string request;
            char chunk[4096];
            // Reads up to the blank line that ends the request head; the end of the connection or
            // an error leaves the loop as well.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
                if (n <= 0) break;
                request.append(chunk, static_cast<std::size_t>(n));
            }
            const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
            ::send(peer, head.data(), head.size(), MSG_NOSIGNAL);
            const std::string piece(64 * 1024, 'b');
            while (sent < total) {
                // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE and
                // end the test process. With it the call fails and the loop stops.
                const ssize_t n = ::send(peer, piece.data(), piece.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(peer);
        });
    }
    ~EndlessBody() {
        // The thread waits in accept, so a client must have connected before this can return. The
        // listener is closed after the join because the thread uses it.
        if (thread.joinable()) thread.join();
        ::close(listener);
    }
    // Once the connection has ended: the bytes of the body it sent.
    std::size_t bytes_sent() {
        // Joining makes the count final; the destructor then finds nothing left to join.
        if (thread.joinable()) thread.join();
        return sent;
    }
    int listener = -1;
    std::uint16_t port = 0;
    std::size_t sent = 0;
    std::thread thread;
};

TEST_F(HttpClientTest, ABodyPastItsLimitIsRefusedWhileItIsRead) {
    // Asks for a body of `n` bytes and allows `limit` of them.
    auto sized = [&](std::size_t n, std::size_t limit) {
        return send(client_, {.url = fmt::format("{}/sized?n={}", base_, n), .max_body_bytes = limit});
    };
    // The limit itself is allowed: 2048 bytes pass with a limit of 2048, and 2049 are refused.
    auto at_limit = sized(2048, 2048);
    ASSERT_TRUE(at_limit) << at_limit.error().message;
    EXPECT_EQ(at_limit->body.size(), 2048u);
    auto announced = sized(2049, 2048);
    ASSERT_FALSE(announced);
    EXPECT_EQ(announced.error().kind, Kind::too_large);
    EXPECT_EQ(announced.error().message, "the response body is larger than 2048 bytes");

    // No length announced: the transfer stops as the limit passes, long before the sender is done.
    constexpr std::size_t kSent = 256u << 20;
    EndlessBody endless(kSent);
    auto unannounced = send(client_, {.url = fmt::format("http://127.0.0.1:{}/", endless.port), .max_body_bytes = 1u << 20});
    ASSERT_FALSE(unannounced);
    EXPECT_EQ(unannounced.error().kind, Kind::too_large);
    // The client stops at 1 MiB, but the sender can run ahead by what the socket buffers hold. A
    // quarter of 256 MiB leaves ample room for that and still shows that the transfer was cut.
    EXPECT_LT(endless.bytes_sent(), kSent / 4);
}

TEST_F(HttpClientTest, CancellingTheTaskAbortsTheTransfer) {
    auto task = rt::http_runtime().spawn(client_.send({.url = base_ + "/slow"}));
    // Gives the request time to reach the server, so that a running transfer is aborted and not a
    // task that has yet to start.
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    task.abort();
    // The outer result belongs to `block_on`, the inner one to the aborted task, whose error says
    // that it was cancelled.
    auto result = rt::http_runtime().block_on(task.join());
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_TRUE(result->error().is_cancelled());
    // The page needs 1500 ms and about 100 have passed, so finishing within 1000 ms shows that the
    // answer was not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
}

TEST(HttpClientTls, TrustsOnlyTheGivenRootsForASelfSignedServer) {
    // Declared first and so destroyed last: the certificate files outlive the server and the
    // clients.
    net_test::TempDir dir;
    auto cert = net_test::make_test_certificate(dir.path());
    if (!cert) GTEST_SKIP() << "openssl is not installed";
    auto server = net::LoopbackServer::start(service, {.tls_cert_file = cert->cert_file, .tls_key_file = cert->key_file});
    ASSERT_TRUE(server) << server.error();
    const std::string url = (*server)->base_url() + "/echo";
    ASSERT_TRUE(url.starts_with("https://"));

    // A self-signed certificate is its own root, so naming it as the CA file is enough for this
    // client to accept the server.
    net::HttpTransport trusting({.ca_file = cert->cert_file});
    auto ok = send(trusting, {.method = "POST", .url = url, .body = "over tls"});
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_TRUE(ok->body.starts_with("POST over tls"));

    // The same server with default options: the certificate leads to no known root, and the
    // failure must be told apart as `tls`, not as a connection error.
    net::HttpTransport system_roots;
    auto refused = send(system_roots, {.url = url});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::tls) << refused.error().message;
}

// nginx over TLS on two ports: one offering HTTP/2, one HTTP/1.1 only.
TEST(HttpClientNginx, SpeaksHttp2AndHttp11OverTls) {
    const std::string nginx = net_test::find_program("nginx");
    if (nginx.empty()) GTEST_SKIP() << "nginx is not installed";
    net_test::TempDir dir;
    auto cert = net_test::make_test_certificate(dir.path());
    if (!cert) GTEST_SKIP() << "openssl is not installed";
    const auto h2 = net_test::free_port();
    const auto h1 = net_test::free_port();
    const std::string& d = dir.path();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before nginx starts. Doubled braces are fmt's escape for single ones. "daemon off" and
    // "master_process off" keep nginx in the one process that was spawned, so stopping that
    // process stops the server. The pid, log and temporary paths all point into the test's own
    // directory.
    std::ofstream(d + "/nginx.conf") << fmt::format(R"(
daemon off;
master_process off;
pid {0}/nginx.pid;
error_log {0}/error.log;
events {{ worker_connections 64; }}
http {{
    access_log off;
    client_body_temp_path {0}/body; proxy_temp_path {0}/proxy; fastcgi_temp_path {0}/fastcgi;
    uwsgi_temp_path {0}/uwsgi; scgi_temp_path {0}/scgi;
    absolute_redirect off;
    server {{
        listen 127.0.0.1:{1} ssl http2;
        listen 127.0.0.1:{2} ssl;
        ssl_certificate {3};
        ssl_certificate_key {4};
        location = /hello {{ return 200 "hello from nginx"; }}
        location = /moved {{ return 302 /hello; }}
        location / {{ return 404 "nothing here"; }}
    }}
}}
)",
                                                    d, h2, h1, cert->cert_file, cert->key_file);
    // "-e" names the error log on the command line, so messages from before the configuration is
    // read go to the directory too.
    net_test::ChildProcess process({nginx, "-e", d + "/error.log", "-p", d, "-c", d + "/nginx.conf"});
    ASSERT_TRUE(process.running());
    ASSERT_TRUE(net_test::wait_for_port(h2) && net_test::wait_for_port(h1)) << "nginx did not start";

    net::HttpTransport client({.ca_file = cert->cert_file});
    // One client serves both ports, so the protocol version must be settled for each connection
    // and not fixed for the client.
    for (auto [port, version] : {std::pair{h2, "HTTP/2"}, std::pair{h1, "HTTP/1.1"}}) {
        const std::string base = fmt::format("https://127.0.0.1:{}", port);
        auto hello = send(client, {.url = base + "/hello"});
        ASSERT_TRUE(hello) << hello.error().message;
        EXPECT_EQ(hello->status, 200);
        EXPECT_EQ(hello->body, "hello from nginx");
        EXPECT_EQ(hello->version, version);

        auto missing = send(client, {.url = base + "/none"});
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->status, 404);
        EXPECT_EQ(missing->body, "nothing here");

        // With "absolute_redirect off" nginx sends just "/hello" as the Location, which the client
        // has to resolve against the address it asked.
        auto moved = send(client, {.url = base + "/moved", .follow_redirects = true});
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->body, "hello from nginx");
    }
}

TEST(HttpStatus, ReasonPhrases) {
    EXPECT_EQ(net::status_text(500), "500 Internal Server Error");
    EXPECT_EQ(net::status_text(404), "404 Not Found");
    EXPECT_EQ(net::status_text(429), "429 Too Many Requests");
    // A code without a registered phrase still gives its number and a placeholder.
    EXPECT_EQ(net::status_text(599), "599 <unknown status code>");
}

TEST(Url, CredentialsGoOverPlainTextOnlyToLoopback) {
    const std::pair<const char*, bool> cases[] = {
        {"https://api.example.com/x", true},
        {"wss://stream.example.com/ws", true},
        {"http://127.0.0.1:8080/x", true},
        {"ws://127.3.4.5/ws", true},
        {"http://localhost/x", true},
        {"http://[::1]:9/x", true},
        {"http://api.example.com/x", false},
        {"ws://10.0.0.1/ws", false},
        {"http://127.0.0.1.example.com/", false},
        {"ftp://127.0.0.1/", false},
        {"not a url", false},
    };
    for (auto [url, allowed] : cases) EXPECT_EQ(net::may_carry_secret(url), allowed) << url;
}

TEST(Url, PercentEncodingKeepsOnlyUnreservedAsciiAndFormDecodingUndoesIt) {
    const std::string raw = "BTC/USDT \xC3\xA9+x~_.-";
    // Works byte by byte, so the two bytes of "é" become %C3%A9. The plus must be encoded as well,
    // because `form_decode` reads a bare "+" as a space.
    EXPECT_EQ(net::percent_encode(raw), "BTC%2FUSDT%20%C3%A9%2Bx~_.-");
    EXPECT_EQ(net::form_decode(net::percent_encode(raw)), raw);
    EXPECT_EQ(net::form_decode("a+b%41%zz%4"), "a bA%zz%4");  // a "%" without two hex digits stays
}

TEST(Url, FormEncodingWritesSpacesAsPlusAndKeepsTheStar) {
    // Differs from `percent_encode` in three characters: a space becomes "+", "*" stays, and "~"
    // becomes %7E.
    EXPECT_EQ(net::form_encode("bitcoin etf*~/\xC3\xA9"), "bitcoin+etf*%7E%2F%C3%A9");
    EXPECT_EQ(net::form_decode(net::form_encode("a b+c")), "a b+c");
}

TEST(Url, JoiningPutsOneSlashBetweenBaseAndPath) {
    struct Case {
        const char* name;
        std::string_view base;
        std::string_view path;
        std::string_view joined;
    };
    const Case cases[] = {
        {"plain", "https://a.example", "/api/x", "https://a.example/api/x"},
        {"base ends with slashes", "https://a.example//", "/api/x", "https://a.example/api/x"},
        {"path without its slash", "https://a.example/", "api/x?q=1", "https://a.example/api/x?q=1"},
        {"base with a path", "http://127.0.0.1:9/v1/", "/models", "http://127.0.0.1:9/v1/models"},
    };
    for (const Case& c : cases) EXPECT_EQ(net::join_url(c.base, c.path), c.joined) << c.name;
    EXPECT_EQ(net::trim_trailing_slashes("https://a.example///"), "https://a.example");
    // Nothing but slashes trims to an empty string.
    EXPECT_EQ(net::trim_trailing_slashes("///"), "");
}

TEST(LoopbackServerLimits, EveryRequestHasOneDeadlineAndSurplusConnectionsWaitTheirTurn) {
    using orvane::testing::RawPeer;
    auto answer = [](const net::ServerRequest& r) {
        // "/big" answers with 32 MiB, meant to be more than the socket buffers take, so that
        // sending stalls when the peer does not read.
        return net::ServerResponse{.status = 200, .body = r.path == "/big" ? std::string(32 << 20, 'b') : "ok"};
    };
    auto server = net::LoopbackServer::start(answer, {.body_limit = 1024, .request_timeout = 150ms, .max_connections = 2});
    ASSERT_TRUE(server) << server.error();
    const std::uint16_t port = (*server)->port();
    struct Case {
        const char* name;
        std::string sent;
        bool answered;
    };
    // `answered` means a 200 came back. The small request asks for "Connection: close", so the
    // server ends that connection right after the answer.
    const Case cases[] = {
        {"silent", "", false},
        {"head never finished", "GET / HTTP/1.1\r\nHost: x\r\n", false},
        {"body past the limit", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 2048\r\n\r\n" + std::string(2048, 'b'), false},
        {"small request", "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(port);
        ASSERT_TRUE(peer.connected());
        peer.send(c.sent);
        const std::string got = peer.until_closed();
        EXPECT_EQ(got.starts_with("HTTP/1.1 200"), c.answered) << got.substr(0, 80);
        // An "<open>" in the text read marks a connection that had not been closed.
        EXPECT_EQ(got.find("<open>"), std::string::npos) << "closed by the server";
    }

    // A header line far more often than the deadline does not stretch it.
    RawPeer trickling(port);
    ASSERT_TRUE(trickling.send("GET / HTTP/1.1\r\n"));
    // A line each 30 ms comes about five times within the 150 ms deadline. A timer restarted by
    // every read would never run out, so this passes only if the deadline covers the whole
    // request.
    EXPECT_TRUE(trickling.trickle_until_closed("X-Slow: 1\r\n", 30ms, 5s)) << "closed at its deadline";

    // Two connections hold the cap: a third waits in the queue and is answered once they are cut.
    RawPeer first(port), second(port), third(port);
    // Sent at once, yet it can be served only after one of the two silent connections reaches its
    // deadline.
    third.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(third.until_closed().starts_with("HTTP/1.1 200"));
    // The first two sent nothing and are cut without a single byte in reply.
    EXPECT_EQ(first.until_closed(), "");
    EXPECT_EQ(second.until_closed(), "");

    // A peer that reads none of a large answer loses its place when the answer's time is up.
    auto single = net::LoopbackServer::start(answer, {.request_timeout = 150ms, .max_connections = 1});
    ASSERT_TRUE(single);
    RawPeer deaf((*single)->port());
    // Never reads, and holds the only place this server has. The next peer gets its answer only if
    // the time limit covers writing the answer too.
    deaf.send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
    RawPeer next((*single)->port());
    next.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(next.until_closed().starts_with("HTTP/1.1 200")) << "the deaf peer's place was freed";
}

}  // namespace
