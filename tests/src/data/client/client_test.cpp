/*
 * Checks the account API client from request building to answer handling, partly on built requests
 * alone and partly against the simulated service in the fixture. Two pieces of state run through
 * the tests: the session, held in memory by a client and also in the store, and the base address,
 * which can be registered as an override outside the client. The order of steps therefore matters:
 * a session saved before or after a client is built gives different results, and an override stays
 * until it is reset. Answers become either JSON or an AppError whose kind and text are compared.
 */
#include "tests/support/account_fixture.hpp"

#include "platform/log/capture.hpp"
#include "platform/net/http_types.hpp"
#include "src/data/auth/session_service.hpp"

namespace orvane::data::testing {
namespace {

class ApiClientTest : public AccountTest {};

std::string header(const platform::net::HttpRequest& request, std::string_view name) {
    auto value = platform::net::find_header(request.headers, name);
    return value ? std::string(*value) : std::string("<none>");
}

TEST_F(ApiClientTest, RequestsCarryTheHeadersAndTheBestKnownToken) {
    // The whole run of trailing slashes goes, while the path /base stays part of the address.
    auto api = client_at("https://svc.example/base///");
    EXPECT_EQ(api.base_url(), "https://svc.example/base");
    auto request = api.get("/api/alerts?x=1");
    EXPECT_EQ(request.url, "https://svc.example/base/api/alerts?x=1") << "the path is appended, never merged";
    // The size check guards the indexing below, and being a lower bound it leaves room for further
    // headers. Position matters here, not just presence.
    ASSERT_GE(request.headers.size(), 3u);
    EXPECT_EQ(request.headers[0], (platform::net::HttpHeader{"Accept", "application/json"}));
    EXPECT_EQ(request.headers[1], (platform::net::HttpHeader{"Origin", "https://svc.example/base"}));
    EXPECT_EQ(request.headers[2], (platform::net::HttpHeader{"Referer", "https://svc.example/base/"}));
    EXPECT_EQ(header(request, "Authorization"), "<none>");

    // A session stored after the client was built: requests use it, memory does not take it.
    ASSERT_TRUE(store->save(session("stored-token")));
    // The token is looked up when the request is built, falling back to the store. access_token()
    // reports memory alone, so it is still empty afterwards.
    EXPECT_EQ(header(api.delete_("/x"), "Authorization"), "Bearer stored-token");
    EXPECT_FALSE(api.access_token());

    ASSERT_TRUE(api.store_session(session("memory-token")));
    EXPECT_EQ(header(api.patch("/x"), "Authorization"), "Bearer memory-token");
    ApiClient copy = api;
    // Clearing through the copy must empty both places: the in-memory session that api shares, and
    // the stored one.
    copy.clear_session();
    EXPECT_FALSE(api.session()) << "copies share one session";
    // load() wraps an optional session in a result. The dereference steps past the result, so the
    // check is that no session is stored.
    EXPECT_FALSE(*store->load());

    // A new client starts with the stored session in memory.
    ASSERT_TRUE(store->save(session("again")));
    EXPECT_EQ(client().access_token(), "again");
}

TEST_F(ApiClientTest, AddressChangesAndTheBuiltInOrigin) {
    auto api = client_at("https://old.example");
    // The capture has to exist before the rejected addresses are set, or their log lines would be
    // missed.
    platform::log::Capture log;
    // A wrong scheme, plain text and an empty string are each refused, and the previous address is
    // kept rather than cleared.
    for (const char* rejected : {"ftp://x.example", "no url", ""}) {
        api.set_base_url(rejected);
        EXPECT_EQ(api.base_url(), "https://old.example");
    }
    EXPECT_TRUE(log.contains("Ignoring invalid or legacy API origin ftp://x.example; keeping https://old.example"));
    ApiClient copy = api;
    // Spaces around the address and the trailing slash are trimmed. The change reaches the
    // original client and is registered as the override too.
    copy.set_base_url(" https://new.example/ ");
    EXPECT_EQ(api.base_url(), "https://new.example");
    EXPECT_EQ(api_base_override(), "https://new.example");

    reset_api_base_override_for_tests();
    EXPECT_EQ(ApiClient::from_environment({.store = store}).base_url(), "") << "a guest without a service";
    auto bare = ApiClient::from_environment({.store = store});
    // Sending with an empty base address comes back as a Network error value.
    auto failed = bare.send(bare.get("/api/settings"));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, AppError::Kind::Network);

    // The stored session is what changes the outcome: the same call gave an empty address for a
    // guest and now gives the built-in origin.
    ASSERT_TRUE(store->save(session()));
    EXPECT_EQ(ApiClient::from_environment({.store = store}).base_url(), kDefaultServiceOrigin);
    EXPECT_FALSE(api_base_override()) << "the built-in origin is not a configured one";
    // An address in the guest settings wins over the built-in origin even with a session stored.
    // Unlike that origin, it is registered as the override.
    write_file(orvane_dir() / "guest_settings.json", R"({"serverUrl":"https://guest.example/"})");
    EXPECT_EQ(ApiClient::from_environment({.store = store}).base_url(), "https://guest.example");
    EXPECT_EQ(api_base_override(), "https://guest.example");

    auto unusable = client_at("");
    platform::log::Capture auth_log;
    // The fallback is written into the client itself, which is why base_url() is read again
    // afterwards.
    auth_base_url(unusable);
    EXPECT_EQ(unusable.base_url(), kDefaultServiceOrigin);
    EXPECT_TRUE(auth_log.contains("No usable API endpoint configured for authentication; using https://api.vandrel.app"));
    auto fine = client_at("https://fine.example");
    // Starts after the client is built, so the empty record list speaks for auth_base_url alone.
    platform::log::Capture quiet;
    auth_base_url(fine);
    EXPECT_EQ(fine.base_url(), "https://fine.example");
    EXPECT_TRUE(quiet.records().empty());
}

TEST_F(ApiClientTest, StoringWhenNothingCanPersistKeepsTheSessionInMemory) {
    // With no folder given and keyring writes failing, neither way of persisting is left.
    auto homeless = std::make_shared<SessionStore>(SessionStore::Options{std::nullopt, keyring});
    auto api = ApiClient::create(sim.base_url(), {.store = homeless});
    keyring->set_write_fails(true);
    auto stored = api.store_session(session());
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().kind, AppError::Kind::Storage);
    EXPECT_TRUE(stored.error().message.starts_with("both keyring and file storage failed."));
    // The error reports only the failed persistence. The session is in memory all the same, so the
    // client stays signed in.
    EXPECT_EQ(api.session(), session());
}

TEST(SignInAnswer, NonJsonAnswers) {
    const std::string url = "https://svc.example/api/auth/login";
    // With an empty body the message ends after the advice, without a "Response:" part.
    auto empty = parse_auth_response("", 500, url);
    EXPECT_EQ(empty.error(), AppError::api(500, url + " returned a non-JSON response (HTTP 500). Check the API server URL "
                                                      "in Settings → Network."));
    auto page = parse_auth_response("  <html>oops</html>", 200, url);
    EXPECT_EQ(page.error().message, url +
                                        " returned a non-JSON response (HTTP 200). Check the API server URL in "
                                        "Settings → Network. Response: <html>oops</html>");
    // The excerpt holds 150 x, 3 two-byte characters and 7 y: 160 characters in 163 bytes. A cut
    // by bytes would keep only 4 y.
    const std::string long_body(150, 'x');
    auto cut = parse_auth_response(long_body + "\xc3\xa9\xc3\xa9\xc3\xa9" + std::string(200, 'y'), 404, url);
    EXPECT_TRUE(cut.error().message.ends_with("Response: " + long_body + "\xc3\xa9\xc3\xa9\xc3\xa9" + std::string(7, 'y')))
        << "160 characters, not bytes";
    // Under status 200 an unreadable body is a Deserialization error, whereas the 500 above gave
    // an API error carrying the status.
    auto text = parse_auth_response("ok", 200, url);
    EXPECT_EQ(text.error().kind, AppError::Kind::Deserialization);
    // Parsing succeeds for readable JSON even when the status is 401 and success is false, so the
    // caller must inspect the content.
    EXPECT_TRUE(parse_auth_response(R"({"success":false,"error":"nope"})", 401, url).has_value());
}

TEST_F(ApiClientTest, AccountSummary) {
    auto api = client();
    ASSERT_TRUE(api.store_session(session("access-user-1-0")));
    // The simulated service is given the same access token that the client has just stored.
    sim.issue_tokens("user-1", "access-user-1-0", "refresh-user-1-0");
    auto summary = api.fetch_account_summary();
    ASSERT_TRUE(summary.has_value()) << summary.error().to_string();
    EXPECT_EQ(*summary->find("user")->find("name"), platform::json::Value("Sim Trader"));
    EXPECT_EQ(sim.requests().back().headers["Authorization"], "Bearer access-user-1-0");

    // Success and failure are both reduced to one string, so a single comparison covers either
    // outcome.
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string expected;  // the summary's JSON text, or the error's display text
    };
    const std::string base = sim.base_url();
    // 300 two-byte characters make 600 bytes. The expected excerpt keeps 480 of them, which is 240
    // whole characters.
    std::string two_byte;
    for (int i = 0; i < 300; ++i) two_byte += "\xc3\xa9";
    // Readable 200 answers come back whole, whatever their JSON type. On failure a string "error"
    // is shown alone, even when empty, while an object there shows the entire body, and HTML is
    // replaced by a sentence about the endpoint. The cut-off body is 8 characters long, hence
    // column 8. A 404 while signed in gives a minimal user instead of an error.
    const Case cases[] = {
        {"null", 200, " null ", "null"},
        {"array", 200, "[1,2]", "[1,2]"},
        {"envelope kept whole", 200, R"({"success":true,"data":{}})", R"({"success":true,"data":{}})"},
        {"cut off", 200, R"({"user":)", "Deserialization error: EOF while parsing a value at line 1 column 8"},
        {"empty 204", 204, "", "Deserialization error: EOF while parsing a value at line 1 column 0"},
        {"error text", 500, R"({"error":"db down"})",
         "Authentication failed: Account summary request failed (500 Internal Server Error): db down"},
        {"empty error", 500, R"({"error":""})",
         "Authentication failed: Account summary request failed (500 Internal Server Error): "},
        {"html", 503, "  <html><body>busy</body></html>",
         "Authentication failed: Account summary request failed (503 Service Unavailable): Endpoint " + base +
             "/api/account-summary not supported on server (503 Service Unavailable)"},
        {"error object", 400, R"({"error":{"code":1}})",
         R"(Authentication failed: Account summary request failed (400 Bad Request): {"error":{"code":1}})"},
        {"long text", 400, two_byte,
         "Authentication failed: Account summary request failed (400 Bad Request): " + two_byte.substr(0, 480)},
        {"unknown status", 599, "x", "Authentication failed: Account summary request failed (599 <unknown status code>): x"},
        {"404 while signed in", 404, "<!doctype html>", R"({"user":{"id":"user-1","email":"trader@example.com"}})"},
    };
    for (const auto& c : cases) {
        // Sets the answer for the next request only, so it must directly precede the fetch it is
        // meant for.
        sim.fail_next("/api/account-summary", c.status, c.body);
        auto r = api.fetch_account_summary();
        const std::string got = r ? platform::json::to_text(*r) : r.error().to_string();
        EXPECT_EQ(got, c.expected) << c.name;
    }

    // A refused token reads as any failure does, but is told apart as one.
    sim.fail_next("/api/account-summary", 401, R"({"error":"Unauthorized"})");
    auto refused = api.fetch_account_summary();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "Authentication failed: Account summary request failed (401 Unauthorized): Unauthorized");
    EXPECT_TRUE(is_session_refusal(refused.error()));
    sim.fail_next("/api/account-summary", 500, R"({"error":"db down"})");
    EXPECT_FALSE(is_session_refusal(api.fetch_account_summary().error()));

    // Signing out first is essential: with a session the 404 would produce the minimal user seen
    // in the table, not an error.
    api.clear_session();
    sim.set_account_summary_missing(true);
    auto guest = api.fetch_account_summary();
    ASSERT_FALSE(guest.has_value());
    // message lacks the "Authentication failed: " prefix, which to_string() adds in the checks
    // above.
    EXPECT_EQ(guest.error().message, "Account summary request failed (404 Not Found): Endpoint " + base +
                                         "/api/account-summary not supported on server (404 Not Found)");
}

TEST_F(ApiClientTest, SignUpPageOpensInTheBrowser) {
    auto api = client_at("https://svc.example");
    std::string opened;
    // The opener is passed in, so the test records the address without starting a browser.
    ASSERT_TRUE(open_signup_page(api, [&](std::string_view url) -> tl::expected<void, std::string> {
        opened = url;
        return {};
    }));
    EXPECT_EQ(opened, "https://svc.example/signup");
    // The opener's own text is kept at the end of the wrapped error.
    auto failed = open_signup_page(
        api, [](std::string_view) -> tl::expected<void, std::string> { return tl::unexpected(std::string("no browser")); });
    EXPECT_EQ(failed.error().to_string(), "Authentication failed: Failed to open browser: no browser");
}

}  // namespace
}  // namespace orvane::data::testing
