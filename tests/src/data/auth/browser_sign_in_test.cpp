/*
 * Drives the browser sign-in from start to end with a test double in the browser's place.
 * sign_in_with_browser opens a local HTTP port, hands a URL with that port and a random-looking
 * state to the opener, and waits for a callback request bearing the same state. The openers here
 * parse that URL and call the port themselves, so the requests run while sign_in_with_browser is
 * still on the stack and the server has to be answering by then. After each outcome, be it
 * success, cancel, timeout or a failed opener, the tests check that the port no longer answers.
 * The last test covers the HTML page shown in the browser and its helper functions.
 */
#include "tests/support/account_fixture.hpp"
#include "tests/support/raw_peer.hpp"

#include "platform/log/capture.hpp"
#include "platform/net/http_transport.hpp"
#include "platform/net/url.hpp"
#include "src/data/auth/browser_sign_in.hpp"
#include "src/data/auth/callback_page.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

namespace orvane::data::testing {
namespace {

// The parts of the opened URL that an opener needs to play the browser: where it leads, which
// local port to call back and which state to present.
struct SignInUrl {
    std::string origin_and_path;
    std::string port;
    std::string state;
};

SignInUrl split(std::string_view url) {
    SignInUrl parts;
    const auto q = url.find('?');
    parts.origin_and_path = std::string(url.substr(0, q));
    std::string_view query = url.substr(q + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The last pair has no '&' after it, so the rest becomes empty and ends the loop.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == "port") parts.port = pair.substr(eq + 1);
        if (pair.substr(0, eq) == "state") parts.state = pair.substr(eq + 1);
    }
    return parts;
}

class BrowserSignInTest : public AccountTest {
protected:
    // Plays the browser: answers of the local server to the requests `visit` makes.
    platform::net::HttpTransport browser;
    tl::expected<platform::net::HttpResponse, platform::net::HttpError> visit(const std::string& port, const std::string& target,
                                                                              const std::string& method = "GET") {
        return browser.send_blocking({.method = method, .url = fmt::format("http://127.0.0.1:{}{}", port, target)});
    }
    // An empty state leaves the parameter out altogether, which is how the tests send a callback
    // with no state. A caller's rest replaces all the default fields, so a test can drop or change
    // a token.
    static std::string callback(const std::string& state,
                                const std::string& rest = "access_token=a&refresh_token=r&user_id=u&email=e") {
        return "/callback?" + rest + (state.empty() ? "" : "&state=" + state);
    }
    // Wraps a test's action so that it gets the parsed URL. The actions capture locals of the test
    // by reference, so the options must not outlive them. The five seconds bound a test whose
    // callback never arrives.
    BrowserSignInOptions options(std::function<tl::expected<void, std::string>(const SignInUrl&)> act) {
        BrowserSignInOptions o;
        o.opener = [act = std::move(act)](std::string_view url) { return act(split(url)); };
        o.timeout = std::chrono::seconds(5);
        return o;
    }
    // Any HTTP answer, even a 403 for the missing state, means the port is still open; only a
    // failed request counts as closed.
    bool port_is_closed(const std::string& port) { return !visit(port, "/callback").has_value(); }
};

// The opener does no more than request the sign-in page. The service double then calls the local
// port itself, which is why the page served there is read back from sim and not from the browser.
TEST_F(BrowserSignInTest, TheServiceDoubleCompletesTheSignIn) {
    sim.set_browser_user("trader@example.com");
    auto api = client();
    std::string seen_port;
    BrowserSignInOptions o;
    o.timeout = std::chrono::seconds(5);
    // The return type is written out because one path returns tl::unexpected and the other {},
    // from which no common type can be deduced.
    o.opener = [&](std::string_view url) -> tl::expected<void, std::string> {
        const SignInUrl parts = split(url);
        seen_port = parts.port;
        EXPECT_EQ(parts.origin_and_path, sim.base_url() + "/auth/native");
        EXPECT_EQ(parts.state.size(), 32u);
        auto page = browser.send_blocking({.url = std::string(url)});
        if (!page) return tl::unexpected(page.error().message);
        return {};
    };
    auto session = sign_in_with_browser(api, std::make_shared<std::atomic<bool>>(false), o);
    ASSERT_TRUE(session.has_value()) << session.error().to_string();
    EXPECT_EQ(session->user_id, "user-1");
    EXPECT_EQ(session->name, "Sim Trader");
    EXPECT_TRUE(session->expires_at);
    // The session has to be the same in three places: the returned value, the client's memory and
    // the store that a later start reads.
    EXPECT_EQ(api.session(), *session);
    EXPECT_EQ(store->load().value(), *session);
    auto reply = sim.last_callback_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_NE(reply->body.find("You&#39;re signed in"), std::string::npos);
    EXPECT_NE(reply->body.find("trader@example.com<span>Signed in with Google</span>"), std::string::npos);
    EXPECT_TRUE(port_is_closed(seen_port)) << "nothing listens once the sign-in is over";
    EXPECT_TRUE(api.fetch_account_summary().has_value()) << "the handed-back token is the service's";
}

TEST_F(BrowserSignInTest, OnlyTheStartedSignInsStateIsAcceptedAndOnlyOnce) {
    auto api = client_at("https://svc.example");
    // One entry per request in sending order, with 0 for a request that got no answer, so the
    // indexes below stay aligned even when the port has closed.
    std::vector<int> statuses;
    std::string port;
    auto o = options([&](const SignInUrl& url) -> tl::expected<void, std::string> {
        port = url.port;
        // The braced list must hold a single type for the loop to deduce it, hence the explicit
        // std::string around the two plain paths. The order matters: the refused requests come
        // first, to show that they do not end the sign-in or use up the state.
        for (const std::string& target :
             {callback(""), callback("0123456789abcdef0123456789abcdef"), std::string("/favicon.ico"), std::string("/callback/"),
              callback(url.state, "access_token=first&refresh_token=r&user_id=u&email=e"),
              callback(url.state, "access_token=second&refresh_token=r&user_id=u&email=e")}) {
            auto answer = visit(url.port, target);
            statuses.push_back(answer ? answer->status : 0);
        }
        auto options_answer = visit(url.port, "/anything", "OPTIONS");
        statuses.push_back(options_answer ? options_answer->status : 0);
        return {};
    });
    // Capturing has to start before the sign-in, or the callback's log record would be missed.
    platform::log::Capture log;
    auto session = sign_in_with_browser(api, nullptr, o);
    ASSERT_TRUE(session.has_value()) << session.error().to_string();
    EXPECT_EQ(session->access_token, "first");
    EXPECT_EQ(api.access_token(), "first");
    // Missing state, wrong state, two other paths, the callback, a second callback, a preflight
    // after the end (the port is closed by then, or the answer is a refusal).
    ASSERT_EQ(statuses.size(), 7u);
    EXPECT_EQ(statuses[0], 403);
    EXPECT_EQ(statuses[1], 403);
    EXPECT_EQ(statuses[2], 404);
    EXPECT_EQ(statuses[3], 404);
    EXPECT_EQ(statuses[4], 200);
    // Either a refusal or no answer at all is accepted, since the server may already be shutting
    // down; the session must hold the first token in both cases.
    EXPECT_NE(statuses[5], 200) << "a second callback is refused";
    EXPECT_TRUE(log.contains("OAuth callback received - name: None, avatar_url: None"));
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.message.find("first"), std::string::npos) << "tokens are never logged: " << record.message;
    }
    EXPECT_TRUE(port_is_closed(port));
}

// The first half sends a preflight, a POST and then a callback without refresh_token within one
// sign-in. The first two leave it waiting; the third carries the right state and so ends it, as a
// failure.
TEST_F(BrowserSignInTest, CallbackAnswersAndFields) {
    auto api = client_at("https://svc.example");
    platform::net::HttpResponse preflight, missing_page;
    auto o = options([&](const SignInUrl& url) -> tl::expected<void, std::string> {
        if (auto a = visit(url.port, "/x", "OPTIONS")) preflight = *a;
        if (auto post = visit(url.port, "/callback", "POST")) {
            EXPECT_EQ(post->status, 404);
        }
        if (auto a = visit(url.port, callback(url.state, "access_token=a&user_id=u&email=e"))) missing_page = *a;
        return {};
    });
    auto missing = sign_in_with_browser(api, nullptr, o);
    EXPECT_EQ(missing.error().to_string(), "Authentication failed: Missing required OAuth parameters");
    EXPECT_FALSE(api.session());
    EXPECT_EQ(preflight.status, 204);
    EXPECT_TRUE(preflight.body.empty());
    // The allowed origin is the address the client was set up with, not a wildcard.
    EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), "https://svc.example");
    EXPECT_EQ(preflight.header("Access-Control-Allow-Methods"), "GET, OPTIONS");
    EXPECT_FALSE(preflight.header("Access-Control-Allow-Private-Network"));
    // The browser gets a 200 even though the sign-in failed; the failure is told in the text of
    // the page.
    EXPECT_EQ(missing_page.status, 200);
    EXPECT_EQ(missing_page.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(missing_page.body.find("Authentication failed: Missing required OAuth parameters"), std::string::npos);

    struct Case {
        const char* query;
        std::optional<std::int64_t> expires_at;
        std::optional<std::string> name;
        std::string email;
    };
    // Values are form-decoded before they are read: %2B becomes '+', so "+17" gives 17, while a
    // bare '+' becomes a space and gives no number. One leading sign is allowed, two signs or a
    // leading space are not, and twenty nines exceed a 64-bit integer. A bad expires_at is dropped
    // without failing the sign-in. An empty name counts as none, an empty email stays an empty
    // text, and of two emails the last is taken.
    const Case cases[] = {
        {"expires_at=%2B17&name=", 17, std::nullopt, "e"},
        {"expires_at=-5&name=A+B", -5, "A B", "e"},
        {"expires_at=1.5", std::nullopt, std::nullopt, "e"},
        {"expires_at=+", std::nullopt, std::nullopt, "e"},
        {"expires_at=%2B-5", std::nullopt, std::nullopt, "e"},
        {"expires_at=-%2B5", std::nullopt, std::nullopt, "e"},
        {"expires_at=%2017", std::nullopt, std::nullopt, "e"},
        {"expires_at=99999999999999999999", std::nullopt, std::nullopt, "e"},
        {"email=first&email=a%40b.c", std::nullopt, std::nullopt, "a@b.c"},
        {"email=", std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        std::string page;
        auto with = options([&](const SignInUrl& url) -> tl::expected<void, std::string> {
            // Adds a default email unless the case brings its own; otherwise the email cases would
            // send one more value than they list.
            const std::string target = fmt::format(
                "/callback?access_token=a&refresh_token=r&user_id=u&{}{}&state={}",
                std::string_view(c.query).find("email=") == std::string_view::npos ? "email=e&" : "", c.query, url.state);
            if (auto a = visit(url.port, target)) page = a->body;
            return {};
        });
        auto r = sign_in_with_browser(api, nullptr, with);
        ASSERT_TRUE(r.has_value()) << c.query;
        EXPECT_EQ(r->expires_at, c.expires_at) << c.query;
        EXPECT_EQ(r->name, c.name) << c.query;
        EXPECT_EQ(r->email, c.email) << c.query;
        // The email element is on the page exactly when there is an email to show.
        EXPECT_EQ(page.find("class=\"email\"") != std::string::npos, !c.email.empty()) << c.query;
    }
}

TEST_F(BrowserSignInTest, CancelTimeOutAndSetUpFailures) {
    auto api = client_at("https://svc.example");
    std::string port;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // This opener reports success but never calls back, so the wait can end only by the cancel
    // flag or the timeout.
    auto o = options([&](const SignInUrl& url) -> tl::expected<void, std::string> {
        port = url.port;
        return {};
    });
    std::thread canceller([cancel] {
        // 300 ms lies well below the five-second timeout, so the expected error can come only from
        // the flag.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel->store(true);
    });
    auto cancelled = sign_in_with_browser(api, cancel, o);
    // A std::thread destroyed while still joinable ends the whole program, so the join comes
    // before anything else.
    canceller.join();
    EXPECT_EQ(cancelled.error(), AppError::auth("Sign in cancelled"));
    EXPECT_TRUE(port_is_closed(port));

    // Same silent opener with no cancel flag: a null flag is allowed, and the timeout alone ends
    // the wait.
    o.timeout = std::chrono::milliseconds(600);
    auto timed_out = sign_in_with_browser(api, nullptr, o);
    EXPECT_EQ(timed_out.error(), AppError::auth("Timed out waiting for sign in"));
    EXPECT_TRUE(port_is_closed(port));

    // The URL already has a port when the opener runs, so the server is listening by then and has
    // to be taken down again when the opener fails.
    o.opener = [&](std::string_view url) -> tl::expected<void, std::string> {
        port = split(url).port;
        return tl::unexpected(std::string("no browser"));
    };
    EXPECT_EQ(sign_in_with_browser(api, nullptr, o).error(), AppError::auth("Failed to open browser: no browser"));
    EXPECT_TRUE(port_is_closed(port));

    // An address the client refuses is replaced by the built-in origin before anything listens.
    auto refused = client_at("ftp://x");
    std::string opened;
    // Failing at once with "stop" ends the sign-in after the URL has been recorded, so no callback
    // or timeout is needed.
    o.opener = [&](std::string_view url) -> tl::expected<void, std::string> {
        opened = url;
        return tl::unexpected(std::string("stop"));
    };
    platform::log::Capture log;
    (void)sign_in_with_browser(refused, nullptr, o);
    EXPECT_TRUE(opened.starts_with("https://api.vandrel.app/auth/native?port=")) << opened;
    EXPECT_TRUE(log.contains("No usable API endpoint configured for authentication; using https://api.vandrel.app"));
}

TEST_F(BrowserSignInTest, SlowLocalClientsDoNotKeepTheCallbackFromItsAnswer) {
    auto api = client_at("https://svc.example");
    // Ints, not bools: std::vector<bool> packs its elements into shared words, so the eight
    // threads writing neighbouring entries would race.
    std::vector<int> slow_closed;
    std::optional<int> callback_status;
    auto o = options([&](const SignInUrl& url) -> tl::expected<void, std::string> {
        const auto port = static_cast<std::uint16_t>(std::stoi(url.port));
        // Eight clients take every place the server serves at once, before the browser calls,
        // and each sends a header line far more often than the deadline of its request.
        std::vector<std::unique_ptr<orvane::testing::RawPeer>> slow;
        for (int i = 0; i < 8; ++i) {
            slow.push_back(std::make_unique<orvane::testing::RawPeer>(port));
            slow.back()->send("GET /favicon.ico HTTP/1.1\r\n");
        }
        std::vector<std::thread> trickles;
        // Sized before the first thread starts, because growing it later would move the elements
        // under the running writers.
        slow_closed.assign(slow.size(), 0);
        for (std::size_t i = 0; i < slow.size(); ++i) {
            // The index is captured by value; by reference, a thread could read it after the loop
            // had moved on.
            trickles.emplace_back([&, i] {
                slow_closed[i] =
                    slow[i]->trickle_until_closed("X-Slow: 1\r\n", std::chrono::milliseconds(40), std::chrono::seconds(20));
            });
        }
        // Sent while all eight peers are connected and trickling, so an answer shows that the
        // server gets its places back.
        auto answer = visit(url.port, callback(url.state));
        if (answer) callback_status = answer->status;
        // The threads use slow and its peers by reference, so they have to finish before this
        // opener returns and destroys them.
        for (auto& t : trickles) t.join();
        return {};
    });
    // A line goes out every 40 ms, so an idle limit of 300 ms would never trip. The peers are cut
    // only if the limit runs over the whole request, about seven lines in.
    o.request_timeout = std::chrono::milliseconds(300);
    auto session = sign_in_with_browser(api, nullptr, o);
    ASSERT_TRUE(session.has_value()) << session.error().to_string();
    EXPECT_EQ(callback_status, 200);
    EXPECT_EQ(std::count(slow_closed.begin(), slow_closed.end(), 1), 8) << "each slow client was cut at its deadline";
}

TEST(CallbackPage, TextsAndEscaping) {
    // With spaces and trailing slashes stripped nothing is left, so the built-in origin is used;
    // the next check shows the same trimming on a real address.
    EXPECT_EQ(auth_web_origin("  ///  "), "https://vandrel.app");
    EXPECT_EQ(auth_web_origin(" https://svc.example/// "), "https://svc.example");
    // Each character is escaped once: the '&' of an entity just written must not be turned into
    // &amp; again.
    EXPECT_EQ(html_escape(R"(<a href="x">'&'</a>)"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    // A port is kept when it is not the scheme's default and dropped when it is, as with 443 for
    // https. The path goes in both cases.
    EXPECT_EQ(origin_of("http://127.0.0.1:8080/base"), "http://127.0.0.1:8080");
    EXPECT_EQ(origin_of("https://svc.example:443/x"), "https://svc.example");

    const std::string ok = render_callback_page("https://svc.example", CallbackOutcome::success, "<b>&me</b>", "");
    // The email comes from the callback request and lands in HTML, so markup in it must show as
    // text.
    EXPECT_NE(ok.find("&lt;b&gt;&amp;me&lt;/b&gt;<span>Signed in with Google</span>"), std::string::npos);
    EXPECT_EQ(ok.find("<b>&me"), std::string::npos);
    EXPECT_NE(ok.find("Open svc.example</a>"), std::string::npos);
    EXPECT_NE(ok.find("HANDOFF COMPLETE"), std::string::npos);
    EXPECT_NE(ok.find("#03995222"), std::string::npos) << "the accent takes its alpha digits";
    EXPECT_EQ(ok.find("__"), std::string::npos) << "every placeholder is filled";

    const std::string failed = render_callback_page("not a url", CallbackOutcome::failure, "x@y", "it <broke>");
    EXPECT_NE(failed.find("it &lt;broke&gt;"), std::string::npos);
    EXPECT_NE(failed.find("Open vandrel.app"), std::string::npos) << "the maker's domain when the origin has no host";
    // An email is passed in but must not appear on the failure page.
    EXPECT_EQ(failed.find("x@y"), std::string::npos);
    EXPECT_NE(failed.find("ACTION NEEDED"), std::string::npos);
}

}  // namespace
}  // namespace orvane::data::testing
