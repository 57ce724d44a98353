/*
 * Checks how a user's settings record is parsed, fetched, saved and applied to a running terminal.
 * The fixture logs a user in at a simulated service, and the tests script that service's answers
 * or inspect the requests it received. Parsing is tested on literal JSON, because its messages
 * resurface as deserialization errors in the fetch results. Applying takes a fetch result plus the
 * previous server address and drives a recording target, so the order of the calls can be compared
 * as a list.
 */
#include "tests/support/account_fixture.hpp"

#include "platform/log/capture.hpp"
#include "platform/runtime/runtime.hpp"
#include "src/data/settings/settings_files.hpp"
#include "src/data/settings/settings_sync.hpp"

namespace orvane::data::testing {
namespace {

// Pins the error text together with its position. The column is where the reader stood when it
// noticed the problem: in {"user_id":"u"} the missing field shows only at the closing brace,
// column 15, while a repeated key is reported at its own opening quote, column 16. A record may
// also be an array in the order id, user_id, settings; there the id may be null, and in an object
// it may be absent.
TEST(UserSettingsReading, ErrorsOfTheParts) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: reads
    };
    const Case cases[] = {
        {R"({"user_id":"u","settings":{},"created_at":"2024"})", nullptr},
        {R"(["i","u",{}])", nullptr},
        {R"([null,"u",{}])", nullptr},
        {R"(["i","u"])", "invalid length 2, expected struct UserSettings with 3 elements at line 1 column 9"},
        {R"({"user_id":5,"settings":{}})", "invalid type: integer `5`, expected a string at line 1 column 12"},
        {R"({"user_id":"u"})", "missing field `settings` at line 1 column 15"},
        {R"({"settings":{}})", "missing field `user_id` at line 1 column 15"},
        {R"({"user_id":"u","settings":[]})", "invalid type: sequence, expected struct SettingsData at line 1 column 27"},
        {R"({"user_id":"u","settings":null})", "invalid type: null, expected struct SettingsData at line 1 column 27"},
        {R"({"user_id":"u","user_id":"v","settings":{}})", "duplicate field `user_id` at line 1 column 16"},
        {R"("u")", "invalid type: string \"u\", expected struct UserSettings at line 1 column 1"},
    };
    for (const auto& c : cases) {
        auto r = platform::json::from_text<UserSettings>(c.text);
        if (c.error == nullptr) {
            // The streamed r.error() is evaluated only when the expectation fails, so it is not
            // touched on a successful read.
            EXPECT_TRUE(r.has_value()) << c.text << ": " << r.error().to_string();
        } else {
            ASSERT_FALSE(r.has_value()) << c.text;
            EXPECT_EQ(r.error().to_string(), c.error) << c.text;
        }
    }
}

// Gives each test a logged-in client. A test must call point_at_sim() before it expects the
// simulated service to answer.
class SettingsSyncTest : public AccountTest {
protected:
    // The base set-up runs first because the inherited sim is used right after it. The issued and
    // the stored access token must be the same text, as a later test compares it with the
    // Authorization header. A fatal failure here makes the test framework skip the test body.
    void SetUp() override {
        AccountTest::SetUp();
        sim.issue_tokens("user-1", "access-user-1-0", "refresh-user-1-0");
        ASSERT_TRUE(api.store_session(session("access-user-1-0")));
    }
    ApiClient api = client_at("http://127.0.0.1:1");  // pointed at the double in SetUp
    void point_at_sim() { api.set_base_url(sim.base_url()); }
};

// Runs the whole round in one session: no record yet, save, fetch the same record back, then log
// out. The order matters, since the final request count covers both earlier fetches.
TEST_F(SettingsSyncTest, SaveThenFetchAgainstTheService) {
    point_at_sim();
    // Success with an empty optional means the user has no stored record, which is different from
    // an error.
    auto nothing = fetch_user_settings(api);
    ASSERT_TRUE(nothing.has_value()) << nothing.error().to_string();
    EXPECT_FALSE(*nothing);

    SettingsData record;
    record.theme = "winter";
    record.maxFPS = 90;
    auto& runtime = platform::runtime::http_runtime();
    // The save runs as a spawned job on the runtime while block_on waits for the coroutine. A job
    // that cannot be joined is turned into an IO error, so it leaves by the same type as a failed
    // save.
    auto saved = runtime.block_on([&]() -> boost::asio::awaitable<tl::expected<UserSettings, AppError>> {
        auto joined = co_await spawn_save_user_settings(runtime, api, record).join();
        co_return joined ? std::move(*joined) : tl::unexpected(AppError::io("Task failed"));
    });
    // Two layers can fail: block_on itself, then the save inside it. Both are checked before the
    // record is read.
    ASSERT_TRUE(saved && saved->has_value()) << (saved ? saved->error().to_string() : saved.error().message);
    EXPECT_EQ((*saved)->settings, record);
    auto post = sim.requests().back();
    // Only the start of the body is compared, which fixes the field order and shows that an unset
    // setting is written as null.
    EXPECT_TRUE(post.body.starts_with(R"({"user_id":"user-1","settings":{"currentDashboard":null)")) << post.body;
    EXPECT_EQ(post.headers.at("Authorization"), "Bearer access-user-1-0");

    auto fetched = runtime.block_on([&]() -> boost::asio::awaitable<SettingsFetchResult> {
        co_return settings_fetch_outcome(co_await spawn_fetch_user_settings(runtime, api).join());
    });
    // Three layers are opened in turn: the result of block_on, the result of the fetch, and the
    // optional record.
    ASSERT_TRUE(fetched && *fetched && **fetched) << "the job hands back the stored record";
    EXPECT_EQ((**fetched)->settings, record);
    EXPECT_EQ((**fetched)->id, "settings-user-1");
    EXPECT_EQ(sim.requests().back().target, "/api/settings?user_id=user-1");

    api.clear_session();
    EXPECT_EQ(fetch_user_settings(api).error().to_string(), "Authentication failed: Not logged in");
    EXPECT_EQ(save_user_settings(api, record).error().to_string(), "Authentication failed: Not logged in");
    // The two requests are the empty first fetch and the spawned one. The fetch after
    // clear_session() fails before anything is sent.
    EXPECT_EQ(sim.count("GET", "/api/settings"), 2) << "nothing is sent without a user";
}

// Each scripted answer is reduced to one word or an error text so that all cases compare as
// strings.
TEST_F(SettingsSyncTest, FetchAnswers) {
    point_at_sim();
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string expected;  // "none", "record", or the error's display text
    };
    // The body is tried before the status: a readable record counts even with 500. When the body
    // is no record, the status decides: {"a":1} is a deserialization error with 200 but an API
    // error carrying the raw body with 404.
    const Case cases[] = {
        {"blank", 200, "  \n ", "none"},
        {"empty", 200, "", "none"},
        {"null", 200, "null", "none"},
        {"record despite 500", 500, R"({"user_id":"user-1","settings":{"theme":"x"}})", "record"},
        {"wrong shape", 200, R"({"a":1})", "Deserialization error: missing field `user_id` at line 1 column 7"},
        {"wrong shape 404", 404, R"({"a":1})", R"(API error (404): {"a":1})"},
        {"html page", 502, "<!doctype html><p>bad gateway", "API error (502): <!doctype html><p>bad gateway"},
    };
    for (const auto& c : cases) {
        sim.fail_next("/api/settings", c.status, c.body);
        auto r = fetch_user_settings(api);
        const std::string got = !r ? r.error().to_string() : (*r ? "record" : "none");
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // Identifiers reach the query percent-encoded.
    ASSERT_TRUE(api.store_session(AuthSession{"a&b=c", "e", "t", "r", std::nullopt, std::nullopt, std::nullopt}));
    (void)fetch_user_settings(api);
    // Left unencoded, the & would end the user_id value after "a" and start a second parameter.
    EXPECT_EQ(sim.requests().back().target, "/api/settings?user_id=a%26b%3Dc");
    api.clear_session();
}

TEST_F(SettingsSyncTest, SaveAnswers) {
    point_at_sim();
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string expected;
    };
    // A save accepts either an envelope with success and data or a bare record. In a refused
    // envelope the error field goes before message, and with neither a fixed text is used. A
    // lower-case HTML page, even after blanks, shrinks to its status, while other text is passed
    // on as it came.
    const Case cases[] = {
        {"no data", 200, R"({"success":true,"data":null})", "API error (200): Response success=true but data is null"},
        {"refused", 409, R"({"success":false})", "API error (409): Unknown API error"},
        {"error wins", 400, R"({"success":false,"error":"e","message":"m"})", "API error (400): e"},
        {"bare record", 201, R"({"user_id":"user-1","settings":{}})", "ok"},
        {"html page", 502, "  <!doctype html><p>bad gateway", "API error (502): HTTP 502"},
        {"upper-case page", 502, "<!DOCTYPE html>", "API error (502): <!DOCTYPE html>"},
        {"plain 502", 502, "Bad Gateway", "API error (502): Bad Gateway"},
        {"text 200", 200, "ok", "Deserialization error: expected value at line 1 column 1: ok"},
    };
    for (const auto& c : cases) {
        sim.fail_next("/api/settings", c.status, c.body);
        auto r = save_user_settings(api, SettingsData{});
        EXPECT_EQ(r ? std::string("ok") : r.error().to_string(), c.expected) << c.name;
    }
    // Stopping the service comes last, since it cannot answer afterwards; the failed connection
    // must be reported as a Network error.
    sim.stop();
    EXPECT_EQ(save_user_settings(api, SettingsData{}).error().kind, AppError::Kind::Network);
}

// Writes down each call as text in the order it arrives. The cache stays empty until a record is
// applied, so a test can also see what was stored.
struct RecordingTarget : SettingsApplyTarget {
    std::vector<std::string> calls;
    std::optional<SettingsData> cache;
    void apply_theme_preset(std::string_view preset, bool dark) override {
        calls.push_back(fmt::format("theme {} {}", preset, dark ? "dark" : "light"));
    }
    void replace_settings_cache(SettingsData settings) override {
        calls.push_back("cache");
        cache = std::move(settings);
    }
    void apply_update_channel_setting(const std::optional<std::string>& channel) override {
        // A missing channel is written as "-", which keeps it apart from a named one.
        calls.push_back("channel " + channel.value_or("-"));
    }
    void apply_settings_to_home_view(const SettingsData&) override { calls.push_back("home"); }
    void load_layout_workspace() override { calls.push_back("workspace"); }
    void finish_settings_load() override { calls.push_back("done"); }
};

TEST_F(SettingsSyncTest, ApplyingAFetchedRecord) {
    point_at_sim();
    // These two steps run even without a record, so start-up still finishes when the fetch fails.
    const std::vector<std::string> untouched = {"workspace", "done"};
    for (const auto& outcome :
         {SettingsFetchResult(tl::unexpected(AppError::io("Task failed"))), SettingsFetchResult(std::optional<UserSettings>())}) {
        RecordingTarget target;
        platform::log::Capture log;
        apply_loaded_user_settings(target, api, outcome, "https://prev.example");
        EXPECT_EQ(target.calls, untouched);
        // This tests the result, not the optional inside it: a successful fetch without a record
        // counts as true and expects the "not found" message.
        EXPECT_TRUE(log.contains(outcome ? "No user settings found in database, using defaults"
                                         : "Failed to load settings; keeping local settings"));
        EXPECT_FALSE(fs::exists(orvane_dir() / "cloud_settings.json"));
    }

    // The web site's address is unusable: the record keeps the address the terminal had.
    UserSettings fetched{"id", "user-1", {}};
    fetched.settings.serverUrl = "https://www.vandrel.app";
    // The capital letter matters: "Dark" is not taken as dark, so the theme call below says light.
    fetched.settings.darkMode = "Dark";
    fetched.settings.updateChannel = "beta";
    RecordingTarget target;
    apply_loaded_user_settings(target, api, std::optional<UserSettings>(fetched), "https://prev.example");
    EXPECT_EQ(target.calls,
              (std::vector<std::string>{"theme gruvbox light", "cache", "channel beta", "home", "workspace", "done"}));
    // The address is replaced before the record is handed on, so the cache and the cloud file
    // agree on the previous one.
    EXPECT_EQ(target.cache->serverUrl, "https://prev.example");
    EXPECT_EQ(api.base_url(), sim.base_url()) << "the client keeps its address";
    EXPECT_EQ(load_settings_file(SettingsFile::cloud)->serverUrl, "https://prev.example");

    RecordingTarget without_previous;
    apply_loaded_user_settings(without_previous, api, std::optional<UserSettings>(fetched), std::nullopt);
    // With no previous address to fall back on, the unusable one is dropped rather than kept.
    EXPECT_FALSE(without_previous.cache->serverUrl);

    // The surrounding blanks and the final slash are removed before the address reaches the cache,
    // the client and the stored override.
    fetched.settings.serverUrl = " https://next.example/ ";
    fetched.settings.theme = "winter";
    fetched.settings.darkMode = "dark";
    RecordingTarget moved;
    apply_loaded_user_settings(moved, api, std::optional<UserSettings>(fetched), "https://prev.example");
    EXPECT_EQ(moved.calls.front(), "theme winter dark");
    EXPECT_EQ(moved.cache->serverUrl, "https://next.example");
    EXPECT_EQ(api.base_url(), "https://next.example");
    EXPECT_EQ(api_base_override(), "https://next.example");
}

}  // namespace
}  // namespace orvane::data::testing
