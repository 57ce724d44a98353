/*
 * Runs the alert calls over HTTP against a local double of the service and checks both sides: the
 * value or error returned, and the request the double recorded. SetUp gives the double and the
 * client the same token, but the client starts at an address with no service, so a test calls
 * point_at_sim before it sends anything. fail_next queues a canned answer for a path; otherwise
 * the double answers from its own stored alerts and logs. The last test runs the same calls as
 * jobs on a runtime.
 */
#include "tests/support/account_fixture.hpp"

#include "platform/runtime/runtime.hpp"
#include "src/data/alerts/alert_service.hpp"

namespace orvane::data::testing {
namespace {

// The job's value, or none when the job ended abnormally.
template <typename T>
std::optional<T> joined(platform::runtime::Runtime& runtime, platform::runtime::JoinHandle<T> handle) {
    // Two layers can fail: block_on itself, and the job behind the handle. Both become an empty
    // result. An error returned by the alert call is not one of them; it stays inside T.
    auto result = runtime.block_on(
        [&]() -> boost::asio::awaitable<tl::expected<T, platform::runtime::JoinError>> { co_return co_await handle.join(); });
    if (!result || !*result) return std::nullopt;
    return std::move(**result);
}

class AlertServiceTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        // The same "acc" goes to the double and to the client's session, so the Bearer header
        // carries a token the double has issued.
        sim.issue_tokens("user-1", "acc", "ref");
        api.set_session_in_memory(session("acc"));
    }

    static AlertRuleRequest rule(std::string symbol, double price) {
        return AlertRuleRequest::make("binance", std::move(symbol), "above", price);
    }

    ApiClient api = client_at("http://127.0.0.1:1");  // pointed at the double in the tests
    void point_at_sim() { api.set_base_url(sim.base_url()); }
};

TEST_F(AlertServiceTest, RulesAndLogsRoundTripThroughTheService) {
    point_at_sim();
    // The whole round trip runs twice, as the service may answer with bare records or inside an
    // envelope, and callers must see no difference. Each pass deletes what it made, so the counts
    // hold in the second one too.
    for (bool bare : {false, true}) {
        SCOPED_TRACE(bare ? "bare answers" : "enveloped answers");
        sim.alerts().set_bare_answers(bare);
        const std::string symbol = bare ? "ETH/USDT" : "BTC/USDT";

        auto created = create_alert(api, rule(symbol, 65000));
        ASSERT_TRUE(created) << created.error().to_string();
        EXPECT_EQ(created->symbol, symbol);
        EXPECT_EQ(created->originalCondition, "above");
        // The last recorded request belongs to the call just made; a further call in between would
        // make these checks look at the wrong one.
        const auto post = sim.requests().back();
        EXPECT_EQ(post.method, "POST");
        EXPECT_EQ(post.target, "/api/alerts");
        EXPECT_EQ(post.headers.at("Content-Type"), "application/json");
        EXPECT_EQ(post.headers.at("Authorization"), "Bearer acc");
        EXPECT_EQ(post.body, rule(symbol, 65000).body());

        // An update carries the complete rule, not just the changed fields, so the new price and
        // the pause travel together.
        AlertRuleRequest paused = rule(symbol, 66000);
        paused.enabled = false;
        auto updated = update_alert(api, created->id, paused);
        ASSERT_TRUE(updated) << updated.error().to_string();
        EXPECT_FALSE(updated->enabled);
        EXPECT_EQ(updated->price, 66000);
        EXPECT_EQ(sim.requests().back().method, "PATCH");
        EXPECT_EQ(sim.requests().back().target, "/api/alerts/" + created->id);

        auto listed = list_alerts(api);
        ASSERT_TRUE(listed) << listed.error().to_string();
        ASSERT_FALSE(listed->empty());
        EXPECT_EQ(listed->back(), *updated);

        // Fired twice to have two logs whose order can be told apart.
        const auto first = sim.alerts().fire("user-1", created->id);
        const auto second = sim.alerts().fire("user-1", created->id);
        auto logs = list_alert_logs(api);
        ASSERT_TRUE(logs) << logs.error().to_string();
        ASSERT_EQ(logs->size(), 2u);
        EXPECT_EQ((*logs)[0].id, second);  // newest first
        EXPECT_EQ((*logs)[1].alertId, created->id);

        EXPECT_TRUE(clear_alert_logs(api));
        EXPECT_EQ(sim.requests().back().method, "DELETE");
        // Looks into the double's own store, since a successful answer alone would not show that
        // the logs are gone.
        EXPECT_TRUE(sim.alerts().logs_of("user-1").empty());
        EXPECT_TRUE(delete_alert(api, created->id));
        EXPECT_EQ(sim.requests().back().target, "/api/alerts/" + created->id);
        EXPECT_TRUE(sim.alerts().alerts_of("user-1").empty());
    }
}

TEST_F(AlertServiceTest, AnswersBecomeDataOrErrors) {
    point_at_sim();
    // Two HTML pages that are treated differently: the first, with leading blanks and a lower-case
    // doctype, is replaced by "HTTP 404", while the upper-case one is passed on whole as the error
    // text.
    const std::string html = "\n\n  <!doctype html><html><body>Not here</body></html>";
    const std::string upper = "<!DOCTYPE html><html>Bad gateway</html>";
    struct Case {
        int status;
        std::string body;
        std::optional<std::size_t> alerts;  // a list of this size, else the error below
        std::string error;
    };
    // The body outranks the status: an envelope with success true gives its list even under 500,
    // and a bare list does so under 418. In the other direction, success false is an error even
    // under 200 with data present. For the text, error wins over message as soon as it is there,
    // even when empty, and with neither it is "Unknown API error".
    const Case cases[] = {
        {200, R"({"success":true,"data":[]})", 0, ""},
        {500, R"({"success":true,"data":[{"id":"a","exchange":"x","symbol":"s","price":1}]})", 1, ""},
        {418, R"([{"id":"a","exchange":"x","symbol":"s","price":1}])", 1, ""},
        {200, R"({"success":true})", std::nullopt, "API error (200): Response success=true but data is null"},
        {200, R"({"success":true,"data":null})", std::nullopt, "API error (200): Response success=true but data is null"},
        {400, R"({"success":false})", std::nullopt, "API error (400): Unknown API error"},
        {400, R"({"success":false,"message":"m"})", std::nullopt, "API error (400): m"},
        {400, R"({"success":false,"error":"e","message":"m"})", std::nullopt, "API error (400): e"},
        {400, R"({"success":false,"error":"","message":"m"})", std::nullopt, "API error (400): "},
        {200, R"({"success":false,"error":"e","data":[]})", std::nullopt, "API error (200): e"},
        {404, html, std::nullopt, "API error (404): HTTP 404"},
        {502, upper, std::nullopt, "API error (502): " + upper},
        {503, "busy", std::nullopt, "API error (503): busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Each canned answer is used up by the one list call that follows, so the rows do not
        // affect each other.
        sim.fail_next("/api/alerts", c.status, c.body, "application/json");
        auto listed = list_alerts(api);
        if (c.alerts) {
            ASSERT_TRUE(listed) << listed.error().to_string();
            EXPECT_EQ(listed->size(), *c.alerts);
        } else {
            ASSERT_FALSE(listed);
            EXPECT_EQ(listed.error().to_string(), c.error);
        }
    }

    sim.fail_next("/api/alerts/logs", 200, "ok");
    auto not_json = list_alert_logs(api);
    ASSERT_FALSE(not_json);
    // A 200 answer that is not JSON is a reading error, not an API error. The body ends the
    // message, and a length above 4, the size of ": ok", shows that a reason stands before it.
    EXPECT_TRUE(not_json.error().is(AppError::Kind::Deserialization));
    EXPECT_TRUE(not_json.error().message.ends_with(": ok")) << not_json.error().message;
    EXPECT_GT(not_json.error().message.size(), 4u);

    // One bad element fails the whole list.
    sim.fail_next("/api/alerts", 200,
                  R"([{"id":"a","exchange":"x","symbol":"s","price":1},{"id":"b","exchange":"x","symbol":"s"},)"
                  R"({"id":"c","exchange":"x","symbol":"s","price":3}])");
    auto partial = list_alerts(api);
    ASSERT_FALSE(partial);
    EXPECT_TRUE(partial.error().is(AppError::Kind::Deserialization));
    EXPECT_NE(partial.error().message.find("missing field `price`"), std::string::npos);
}

TEST_F(AlertServiceTest, DeleteAndClearLookOnlyAtTheStatus) {
    point_at_sim();
    const std::string id = sim.alerts().add_alert("user-1", Alert{.id = "a1", .exchange = "x", .symbol = "s", .price = 1});
    // The canned answer replaces the double's own handling, so the alert stays in its store and
    // the final delete still finds it.
    sim.fail_next("/api/alerts/a1", 200, "not json at all");
    EXPECT_TRUE(delete_alert(api, id));

    sim.fail_next("/api/alerts/a1", 404, "");
    auto missing = delete_alert(api, id);
    ASSERT_FALSE(missing);
    // The error holds the raw body, here an empty one. The same goes for the 500 below, where the
    // envelope is kept whole and not reduced to "e" as it is for a list.
    EXPECT_EQ(missing.error(), AppError::api(404, ""));

    sim.fail_next("/api/alerts/logs", 500, R"({"success":false,"error":"e"})");
    auto failed = clear_alert_logs(api);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), AppError::api(500, R"({"success":false,"error":"e"})"));

    EXPECT_TRUE(delete_alert(api, id));  // the double answers 204 without a body
    EXPECT_TRUE(sim.alerts().alerts_of("user-1").empty());
}

TEST_F(AlertServiceTest, IdsAreEncodedIntoOnePathSegment) {
    point_at_sim();
    // Put into the path as they are, these ids would change the request: a slash adds a segment,
    // "?" and "#" end the path, and ".." steps up one level.
    for (const std::string id : {"a/b?c#d", "..", "logs x"}) {
        SCOPED_TRACE(id);
        const auto removed = delete_alert(api, id);
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error().status, 404);
        // An id that begins with "logs" must not end up at the route that clears the logs.
        EXPECT_EQ(sim.count("DELETE", "/api/alerts/logs"), 0);
    }
    const auto seen = sim.requests();
    EXPECT_EQ(seen[0].target, "/api/alerts/a%2Fb%3Fc%23d");
    // Dots are escaped as well, though ordinary percent-encoding leaves them alone.
    EXPECT_EQ(seen[1].target, "/api/alerts/%2E%2E");
    EXPECT_EQ(seen[2].target, "/api/alerts/logs%20x");
}

TEST_F(AlertServiceTest, SignedOutAndUnreachableServices) {
    point_at_sim();
    // Without a session the request is still sent, just without an Authorization header, and the
    // 401 comes from the service.
    api.clear_session();
    auto refused = list_alerts(api);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().status, 401);
    EXPECT_EQ(sim.requests().back().headers.count("Authorization"), 0u);
    // A 401 answer and a local auth error give the user the same sentence; another status such as
    // 403 keeps its own text.
    EXPECT_EQ(alert_error_text(refused.error()), "Session expired. Sign in again.");
    EXPECT_EQ(alert_error_text(AppError::auth("Not logged in")), "Session expired. Sign in again.");
    EXPECT_EQ(alert_error_text(AppError::api(403, "no")), "API error (403): no");

    ApiClient nowhere = client_at("http://127.0.0.1:1");
    auto down = list_alerts(nowhere);
    ASSERT_FALSE(down);
    EXPECT_TRUE(down.error().is(AppError::Kind::Network));
    EXPECT_TRUE(alert_error_text(down.error()).starts_with("Network error: "));
}

TEST_F(AlertServiceTest, JobsRunTheirCallsOnTheBlockingPool) {
    point_at_sim();
    platform::runtime::Runtime runtime;
    // A generic lambda, because the jobs below return handles of different types.
    auto run = [&](auto handle) { return joined(runtime, std::move(handle)); };

    // The logs are still asked for when the rules request fails.
    sim.fail_next("/api/alerts", 401, R"({"success":false,"error":"Unauthorized"})");
    auto fetched = run(spawn_fetch_alerts(runtime, api));
    ASSERT_TRUE(fetched);
    // The rules and the logs come back as two separate results, so a failed one does not hide the
    // other.
    EXPECT_EQ(fetched->alerts.error(), AppError::api(401, "Unauthorized"));
    ASSERT_TRUE(fetched->logs);
    EXPECT_EQ(sim.count("GET", "/api/alerts/logs"), 1);

    // Without an id the save creates with POST; with one, as in the next save, it updates with
    // PATCH. The double check on the result asks first whether the job finished and then whether
    // the call succeeded.
    auto created = run(spawn_save_alert(runtime, rule("SOL/USDT", 150), std::nullopt, api));
    ASSERT_TRUE(created && *created);
    const std::string id = sim.alerts().alerts_of("user-1").at(0).id;
    EXPECT_EQ(sim.requests().back().method, "POST");

    auto saved = run(spawn_save_alert(runtime, rule("SOL/USDT", 160), id, api));
    ASSERT_TRUE(saved && *saved);
    EXPECT_EQ(sim.requests().back().method, "PATCH");
    EXPECT_EQ(sim.requests().back().target, "/api/alerts/" + id);

    AlertRuleRequest paused = rule("SOL/USDT", 160);
    paused.enabled = false;
    auto updated = run(spawn_update_alert(runtime, id, paused, api));
    ASSERT_TRUE(updated && *updated);
    EXPECT_FALSE((*updated)->enabled);

    // Puts one log in the store so that clearing has something to remove.
    sim.alerts().fire("user-1", id);
    auto cleared = run(spawn_clear_alert_logs(runtime, api));
    EXPECT_TRUE(cleared && *cleared);
    auto deleted = run(spawn_delete_alert(runtime, id, api));
    EXPECT_TRUE(deleted && *deleted);
    EXPECT_TRUE(sim.alerts().alerts_of("user-1").empty());
    EXPECT_TRUE(sim.alerts().logs_of("user-1").empty());

    // Built by hand, so the message can be checked without a job that really panics.
    const platform::runtime::JoinError panicked{platform::runtime::JoinError::Kind::panicked, "task panicked: boom"};
    EXPECT_EQ(alert_job_failure_text("Save", panicked), "Save failed: task panicked: boom");
}

}  // namespace
}  // namespace orvane::data::testing
