/*
 * Checks the account summary from its smallest piece up: the text written for one JSON value, the
 * strings the profile page shows for given inputs, and the AccountSummary entity that fetches the
 * snapshot. The first two are tables over plain functions. The fetching tests share a fixture that
 * points an API client at an HTTP double and judges the refresh by how many requests that double
 * counted. Refresh periods pass on the test context's clock, while answers arrive over HTTP, so a
 * test moves the clock first and then polls until the loading flag has dropped.
 */
#include "src/components/pages/profile_page.hpp"
#include "src/components/pages/account_summary.hpp"

#include "platform/ui/test_platform.hpp"
#include "platform/ui/testing/eventually.hpp"
#include "quenril/src/lib.hpp"
#include "tests/support/account_fixture.hpp"

#include <gtest/gtest.h>

namespace orvane::ui {
namespace {

namespace pui = platform::ui;
namespace json = platform::json;
using data::AuthSession;

// The result is dereferenced unchecked, so the text has to be valid JSON.
json::Value parse(std::string_view text) { return *json::from_text<json::Value>(text); }

// Only the name varies, since the texts under test fall back on it. The fixed email is the one the
// expected rows repeat.
AuthSession session_named(std::optional<std::string> name) {
    return AuthSession{"user-1", "trader@example.com", "acc", "ref", std::nullopt, std::move(name), std::nullopt};
}

// The dash stands for a value with nothing to show: a missing key, null, an empty string, or a
// section or root that is not an object. False and 0 are real values and read "No" and "0"; an
// array is written as its JSON.
TEST(JsonTextAt, WritesEachKindOfValue) {
    struct Case {
        const char* snapshot;
        const char* text;
    };
    for (const Case& c :
         {Case{R"({"security":{"mfa_enabled":true}})", "Yes"}, Case{R"({"security":{"mfa_enabled":false}})", "No"},
          Case{R"({"security":{"mfa_enabled":"on"}})", "on"}, Case{R"({"security":{"mfa_enabled":""}})", "—"},
          Case{R"({"security":{}})", "—"}, Case{R"({"security":{"mfa_enabled":null}})", "—"}, Case{R"({"security":3})", "—"},
          Case{R"({"security":{"mfa_enabled":0}})", "0"}, Case{R"({"security":{"mfa_enabled":[1,"a"]}})", R"([1,"a"])"},
          Case{"[1,2]", "—"}}) {
        SCOPED_TRACE(c.snapshot);
        EXPECT_EQ(json_text_at(parse(c.snapshot), "security", "mfa_enabled"), c.text);
    }
}

TEST(ProfileTexts, FollowTheSessionTheSnapshotAndTheLocalSettings) {
    const std::optional<AuthSession> none;
    const std::optional<AuthSession> named = session_named("Ada");
    const std::optional<AuthSession> unnamed = session_named(std::nullopt);
    data::SettingsData winter;
    winter.theme = "winter";
    const std::optional<data::SettingsData> local = winter, no_local;
    const std::optional<json::Value> no_snapshot;
    // The name differs from the session's "Ada", so a row shows which source won. The theme 7 must
    // never appear, because the theme text comes from the local settings alone.
    const std::optional<json::Value> summary = parse(
        R"({"user":{"name":"Sim"},"security":{"mfa_enabled":true},"stats":{"modules":3,"indicators":0},"settings":{"theme":7}})");
    // An empty name counts as no name: the text falls back to the session's name and, where that
    // is missing too, to "Your account".
    const std::optional<json::Value> empty_name = parse(R"({"user":{"name":""}})");
    // This optional holds a value, a JSON null, unlike no_snapshot, which holds none. Both must
    // read as unavailable.
    const std::optional<json::Value> null_snapshot = json::Value();

    struct Case {
        const char* name;
        ProfileInputs in;
        ProfileTexts out;
    };
    // The two flags are loading, then signed in. Being signed out decides the status text first,
    // even with a summary at hand; a fetch under way comes before "Live account snapshot". An old
    // summary still supplies the name and the figures after signing out.
    const Case cases[] = {
        {"guest",
         {none, local, no_snapshot, false, false},
         {"Guest workspace", "Local preferences only", "winter", "Local workspace", "—", "—", "—"}},
        {"guest with default settings",
         {none, no_local, no_snapshot, false, false},
         {"Guest workspace", "Local preferences only", "Current app theme", "Local workspace", "—", "—", "—"}},
        {"fetching",
         {named, no_local, summary, true, true},
         {"Sim", "trader@example.com", "Current app theme", "Syncing latest account data…", "Yes", "3", "0"}},
        {"no snapshot",
         {named, no_local, no_snapshot, false, true},
         {"Ada", "trader@example.com", "Current app theme", "Account data is currently unavailable", "—", "—", "—"}},
        {"null snapshot",
         {named, no_local, null_snapshot, false, true},
         {"Ada", "trader@example.com", "Current app theme", "Account data is currently unavailable", "—", "—", "—"}},
        {"empty name, no session name",
         {unnamed, no_local, empty_name, false, true},
         {"Your account", "trader@example.com", "Current app theme", "Live account snapshot", "—", "—", "—"}},
        {"signed in without a session",
         {none, no_local, summary, false, true},
         {"Sim", "Email unavailable", "Current app theme", "Live account snapshot", "Yes", "3", "0"}},
        {"signed out with an old summary",
         {none, local, summary, false, false},
         {"Sim", "Local preferences only", "winter", "Local workspace", "Yes", "3", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(profile_texts(c.in), c.out);
    }
}

// The summary as the main view holds it, drawn on the profile page while that page is current.
struct ProfileHost {
    pui::Entity<AccountSummary> summary;
    std::optional<AuthSession> session;
    pui::Subscription redraw;

    ProfileHost(pui::Entity<AccountSummary> s, pui::Context<ProfileHost>& cx) : summary(std::move(s)) {
        // An arriving answer changes the summary, not this host, so the host has to mark itself
        // for redrawing or the window would keep the old texts.
        redraw = cx.observe(summary,
                            [](ProfileHost&, const pui::Entity<AccountSummary>&, pui::Context<ProfileHost>& cx) { cx.notify(); });
    }
    // Drawing is what starts the refresh, as track_page runs in every frame. Repeated calls for
    // the same page must therefore not fetch again. The summary is read after tracking, so the
    // frame shows the state that tracking left.
    pui::AnyElement render(pui::Window& window, pui::Context<ProfileHost>& cx) {
        summary.update(
            cx, [](AccountSummary& s, pui::Context<AccountSummary>& scx) { s.track_page(SummaryPage::Profile, true, scx); });
        const AccountSummary& s = summary.read(cx);
        // Static, so it outlives the call however the page inputs hold it.
        static const std::optional<data::SettingsData> no_settings;
        return render_profile_page({session, no_settings, s.account_snapshot, s.account_snapshot_loading, true}, window,
                                   cx.app());
    }
};

class AccountSummaryTest : public data::testing::AccountTest {
protected:
    // The order matters: the base fixture comes first, then the client gets the double's address
    // and a session with the token "acc" issued there, and only then is the summary built on that
    // client.
    void SetUp() override {
        AccountTest::SetUp();
        sim.issue_tokens("user-1", "acc", "ref");
        api.set_base_url(sim.base_url());
        api.set_session_in_memory(session("acc"));
        quenril::init_component_library(cx.app());
        summary = cx.app().new_entity<AccountSummary>([&](pui::Context<AccountSummary>&) { return AccountSummary(api); });
    }
    // Counts requests that reached the double, those answered with a failure included.
    int fetches() { return sim.count("GET", "/api/account-summary"); }
    const AccountSummary& read() { return summary->read(cx.app()); }
    // An answer may not have arrived when the queued work is first run, so each try runs that work
    // again before asking the condition.
    bool settles(auto condition) {
        return platform::ui::eventually([&] {
            cx.run_until_parked();
            return condition();
        });
    }

    data::ApiClient api = client_at("http://127.0.0.1:1");  // pointed at the double in SetUp
    pui::TestAppContext cx;
    // Empty until SetUp. Declared last, it is destroyed before the context and the client it works
    // with.
    std::optional<pui::Entity<AccountSummary>> summary;
};

TEST_F(AccountSummaryTest, TheOpenProfilePageFetchesAtOnceAndEveryFifteenSeconds) {
    // Nothing here calls track_page directly: the window's first frame does it through the host's
    // render.
    auto [window, host] = cx.open_window<ProfileHost>({pui::px(1100), pui::px(700)},
                                                      [&](pui::Context<ProfileHost>& hcx) { return ProfileHost(*summary, hcx); });
    ASSERT_TRUE(settles([&] { return read().account_snapshot && !read().account_snapshot_loading; }));
    EXPECT_EQ(fetches(), 1);
    const std::string account = cx.text_of(window, "profile-workspace");
    EXPECT_NE(account.find("Sim Trader"), std::string::npos) << account;
    EXPECT_NE(account.find("Saved dashboards 3"), std::string::npos) << account;
    EXPECT_NE(cx.text_of(window, "profile-account").find("Live account snapshot"), std::string::npos);

    // A failing answer is only logged: the snapshot stays.
    sim.fail_next("/api/account-summary", 500, R"({"error":"database down"})", "application/json");
    cx.advance_clock(kProfileRefreshPeriod);
    // The count alone is not enough, as it rises when the request arrives, before the answer has
    // been handled.
    ASSERT_TRUE(settles([&] { return fetches() == 2 && !read().account_snapshot_loading; }));
    EXPECT_EQ(json_text_at(*read().account_snapshot, "stats", "modules"), "3");

    // One second short of the period brings nothing and the last second brings the third request,
    // so a failed fetch neither ends nor shifts the cycle.
    cx.advance_clock(kProfileRefreshPeriod - std::chrono::seconds(1));
    cx.run_until_parked();
    EXPECT_EQ(fetches(), 2);
    cx.advance_clock(std::chrono::seconds(1));
    EXPECT_TRUE(settles([&] { return fetches() == 3; }));
}

TEST_F(AccountSummaryTest, AnswersReplaceOrKeepTheSnapshot) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* content_type;
        std::optional<const char*> snapshot;  // none: the previous one stays
    };
    // Any JSON that parses from a 200 replaces the snapshot, null included. A 404 yields a
    // snapshot of just the user's id and email, with nothing from its body. Other failures and a
    // truncated body keep what was there.
    const Case cases[] = {
        {"an object", 200, R"({"stats":{"modules":5}})", "application/json", R"({"stats":{"modules":5}})"},
        {"null", 200, "null", "application/json", "null"},
        {"an array", 200, "[1,2]", "application/json", "[1,2]"},
        {"404 with a session", 404, "<html>no</html>", "text/html", R"({"user":{"id":"user-1","email":"trader@example.com"}})"},
        {"500", 500, R"({"error":"down"})", "application/json", std::nullopt},
        {"HTML", 503, "  <html>maintenance</html>", "text/html", std::nullopt},
        {"cut off", 200, R"({"stats":)", "application/json", std::nullopt},
    };
    // No answer contains this key, so a kept snapshot cannot be mistaken for a replaced one.
    const json::Value previous = parse(R"({"previous":true})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // State is set afresh for each row because the row before left its own snapshot behind.
        summary->update(cx.app(), [&](AccountSummary& s, pui::Context<AccountSummary>& scx) {
            s.account_snapshot = previous;
            s.signed_in = true;
            sim.fail_next("/api/account-summary", c.status, c.body, c.content_type);
            s.refresh_account_snapshot(scx);
            // A second start while one runs sends nothing.
            s.refresh_account_snapshot(scx);
        });
        // This relies on the refresh call raising the flag itself; otherwise the wait would end
        // before the answer came.
        ASSERT_TRUE(settles([&] { return !read().account_snapshot_loading; }));
        EXPECT_EQ(read().account_snapshot, c.snapshot ? parse(*c.snapshot) : previous);
    }
    // Seven rows, seven requests: the second start in each row sent none.
    EXPECT_EQ(fetches(), static_cast<int>(std::size(cases)));
}

TEST_F(AccountSummaryTest, LeavingTheProfilePageEndsTheRefresh) {
    auto track = [&](SummaryPage page, bool signed_in) {
        summary->update(cx.app(),
                        [&](AccountSummary& s, pui::Context<AccountSummary>& scx) { s.track_page(page, signed_in, scx); });
    };
    track(SummaryPage::Profile, true);
    ASSERT_TRUE(settles([&] { return !read().account_snapshot_loading; }));
    // Moving to another page leaves the handle in place; the tick one period later sees the change
    // and ends without fetching, so the count stays at 1.
    track(SummaryPage::Other, true);
    EXPECT_TRUE(read().profile_refresh_handle);  // ends at its next tick
    cx.advance_clock(kProfileRefreshPeriod);
    cx.run_until_parked();
    EXPECT_FALSE(read().profile_refresh_handle);
    EXPECT_EQ(fetches(), 1);

    track(SummaryPage::Profile, true);
    ASSERT_TRUE(settles([&] { return fetches() == 2 && !read().account_snapshot_loading; }));
    // The settings page, unlike the other pages, drops the handle at once, and signing out on the
    // profile page starts none.
    track(SummaryPage::Settings, true);
    EXPECT_FALSE(read().profile_refresh_handle);
    track(SummaryPage::Profile, false);
    EXPECT_FALSE(read().profile_refresh_handle);
    // Two periods would expose a timer that had survived.
    cx.advance_clock(kProfileRefreshPeriod * 2);
    cx.run_until_parked();
    EXPECT_EQ(fetches(), 2);
}

}  // namespace
}  // namespace orvane::ui
