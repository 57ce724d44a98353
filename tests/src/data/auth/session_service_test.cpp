/*
 * Exercises the life of a stored session against a simulated account service: password login,
 * restore at start, refresh, the check after a refused token, and logout. A session lives in two
 * places, the client's memory and the store, and nearly every test compares both after each step.
 * Restoring uses a stored token as it is or refreshes it first, depending on its expiry; a refresh
 * the service refuses clears the session, while a service that fails or cannot be reached leaves
 * it. The tables run several cases over the same sim and store, so each case first puts back the
 * tokens it needs. The final tests check the sign-in answer parser by itself.
 */
#include "tests/support/account_fixture.hpp"

#include "platform/log/capture.hpp"
#include "src/data/auth/session_service.hpp"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace orvane::data::testing {
namespace {

class SessionServiceTest : public AccountTest {
protected:
    // A fixed clock passed to restore_session, so that expiry cases land on exact seconds instead
    // of depending on when the test runs.
    static constexpr std::int64_t kNow = 1'700'000'000;
};

TEST_F(SessionServiceTest, PasswordSignInSurvivesARestartAndSignOutClearsIt) {
    auto api = client();
    // A refused login must leave no session behind; the successful one below starts from that
    // empty client.
    auto refused = login_with_password(api, "trader@example.com", "wrong");
    EXPECT_EQ(refused.error().to_string(), "Authentication failed: Invalid email or password");
    EXPECT_FALSE(api.session());

    auto signed_in = login_with_password(api, "trader@example.com", "secret-pw");
    ASSERT_TRUE(signed_in.has_value()) << signed_in.error().to_string();
    EXPECT_EQ(signed_in->user_id, "user-1");
    EXPECT_EQ(signed_in->name, "Sim Trader");
    EXPECT_EQ(api.session(), *signed_in);
    auto sent = sim.requests().back();
    EXPECT_EQ(sent.body, R"({"email":"trader@example.com","password":"secret-pw"})");
    EXPECT_EQ(sent.headers["Content-Type"], "application/json");
    EXPECT_EQ(sent.headers["Origin"], sim.base_url());
    // The login request goes out without an Authorization header, since there is no token yet.
    EXPECT_EQ(sent.headers.count("Authorization"), 0u);

    // A restart: a new client over the same store restores without a request while the token is fresh.
    auto restarted = client();
    // Counted before the restore, so the check afterwards shows that no refresh request was added.
    const int before = sim.count("POST", "/api/auth/refresh");
    auto restored = restore_session(restarted);
    EXPECT_EQ(restored, *signed_in);
    EXPECT_EQ(sim.count("POST", "/api/auth/refresh"), before);
    auto summary = restarted.fetch_account_summary();
    EXPECT_TRUE(summary.has_value()) << "the restored token is accepted";

    logout(restarted);
    EXPECT_EQ(sim.count("POST", "/api/auth/logout"), 1);
    EXPECT_FALSE(restarted.session());
    // The outer * unwraps the result of the load, and the optional inside is what has to be empty:
    // the store reads fine and holds nothing.
    EXPECT_FALSE(*store->load());
    EXPECT_FALSE(restore_session(restarted));

    // Signing out while the service is gone still signs out.
    ASSERT_TRUE(restarted.store_session(session()));
    // Stopped after a session has been put back, so this logout has something to clear and nobody
    // to tell.
    sim.stop();
    logout(restarted);
    EXPECT_FALSE(restarted.session());
    EXPECT_FALSE(*store->load());
}

TEST_F(SessionServiceTest, RestoreRefreshesWithinTheMargin) {
    sim.issue_tokens("user-1", "old-access", "old-refresh");
    struct Case {
        const char* name;
        std::optional<std::int64_t> expires_at;
        bool refreshed;
    };
    // The margin is 300 seconds and inclusive: with now at 1,700,000,000 an expiry of
    // 1,700,000,300 is refreshed and 1,700,000,301 is left alone. A session without an expiry
    // counts as due.
    const Case cases[] = {
        {"far ahead", kNow + 301, false},
        {"exactly the margin", kNow + 300, true},
        {"no expiry", std::nullopt, true},
        {"already past", kNow - 5, true},
    };
    for (const auto& c : cases) {
        // Issues the same pair again for each case, so that none depends on what an earlier
        // refresh did to the tokens.
        sim.issue_tokens("user-1", "old-access", "old-refresh");
        ASSERT_TRUE(store->save(session("old-access", "old-refresh", c.expires_at)));
        auto api = client();
        auto restored = restore_session(api, kNow);
        ASSERT_TRUE(restored) << c.name;
        // The saved token is "old-access" in each case, so a different one afterwards can only
        // come from a refresh.
        EXPECT_EQ(restored->access_token != "old-access", c.refreshed) << c.name;
        // A refreshed session has to be written back; otherwise the next start would load the
        // token pair from before the refresh.
        EXPECT_EQ(store->load().value(), *restored) << c.name;
        EXPECT_EQ(api.session(), *restored) << c.name;
    }
}

TEST_F(SessionServiceTest, RestoreAfterARefusedOrFailedRefresh) {
    // The service no longer knows the refresh token: 401 clears the session everywhere.
    ASSERT_TRUE(store->save(session("a", "unknown-refresh")));
    // The session given to the store has a refresh token that sim never issued, so the refresh
    // gets refused.
    auto api = client();
    platform::log::Capture log;
    EXPECT_FALSE(restore_session(api, kNow));
    EXPECT_TRUE(log.contains("session expired or invalid (Token expired), clearing session"));
    EXPECT_FALSE(api.session());
    EXPECT_FALSE(*store->load());

    // Unreachable or failing service: the stored session is kept, even when it has expired.
    const AuthSession expired = session("a", "r", kNow - 10);
    // 0 is not a real status here: it stands for a service that cannot be reached, in contrast to
    // one that answers 503.
    for (int status : {503, 0}) {
        ASSERT_TRUE(store->save(expired));
        auto client_now = client();
        if (status == 0) {
            client_now = client_at("http://127.0.0.1:1");
        } else {
            sim.fail_next("/api/auth/refresh", status, "busy");
        }
        // The expired session is returned as it was, not dropped, so a passing outage does not
        // sign the trader out.
        EXPECT_EQ(restore_session(client_now, kNow), expired) << status;
        EXPECT_EQ(store->load().value(), expired) << status;
    }

    // Storage that cannot be read: no session and memory left alone.
    keyring->set_unavailable(true);
    write_file(orvane_dir() / "session.json", "{broken");
    // With the keyring unavailable the session is read from the file, and that file is already
    // broken when this client is made.
    auto untouched = client();
    ASSERT_TRUE(untouched.store_session(session("mem")));  // memory only: the file is replaced below
    // store_session has just written a good file, so it is broken again right before the restore
    // that has to fail on it.
    write_file(orvane_dir() / "session.json", "{broken");
    platform::log::Capture errors;
    EXPECT_FALSE(restore_session(untouched, kNow));
    EXPECT_TRUE(errors.contains("CRITICAL: failed to load stored session: Session storage error: deserialize session file:"));
    // The restore returned nothing, yet the token in memory stays: an unreadable store is no proof
    // that the session ended.
    EXPECT_EQ(untouched.access_token(), "mem");
}

// A call was refused the session's access token: the session ends only when the service refuses the
// refresh token too; a service that cannot be asked keeps it.
TEST_F(SessionServiceTest, ARefusedTokenEndsTheSessionOnlyWhenItsRefreshIsRefusedToo) {
    // stored_after is checked for the client's memory and for the store alike, because the two
    // must agree after each outcome.
    struct Case {
        const char* name;
        std::function<void(tools::AccountSim&)> service;  // once the session's tokens are issued
        bool reachable;
        SessionCheck check;
        bool stored_after;
    };
    const Case cases[] = {
        {"service restarted with a fresh key", [](tools::AccountSim& s) { s.revoke_tokens(); }, true, SessionCheck::ended,
         false},
        {"access token ran out", [](tools::AccountSim& s) { s.revoke_access_tokens(); }, true, SessionCheck::renewed, true},
        {"refresh answers 503",
         [](tools::AccountSim& s) {
             // The 503 is what the check sees, although the tokens are revoked as well: without a
             // verdict on the refresh token the result is unknown and the session stays.
             s.revoke_tokens();
             s.fail_next("/api/auth/refresh", 503, "busy");
         },
         true, SessionCheck::unknown, true},
        {"service unreachable", [](tools::AccountSim&) {}, false, SessionCheck::unknown, true},
    };
    for (const auto& c : cases) {
        sim.issue_tokens("user-1", "secret-access", "secret-refresh");
        // Runs after the tokens are issued, because revoking works on tokens that exist, and
        // before the check that is to meet the changed service.
        c.service(sim);
        ASSERT_TRUE(store->save(session("secret-access", "secret-refresh", kNow + 3600)));
        auto api = c.reachable ? client() : client_at("http://127.0.0.1:1");
        platform::log::Capture log;
        EXPECT_EQ(check_refused_session(api), c.check) << c.name;
        EXPECT_EQ(api.session().has_value(), c.stored_after) << c.name;
        EXPECT_EQ(store->load().value().has_value(), c.stored_after) << c.name;
        if (c.check == SessionCheck::renewed) {
            EXPECT_NE(api.access_token(), "secret-access") << c.name;
        }
        // Both tokens start with "secret-", so this one search covers the access and the refresh
        // token.
        EXPECT_FALSE(log.contains("secret-")) << c.name << ": no token in the log";
    }

    // The gateway refreshed the stored session meanwhile: it is taken over, nothing is sent.
    ASSERT_TRUE(store->save(session("acc", "ref")));
    auto api = client();
    // The client was made while the store still held acc; the newer pair goes straight into the
    // store, past the client. The check has to notice the difference and take acc-2 instead of
    // sending the old refresh token.
    ASSERT_TRUE(store->save(session("acc-2", "ref-2")));
    const int refreshes = sim.count("POST", "/api/auth/refresh");
    EXPECT_EQ(check_refused_session(api), SessionCheck::renewed);
    EXPECT_EQ(api.access_token(), "acc-2");
    EXPECT_EQ(sim.count("POST", "/api/auth/refresh"), refreshes);

    // What counts as a refusal: a 401 or an expired refresh; a 403, a 5xx or a network failure not.
    EXPECT_TRUE(is_session_refusal(AppError::api(401, "Unauthorized")));
    EXPECT_TRUE(is_session_refusal(AppError::token_expired()));
    EXPECT_FALSE(is_session_refusal(AppError::api(503, "busy")));
    // A 403 on an ordinary call says nothing about the session. A 403 in answer to the refresh
    // itself is different: refresh_session turns it into token_expired, which does count as a
    // refusal.
    EXPECT_FALSE(is_session_refusal(AppError::api(403, "Forbidden")));
    EXPECT_FALSE(is_session_refusal(AppError::network("timed out")));
}

// The trader signs in again while the refused session's refresh is on its way: the refusal that
// comes back ends the old session only, and the new one stays in memory and in the store.
TEST_F(SessionServiceTest, ARefusalThatArrivesAfterANewSignInLeavesTheNewSession) {
    sim.issue_tokens("user-1", "secret-access", "secret-refresh");
    // Revokes the refresh token along with the access token, so the answer held back below will be
    // a refusal.
    sim.revoke_tokens();
    ASSERT_TRUE(store->save(session("secret-access", "secret-refresh", kNow + 3600)));
    auto api = client();
    const int refreshes = sim.count("POST", "/api/auth/refresh");
    // Holding the answers keeps the refresh in flight for as long as the test needs to store the
    // new session.
    sim.hold_answers(true);
    // Runs on its own thread because it blocks until the answer is released. The captured copy is
    // const unless the lambda is mutable.
    auto check = std::async(std::launch::async, [copy = api]() mutable { return check_refused_session(copy); });
    // Waits until sim has counted the refresh, at most 500 times 10 ms, about five seconds.
    // Storing the new session any earlier would test the takeover from the store and not a late
    // refusal.
    for (int i = 0; i < 500 && sim.count("POST", "/api/auth/refresh") == refreshes; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(sim.count("POST", "/api/auth/refresh"), refreshes + 1);
    // The decisive order: the new session is stored after the old refresh token was sent and
    // before its refusal is let through.
    ASSERT_TRUE(api.store_session(session("new-access", "new-refresh", kNow + 3600)));
    sim.hold_answers(false);

    // The result is renewed although the refresh was refused, because a session other than the
    // refused one is now in place.
    EXPECT_EQ(check.get(), SessionCheck::renewed);
    EXPECT_EQ(api.access_token(), "new-access");
    ASSERT_TRUE(store->load().value().has_value());
    EXPECT_EQ(store->load().value()->access_token, "new-access");
}

TEST_F(SessionServiceTest, RefreshAnswers) {
    auto api = client();
    // Without a session the call fails locally; the zero count shows that no request was sent.
    EXPECT_EQ(refresh_session(api).error(), AppError::auth("No session to refresh"));
    EXPECT_EQ(sim.count("POST", "/api/auth/refresh"), 0);

    // The values go by position: user id, email, access token, refresh token, expiry, name,
    // picture. The cases below change some and expect the rest to stay.
    const AuthSession before{"user-1", "trader@example.com", "a", "r", 42, "Old Name", "https://pic.example/old"};
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<AppError> error;
        // Empty means that the session was cleared. A case without an error needs a value here,
        // since the loop dereferences it for the comparison.
        std::optional<AuthSession> after;  // the session afterwards (memory and store)
    };
    // The expected result when the tokens, expiry and name come from the nested session object;
    // email and picture are not in that answer and stay as before.
    AuthSession nested = before;
    nested.access_token = "na";
    nested.refresh_token = "nr";
    nested.expires_at = 99;
    nested.name = "Meta Name";
    // Just the access token changes. The answer has no refresh token or expiry, so "r" and 42
    // stay, and its empty top-level name hides the nested "Meta" without replacing "Old Name".
    AuthSession kept_name = before;
    kept_name.access_token = "ta";
    // 401 and 403 both give token_expired but leave the session in place; clearing it then is up
    // to the caller, as restore_session does. An answer with "expired":true is the one case where
    // refresh_session clears it itself. A 502 page is replaced by a fixed text, while the 429 body
    // is passed on.
    const Case cases[] = {
        {"401", 401, R"({"success":false})", AppError::token_expired(), before},
        {"403", 403, "", AppError::token_expired(), before},
        {"502", 502, "<html>", AppError::api(502, "proxy unavailable"), before},
        {"429", 429, "slow down", AppError::api(429, "slow down"), before},
        {"expired answer", 200, R"({"success":false,"expired":true})", AppError::token_expired(), std::nullopt},
        {"refused", 200, R"({"success":false,"error":"revoked","message":"m"})", AppError::auth("revoked"), before},
        {"refused without text", 200, R"({"success":false})", AppError::auth("Token refresh failed"), before},
        {"no token", 200, R"({"success":true,"user_id":"x"})", AppError::auth("Missing access_token in refresh response"),
         before},
        {"nested tokens", 200,
         R"({"success":true,"session":{"access_token":"na","refresh_token":"nr","expires_at":99,"user":{"id":"user-1","user_metadata":{"full_name":"Meta Name"}}}})",
         std::nullopt, nested},
        {"empty name keeps the old one", 200,
         R"({"success":true,"access_token":"ta","name":"","session":{"user":{"user_metadata":{"name":"Meta"}}}})", std::nullopt,
         kept_name},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(api.store_session(before));
        // Despite its name, fail_next serves whatever status it is given; the 200 cases use it to
        // put an exact body in front of the client.
        sim.fail_next("/api/auth/refresh", c.status, c.body, "application/json");
        auto r = refresh_session(api);
        if (c.error) {
            ASSERT_FALSE(r.has_value()) << c.name;
            EXPECT_EQ(r.error(), *c.error) << c.name << ": " << r.error().to_string();
        } else {
            ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().to_string();
            EXPECT_EQ(*r, *c.after) << c.name;
        }
        EXPECT_EQ(api.session(), c.after) << c.name;
        EXPECT_EQ(*store->load(), c.after) << c.name;
    }
    // The request carries the refresh token and nothing else. It is "r" in the last case too,
    // because each round starts from before.
    EXPECT_EQ(sim.requests().back().body, R"({"refresh_token":"r"})");
}

TEST_F(SessionServiceTest, LoginAnswers) {
    auto api = client();
    // Built at run time, since the non-JSON error message quotes the full URL and the address of
    // sim is known only once it runs.
    const std::string login_url = sim.base_url() + "/api/auth/login";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string error;
    };
    // A required field found neither at the top nor in the nested object is reported by name, with
    // user_id ahead of the also missing email. A 503 is an error even though its body claims
    // success.
    const Case cases[] = {
        {"refused without text", 401, R"({"success":false})", "Authentication failed: Login failed"},
        {"nested only", 200, R"({"success":true,"session":{"access_token":"a","refresh_token":"r"}})",
         "Authentication failed: Missing user_id in login response"},
        {"no refresh token", 200, R"({"success":true,"user_id":"u","email":"e","access_token":"a"})",
         "Authentication failed: Missing refresh_token in login response"},
        {"server error", 503, R"({"success":true})", "API error (503): proxy unavailable"},
        {"html page", 404, "<!doctype html><h1>404</h1>",
         "API error (404): " + login_url +
             " returned a non-JSON response (HTTP 404). Check the API server URL in Settings → Network. Response: "
             "<!doctype html><h1>404</h1>"},
    };
    for (const auto& c : cases) {
        sim.fail_next("/api/auth/login", c.status, c.body);
        auto r = login_with_password(api, "trader@example.com", "secret-pw");
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().to_string(), c.error) << c.name;
        EXPECT_FALSE(api.session()) << c.name;
    }
    // Being present is what counts for the required fields, not having content: empty strings
    // pass, whereas a missing user_id was refused above. An empty name still ends up as no name.
    sim.fail_next("/api/auth/login", 200,
                  R"({"success":true,"user_id":"","email":"","access_token":"","refresh_token":"","name":""})");
    auto empty = login_with_password(api, "a", "b");
    ASSERT_TRUE(empty.has_value()) << "empty texts pass";
    EXPECT_FALSE(empty->name);

    // Tokens never go over plain http to a remote host.
    auto remote = client_at("http://192.0.2.1:9");
    auto insecure = login_with_password(remote, "trader@example.com", "secret-pw");
    ASSERT_FALSE(insecure.has_value());
    EXPECT_EQ(insecure.error().kind, AppError::Kind::Network);
}

}  // namespace
}  // namespace orvane::data::testing

namespace orvane::data::testing {
namespace {

// A field is taken from the top level when it is there and from the nested session object
// otherwise. The resolved_ functions hide the difference between the two answer shapes from login
// and refresh.
TEST(SignInAnswerFields, EitherShapeTopLevelFirst) {
    struct Case {
        const char* body;
        std::optional<std::string> name;
        std::optional<std::string> access_token;
    };
    // Presence decides, not usefulness. In the metadata, name goes before full_name even when it
    // is the number 7, which gives no name at all instead of "F"; an empty top-level name also
    // beats the nested "M". Metadata that is a string or an array is ignored without failing the
    // read.
    const Case cases[] = {
        {R"({"success":true,"session":{"access_token":"n","user":{"user_metadata":{"full_name":"F"}}}})", "F", "n"},
        {R"({"success":true,"access_token":"t","session":{"access_token":"n","user":{"user_metadata":{"name":7,"full_name":"F"}}}})",
         std::nullopt, "t"},
        {R"({"success":true,"name":"","session":{"user":{"user_metadata":{"name":"M"}}}})", "", std::nullopt},
        {R"({"success":true,"session":{"user":{"user_metadata":"name"}}})", std::nullopt, std::nullopt},
        {R"({"success":true,"session":{"user":{"user_metadata":["name"]}}})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto answer = AuthResponse::deserialize(c.body);
        ASSERT_TRUE(answer.has_value()) << c.body;
        EXPECT_EQ(answer->resolved_name(), c.name) << c.body;
        EXPECT_EQ(answer->resolved_access_token(), c.access_token) << c.body;
    }
    // Fields are resolved one by one, so a single answer can mix both shapes: id and email come
    // from the top, the picture from the metadata, and the refresh token, found in neither, stays
    // empty.
    auto both = AuthResponse::deserialize(
        R"({"success":true,"user_id":"top","email":"t@x","session":{"user":{"id":"nested","email":"n@x","user_metadata":{"avatar_url":"p"}}}})");
    EXPECT_EQ(both->resolved_user_id(), "top");
    EXPECT_EQ(both->resolved_email(), "t@x");
    EXPECT_EQ(both->resolved_avatar_url(), "p");
    EXPECT_FALSE(both->resolved_refresh_token());
}

}  // namespace
}  // namespace orvane::data::testing
