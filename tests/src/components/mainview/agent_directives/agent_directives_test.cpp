// The agent acting on the main window: terminal directives on dashboards, markets and settings,
// the delete confirmation the trader answers, and a reply's file, terminal and UI directives run
// through the services the main view installs.
#include "tests/src/components/mainview/main_view_fixture.hpp"

#include "src/components/mainview/detached_dashboard.hpp"
#include "src/data/agent/file_directives.hpp"
#include "src/data/agent/terminal_directives.hpp"
#include "src/data/layout_workspace/tab_settings.hpp"
#include "src/data/layout_workspace/workspace_paths.hpp"
#include "src/data/pane_layout/dashboard_registry.hpp"
#include "src/data/pane_layout/pane_tree.hpp"
#include "src/data/settings/settings_files.hpp"
#include "tests/support/agent_services.hpp"
#include "tests/support/pane_tree_fixture.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/chat-sim/chat_sim.hpp"

#include <gtest/gtest.h>

namespace orvane::ui::testing {
namespace {

namespace agent = data::agent;
namespace json = platform::json;
using agent::UiActionResult;
using data::StartupMode;
using data::TabSettings;
using namespace std::chrono_literals;

// Fixture that prepares a real workspace on disk, opens the main window on it, and hands
// directives straight to the view. Tests then compare three things that must agree: the result the
// agent is told, the view's state in memory, and the layout files. The two open helpers differ in
// whether a dashboard ends up in a window of its own.
struct AgentDirectives : MainViewTest {
    // A.orvane.json (chart) and Trading/B.orvane.json (ticker) open with A shown; C.orvane.json
    // (chart) closed.
    void open_workspace() {
        // Layouts, the saved tab list and the active layout must all be in place before `open()`,
        // because the window restores its tabs from them. The chart and the ticker differ in kind
        // on purpose, so that scoped market changes can reach one and leave the other alone.
        write_layout(layouts(), "A.orvane.json", "A", "chart");
        write_layout(layouts(), "Trading/B.orvane.json", "B", "ticker");
        write_layout(layouts(), "C.orvane.json", "C", "chart");
        ASSERT_TRUE(TabSettings::save(false, {StartupMode::restore, {"A.orvane.json", "Trading/B.orvane.json"}, {}, {}}));
        ASSERT_TRUE(data::workspace_set_active_layout("A.orvane.json"));
        open();
        // Both tabs get their views, as a trader visiting each would.
        update([](MainView& v, Context<MainView>& vcx) {
            // The order matters: whichever dashboard is loaded last becomes the current one, so B
            // is visited first and A ends up on show, as the assertion below requires.
            v.load_and_apply_module("Trading/B.orvane.json", vcx);
            v.load_and_apply_module("A.orvane.json", vcx);
        });
        ASSERT_EQ(main().active_dashboard_id(), "A.orvane.json");
    }

    // Desk.orvane.json (one pane of `desk_kind`) and Main.orvane.json (chart) open with Main shown,
    // then Desk detached into a window of its own.
    void open_with_desk_detached(const std::string& desk_kind) {
        // A failed ASSERT in this helper returns from the helper only, not from the test that
        // called it. Callers therefore check `HasFatalFailure()` before they touch the detached
        // window.
        write_layout(layouts(), "Desk.orvane.json", "Desk", desk_kind);
        write_layout(layouts(), "Main.orvane.json", "Main", "chart");
        ASSERT_TRUE(TabSettings::save(false, {StartupMode::restore, {"Desk.orvane.json", "Main.orvane.json"}, {}, {}}));
        ASSERT_TRUE(data::workspace_set_active_layout("Main.orvane.json"));
        open();
        // Main is the active tab here, so detaching Desk leaves the main window with a dashboard
        // of its own to show.
        cx.simulate_click_on(window, "detach-dashboard-tab-Desk.orvane.json");
        ASSERT_TRUE(dashboard_is_detached(cx.app(), "Desk.orvane.json"));
    }

    // Parses the directive text as an action and executes it inside a view update, so the result
    // is filled in before this returns. `hosting` is the id of the dashboard whose agent pane is
    // speaking; left empty, the directive comes from no dashboard and the rules protecting the
    // host do not apply.
    UiActionResult run(std::string_view directive, std::optional<std::string> hosting = std::nullopt) {
        auto action = json::from_text<data::TerminalAction>(directive);
        EXPECT_TRUE(action) << directive;
        UiActionResult result;
        update([&](MainView& v, Context<MainView>& vcx) { result = v.execute_terminal_directive(*action, hosting, vcx); });
        return result;
    }

    // Text that does not parse becomes a default value, so a lookup on it finds no tree instead of
    // stopping the test here.
    json::Value layout_file(const std::string& rel) { return json::parse(read_text(layouts() / rel)).value_or(json::Value()); }
    // Reads one setting from the root node of a layout file, so it suits only dashboards made of a
    // single pane. A missing tree, a missing key and a value that is not a string all come back as
    // an empty string; comparing with "" therefore means "not set".
    std::string pane_config(const std::string& rel, std::string_view key) {
        const auto file = layout_file(rel);
        const auto* value = file.find("tree") ? file.find("tree")->find("data")->find("config")->find(key) : nullptr;
        return value && value->as_string() ? *value->as_string() : std::string();
    }
};

// The cases share one workspace and run from top to bottom, each on what the earlier ones left
// behind. Closing C reports "already closed", then C is opened, closed, and reported closed again;
// Swing must be created before its deletion can be refused. Reordering or removing a row can
// change the messages expected further down.
TEST_F(AgentDirectives, DashboardDirectivesFollowTheirChecksInOrder) {
    open_workspace();
    const std::optional<std::string> host = "A.orvane.json";
    struct Case {
        const char* directive;
        std::optional<std::string> hosting;
        bool ok;
        std::string message;
        // The dashboard the result names. It can be set on a refusal too, as when the host may not
        // close its own view, and it is empty where the refusal names no target, as with a blank
        // new name.
        std::optional<std::string> dashboard;
    };
    // Names are trimmed before the check for a reserved word, so " all " and "*" are refused,
    // while "ALL" is looked up as a name and fails with the list of known dashboards. Name lookup
    // ignores case: "c" finds C.orvane.json, and creating "a" collides with A. " Swing " is
    // trimmed and lands in its parent folder as Trading/Swing.orvane.json, and renaming b keeps it
    // in Trading as well.
    const Case cases[] = {
        {R"({"action":"open_dashboard","dashboard":" all "})",
         {},
         false,
         "This action targets a single dashboard; use a name or path instead of 'all'.",
         {}},
        {R"({"action":"set_market","dashboard":"*","symbol":"BTC"})",
         {},
         false,
         "This action targets a single dashboard; use a name or path instead of 'all'.",
         {}},
        {R"({"action":"open_dashboard","dashboard":"ALL"})",
         {},
         false,
         "No dashboard matches 'ALL'. Known dashboards: Trading/B.orvane.json, A.orvane.json, C.orvane.json",
         {}},
        {R"({"action":"close_tab"})", host, false, "The dashboard hosting this conversation cannot close its own view.",
         "A.orvane.json"},
        {R"({"action":"close_tab","dashboard":"c"})", {}, true, "C.orvane.json is already closed.", "C.orvane.json"},
        {R"({"action":"open_dashboard","dashboard":"c"})", {}, true, "Opened C.orvane.json.", "C.orvane.json"},
        {R"({"action":"close_tab","dashboard":"C.orvane.json"})",
         {},
         true,
         "Closed the tab for C.orvane.json; the layout is saved.",
         "C.orvane.json"},
        {R"({"action":"close_tab","dashboard":"C"})", {}, true, "C.orvane.json is already closed.", "C.orvane.json"},
        {R"({"action":"create_dashboard","name":"a"})", {}, false, "A dashboard named 'a' already exists.", {}},
        {R"({"action":"create_dashboard","name":"  "})", {}, false, "A dashboard name is required.", {}},
        {R"({"action":"create_dashboard","name":"Two\nlines"})", {}, false, std::string(agent::kControlCharacterRefusal), {}},
        {R"({"action":"create_dashboard","name":"Swing","parent":"a\u0000b"})",
         {},
         false,
         std::string(agent::kControlCharacterRefusal),
         {}},
        {R"({"action":"rename_dashboard","dashboard":"b","name":"Tab\there"})",
         {},
         false,
         std::string(agent::kControlCharacterRefusal),
         "Trading/B.orvane.json"},
        {R"({"action":"create_dashboard","name":" Swing ","parent":"Trading","open":false})",
         {},
         true,
         "Created 'Swing'.",
         "Trading/Swing.orvane.json"},
        {R"({"action":"rename_dashboard","dashboard":"A","name":"X"})", host, false,
         "The dashboard hosting this conversation cannot be renamed from here.", "A.orvane.json"},
        {R"({"action":"rename_dashboard","dashboard":"b","name":" "})", {}, false, "A new name is required.", {}},
        {R"({"action":"rename_dashboard","dashboard":"b","name":"Bravo"})",
         {},
         true,
         "Renamed to 'Bravo'.",
         "Trading/Bravo.orvane.json"},
        {R"({"action":"delete_dashboard","dashboard":"Swing"})",
         {},
         false,
         R"(Deleting a dashboard is destructive; re-issue the directive with "confirm":true.)",
         "Trading/Swing.orvane.json"},
        {R"({"action":"delete_dashboard","dashboard":"A","confirm":true})", host, false,
         "Refusing to delete the dashboard hosting this conversation.", "A.orvane.json"},
    };
    for (const auto& c : cases) {
        const auto result = run(c.directive, c.hosting);
        EXPECT_EQ(result.ok, c.ok) << c.directive;
        EXPECT_EQ(result.message, c.message) << c.directive;
        EXPECT_EQ(result.dashboard, c.dashboard) << c.directive;
        // These directives act on whole dashboards, so a result that named a pane would be wrong
        // on success and refusal alike.
        EXPECT_FALSE(result.pane);
    }
    // The unconfirmed delete in the table must have left this file alone.
    EXPECT_TRUE(fs::exists(layouts() / "Trading/Swing.orvane.json"));
    EXPECT_TRUE(main().workspace.is_closed("Trading/Swing.orvane.json")) << "created with open:false";
    EXPECT_TRUE(main().workspace.is_closed("C.orvane.json"));
    // Renaming moves the layout file, so the old path has to be gone and not merely joined by a
    // second copy.
    EXPECT_FALSE(fs::exists(layouts() / "Trading/B.orvane.json"));
    EXPECT_TRUE(main().dashboard_views.contains("Trading/Bravo.orvane.json")) << "the renamed tab keeps its view";

    // The copy's id is taken from the result because the test does not fix how a copy is named. C
    // is closed at this point, which shows that a dashboard need not be open to be duplicated.
    const auto copy = run(R"({"action":"duplicate_dashboard","dashboard":"C"})");
    EXPECT_EQ(copy.message, "Duplicated the layout.");
    ASSERT_TRUE(copy.dashboard);
    EXPECT_TRUE(fs::exists(layouts() / *copy.dashboard));
    EXPECT_EQ(main().active_dashboard_id(), copy.dashboard) << "the copy opens as the current tab";
}

TEST_F(AgentDirectives, TheLayoutExplorerFollowsTheDashboardsTheAgentOpensAndCreates) {
    open_workspace();
    // The explorer does not need to exist until its page is opened, so the click comes first and
    // the handle is taken afterwards.
    cx.simulate_click_on(window, "dashboard");
    ASSERT_TRUE(main().dashboard_manager);
    const auto explorer = *main().dashboard_manager;
    // Reads the explorer afresh on each call and copies the ids into a set, so the checks depend
    // on which layouts are marked and not on their order.
    const auto marked_open = [&] {
        const auto& ids = explorer.read(cx.app()).open_layouts;
        return std::set<std::string>(ids.begin(), ids.end());
    };
    EXPECT_EQ(marked_open(), (std::set<std::string>{"A.orvane.json", "Trading/B.orvane.json"}));

    run(R"({"action":"open_dashboard","dashboard":"C"})");
    EXPECT_TRUE(marked_open().contains("C.orvane.json"));
    run(R"({"action":"close_tab","dashboard":"C"})");
    EXPECT_FALSE(marked_open().contains("C.orvane.json"));
    // No separate open directive is sent: duplicating opens the copy by itself, and the explorer
    // has to mark it as well.
    const auto copy = run(R"({"action":"duplicate_dashboard","dashboard":"C"})");
    ASSERT_TRUE(copy.dashboard);
    EXPECT_TRUE(marked_open().contains(*copy.dashboard));

    // A rename the explorer has open ends when the agent creates a dashboard under its own name.
    explorer.update(cx.app(), [](DashboardManager& e, DashboardManager::Cx& ecx) { e.begin_rename("C.orvane.json", ecx); });
    // The rename field is only found once the pending work and drawing have run, so the test lets
    // them finish before looking for it.
    cx.run_until_parked();
    ASSERT_TRUE(shows("rename-input-C.orvane.json"));
    // Without an `open` field a created dashboard opens at once, unlike the `"open":false` row in
    // the first test; that is why Swing is expected among the open layouts below.
    EXPECT_TRUE(run(R"({"action":"create_dashboard","name":"Swing"})").ok);
    cx.run_until_parked();
    EXPECT_FALSE(explorer.read(cx.app()).renaming);
    EXPECT_FALSE(shows("rename-input-C.orvane.json"));
    EXPECT_TRUE(shows("tree-row-Swing.orvane.json"));
    EXPECT_TRUE(marked_open().contains("Swing.orvane.json"));
}

TEST_F(AgentDirectives, DeletingWaitsForTheTradersConfirmation) {
    open_workspace();
    // `"confirm":true` gets the request past the agent's own check but is not enough to delete.
    // The result is a refusal that tells the agent to wait, and the question to the trader follows
    // later.
    const auto asked = run(R"({"action":"delete_dashboard","dashboard":"B","confirm":true})");
    EXPECT_FALSE(asked.ok);
    EXPECT_EQ(asked.message, "Deleting Trading/B.orvane.json needs the trader's confirmation in the terminal.");
    EXPECT_TRUE(fs::exists(layouts() / "Trading/B.orvane.json")) << "nothing is deleted on the agent's word";

    // The next frame asks; cancelling keeps the layout, confirming deletes it.
    cx.run_until_parked();
    ASSERT_TRUE(shows("delete-dashboard-dialog"));
    cx.simulate_click_on(window, "cancel");
    cx.run_until_parked();
    EXPECT_FALSE(shows("delete-dashboard-dialog"));
    EXPECT_TRUE(fs::exists(layouts() / "Trading/B.orvane.json"));

    // Cancelling settles only that one request, so the same directive has to bring the dialog up
    // again before it can be confirmed.
    run(R"({"action":"delete_dashboard","dashboard":"B","confirm":true})");
    cx.run_until_parked();
    cx.simulate_click_on(window, "ok");
    cx.run_until_parked();
    EXPECT_FALSE(fs::exists(layouts() / "Trading/B.orvane.json"));
    // Three dashboards minus B leaves A and C. The list, the view map and the file must all drop B
    // together.
    EXPECT_EQ(main().workspace.dashboards().size(), 2u);
    EXPECT_FALSE(main().dashboard_views.contains("Trading/B.orvane.json"));

    // Down to one dashboard: the last one is never offered for deletion.
    update([](MainView& v, Context<MainView>& vcx) { v.delete_dashboard("C.orvane.json", vcx); });
    // No hosting dashboard is passed, so this refusal comes from A being the last one and not from
    // the rule that protects the host.
    EXPECT_EQ(run(R"({"action":"delete_dashboard","dashboard":"A","confirm":true})").message,
              "Refusing to delete the last dashboard in the workspace.");
}

TEST_F(AgentDirectives, MarketsReachTheMatchingPanesAndTheirFiles) {
    open_workspace();
    struct Case {
        const char* directive;
        std::string message;
    };
    // Each row narrows the change in its own way. A timeframe means nothing to a ticker, and no
    // open dashboard has a news pane, so both count 0. "Charts" reaches only A's chart. The
    // exchange row has no scope and reaches both open panes. C is named but closed, so it is
    // refused instead of being edited on disk. "Dashboard" without a host means the active one, A,
    // which replaces the BTC symbol set two accepted rows earlier.
    const Case cases[] = {
        {R"({"action":"set_market","scope":"ticker"})", "set_market needs at least one of exchange, symbol, or timeframe."},
        {R"({"action":"set_market","timeframe":"4h","scope":"ticker"})", "Updated 0 panes across 0 dashboards."},
        {R"({"action":"set_market","symbol":"eth-usdt","scope":"news"})", "Updated 0 panes across 0 dashboards."},
        {R"({"action":"set_market","symbol":"btc-usdt","timeframe":"1H","scope":"Charts"})",
         "Updated 1 pane across 1 dashboard."},
        {R"({"action":"set_market","exchange":"Bin-ance"})", "Updated 2 panes across 2 dashboards."},
        {R"({"action":"set_market","symbol":"SOL/USDT","dashboard":"C"})",
         "C.orvane.json is not open. Open it first, then change its market."},
        {R"({"action":"set_market","symbol":"SOL/USDT","scope":"Dashboard"})", "Updated 1 pane across 1 dashboard."},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.directive).message, c.message) << c.directive;
    // Values are normalised on the way to the file: "1H" is stored as "1h" and "Bin-ance" as
    // "binance". The symbol is the one from the last row.
    EXPECT_EQ(pane_config("A.orvane.json", "symbol"), "SOL/USDT");
    EXPECT_EQ(pane_config("A.orvane.json", "timeframe"), "1h");
    // A chart's timeframe is kept under two keys, `timeframe` and `interval`, and one directive
    // has to change both or they would disagree.
    EXPECT_EQ(pane_config("A.orvane.json", "interval"), "1h");
    EXPECT_EQ(pane_config("A.orvane.json", "exchange"), "binance");
    EXPECT_EQ(pane_config("Trading/B.orvane.json", "exchange"), "binance");
    EXPECT_EQ(pane_config("Trading/B.orvane.json", "symbol"), "") << "the ticker kept its market";

    // The hosting dashboard is the one "dashboard" scope means inside an agent pane.
    EXPECT_EQ(run(R"({"action":"set_market","symbol":"XRP/USDT","scope":"dashboard"})", "Trading/B.orvane.json").message,
              "Updated 1 pane across 1 dashboard.");
    // A is still the active tab, so finding XRP in B proves that the host took precedence over the
    // dashboard on show.
    EXPECT_EQ(pane_config("Trading/B.orvane.json", "symbol"), "XRP/USDT");
}

TEST_F(AgentDirectives, SettingsDirectivesChangeTheSavedSettings) {
    open_workspace();
    // Seeds the cache with known values, light mode above all, so that the later checks can tell a
    // setting the directives changed from one they had to leave alone.
    update([](MainView& v, Context<MainView>&) {
        v.settings_cache = data::SettingsData{};
        v.settings_cache->darkMode = "light";
    });
    struct Case {
        const char* directive;
        bool ok;
        std::string message;
    };
    // Theme names ignore case but are not trimmed: "WINTER" is accepted and " gruvbox" is not.
    // "dark" is a variant and not a theme, so it is unknown here. Time zones are the reverse: they
    // are trimmed, and blank is refused, but the name is not checked against a list of zones, so
    // "Mars/Olympus" goes through.
    const Case cases[] = {
        {R"({"action":"set_theme","theme":" gruvbox"})", false,
         "Unknown theme ' gruvbox'. Available: corporate, gruvbox, blueskies, lover, planet, sunset, winter, lavender, bee, "
         "cherry."},
        {R"({"action":"set_theme","theme":"dark"})", false,
         "Unknown theme 'dark'. Available: corporate, gruvbox, blueskies, lover, planet, sunset, winter, lavender, bee, cherry."},
        {R"({"action":"set_theme","theme":"WINTER"})", true, "Theme set to winter."},
        {R"({"action":"set_timezone","timezone":"   "})", false, "A timezone is required."},
        {R"({"action":"set_timezone","timezone":" Mars/Olympus "})", true, "Timezone set to Mars/Olympus."},
        {R"({"action":"set_alert_sound","enabled":false})", true, "Alert sounds muted."},
    };
    for (const auto& c : cases) {
        const auto result = run(c.directive);
        EXPECT_EQ(result.ok, c.ok) << c.directive;
        EXPECT_EQ(result.message, c.message) << c.directive;
    }
    const auto& settings = *main().settings_cache;
    EXPECT_EQ(settings.theme, "winter");
    EXPECT_EQ(settings.darkMode, "light") << "without `dark`, the light settings keep the light variant";
    EXPECT_EQ(settings.timezone, "Mars/Olympus");
    EXPECT_EQ(settings.alertSoundEnabled, false);
    // The change must also reach the grid already on show; updating the cache alone would leave
    // open panes on the old time zone and sound setting.
    const auto& grid = main().active_dashboard_view->read(cx.app()).grid.read(cx.app());
    EXPECT_EQ(grid.timezone, "Mars/Olympus");
    EXPECT_FALSE(grid.sound_enabled);
    // Loads the settings back from disk, which shows that the time zone was saved and not just
    // held in the cache.
    const auto saved = data::load_settings_file(data::SettingsFile::guest);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->timezone, "Mars/Olympus");
}

// Lists an object's keys in the order they are stored, so comparing the vector checks their order
// as well as their presence. A null pointer or a value that is not an object gives an empty list,
// which fails the comparison instead of crashing.
std::vector<std::string> keys_of(const json::Value* value) {
    std::vector<std::string> keys;
    if (value && value->as_object())
        for (const auto& member : *value->as_object()) keys.push_back(member.key);
    return keys;
}

TEST_F(AgentDirectives, TheSnapshotDescribesTheWorkspaceInItsKeyOrder) {
    // The folder is made first because the two loose files are written before `open_workspace()`
    // has created any layouts. One is an ordinary note, the other a hidden file that must stay out
    // of the snapshot.
    fs::create_directories(layouts());
    std::ofstream(layouts() / "notes.md") << "n";
    std::ofstream(layouts() / ".env") << "SECRET=1";
    open_workspace();
    update([](MainView& v, Context<MainView>& vcx) {
        // With no settings loaded, each value in the snapshot's settings must read as null and not
        // as a default; the exact text is compared below.
        v.settings_cache.reset();
        v.publish_workspace_snapshot(vcx);
    });
    ASSERT_TRUE(main().last_workspace_snapshot);
    const json::Value& doc = *main().last_workspace_snapshot;
    EXPECT_EQ(keys_of(&doc), (std::vector<std::string>{"captured_at", "control", "terminal", "dashboards"}));
    EXPECT_TRUE(doc.find("captured_at")->as_string()->ends_with("+00:00"));
    EXPECT_EQ(keys_of(doc.find("control")),
              (std::vector<std::string>{"count", "module_types", "presets", "max_panes", "dashboards"}));
    const json::Value* terminal = doc.find("terminal");
    EXPECT_EQ(keys_of(terminal), (std::vector<std::string>{"app", "settings", "saved_dashboards", "saved_dashboard_count",
                                                           "workspace_files", "limits"}));
    // Comparing the whole text pins the key order and the explicit nulls: with no file on show the
    // file fields are present but empty.
    EXPECT_EQ(json::to_text(*terminal->find("app")),
              R"({"authenticated":false,"page":"home","active_dashboard":"A.orvane.json","active_file":null,)"
              R"("active_file_content":null,"active_file_truncated":false})");
    EXPECT_EQ(json::to_text(*terminal->find("settings")), R"({"theme":null,"dark":null,"timezone":null,"alert_sound":null})");
    // Saved dashboards include closed ones, so C is listed with `"open":false`, while the
    // `dashboards` array checked further down leaves it out.
    EXPECT_EQ(json::to_text(*terminal->find("saved_dashboards")),
              R"([{"id":"A.orvane.json","name":"A","open":true,"detached":false},)"
              R"({"id":"Trading/B.orvane.json","name":"B","open":true,"detached":false},)"
              R"({"id":"C.orvane.json","name":"C","open":false,"detached":false}])");
    EXPECT_EQ(json::to_text(*terminal->find("limits")), R"({"max_panes":12})");
    const std::string files = json::to_text(*terminal->find("workspace_files"));
    EXPECT_NE(files.find(R"({"path":"notes.md","kind":"text"})"), std::string::npos) << files;
    EXPECT_EQ(files.find(".env"), std::string::npos) << "hidden files are not offered";

    // The open dashboards only, each with its tree and market data; the overlay's agent holds the same.
    std::set<std::string> ids;
    for (const auto& dashboard : *doc.find("dashboards")->as_array()) {
        EXPECT_EQ(keys_of(&dashboard), (std::vector<std::string>{"id", "name", "layout", "market_data"}));
        ids.insert(*dashboard.find("id")->as_string());
    }
    // A set is used because the order of the open dashboards is not part of what this test
    // promises.
    EXPECT_EQ(ids, (std::set<std::string>{"A.orvane.json", "Trading/B.orvane.json"}));
    ASSERT_TRUE(main().overlay_agent);
    EXPECT_EQ(main().overlay_agent->read(cx.app()).workspace_snapshot, main().last_workspace_snapshot) << "one shared document";
    EXPECT_EQ(main().overlay_agent->read(cx.app()).dashboard_count, 2u);

    // A light theme reads as "dark": false; a file page shows the file, cut at 64 KiB, as soon as
    // its tab is shown.
    fs::create_directories(layouts() / "notes");
    // One byte more than 64 KiB (65,536), the smallest file that has to be cut. The snapshot must
    // hold exactly 65,536 bytes and say that it was truncated.
    std::ofstream(layouts() / "notes/big.md") << std::string(65'537, 'n');
    update([](MainView& v, Context<MainView>& vcx) {
        v.settings_cache = data::SettingsData{};
        v.settings_cache->darkMode = "light";
        // Nothing here publishes a snapshot by hand; opening the file tab has to do so itself for
        // the checks below to pass.
        v.open_file_tab("notes/big.md", vcx);
    });
    // A new reference is needed because opening the tab published another document; `doc` above
    // was bound to the earlier one.
    const json::Value& next = *main().last_workspace_snapshot;
    EXPECT_EQ(*next.find("terminal")->find("settings")->find("dark"), json::Value(false));
    const json::Value* app = next.find("terminal")->find("app");
    EXPECT_EQ(*app->find("page"), json::Value("file"));
    EXPECT_EQ(*app->find("active_file"), json::Value("notes/big.md"));
    EXPECT_EQ(app->find("active_file_content")->as_string()->size(), 65'536u);
    EXPECT_EQ(*app->find("active_file_truncated"), json::Value(true));
}

TEST_F(AgentDirectives, TheSnapshotReachesTheAgentPaneOfADetachedDashboard) {
    open_with_desk_detached("agent");
    if (HasFatalFailure()) return;
    const auto detached = detached_dashboard_views(cx.app());
    ASSERT_EQ(detached.size(), 1u);
    // The detached window has its own grid, separate from the main window's, and the snapshot has
    // to reach the panes that this grid made.
    const auto renderer = detached.front().second.read(cx.app()).grid;
    std::optional<Entity<AgentPanel>> pane;
    // Panels are held as views of no particular kind, so each is tried as an agent panel and the
    // others are passed over.
    for (const auto& [id, record] : *renderer.read(cx.app()).panels)
        if (auto panel = record.view.downcast<AgentPanel>()) pane = *panel;
    ASSERT_TRUE(pane) << "the window's grid made its agent pane";

    update([](MainView& v, Context<MainView>& vcx) { v.publish_workspace_snapshot(vcx); });
    const auto& snapshot = main().last_workspace_snapshot;
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(pane->read(cx.app()).workspace_snapshot, snapshot);
    // Both dashboards count as open, one in a tab and one in its own window.
    EXPECT_EQ(pane->read(cx.app()).dashboard_count, 2u);
    EXPECT_EQ(pane->read(cx.app()).pane_count, 1u) << "Main's chart; an agent pane has no market data";
    EXPECT_EQ(renderer.read(cx.app()).agent_context, snapshot) << "a pane the window adds later starts with it too";
    std::set<std::string> ids;
    for (const auto& dashboard : *snapshot->find("dashboards")->as_array()) ids.insert(*dashboard.find("id")->as_string());
    EXPECT_EQ(ids, (std::set<std::string>{"Desk.orvane.json", "Main.orvane.json"})) << "its tab is closed, its window open";
    const std::string saved = json::to_text(*snapshot->find("terminal")->find("saved_dashboards"));
    EXPECT_NE(saved.find(R"({"id":"Desk.orvane.json","name":"Desk","open":true,"detached":true})"), std::string::npos) << saved;
}

// Opening a dashboard shown in a window of its own brings that window forward and adds no tab; a
// window closed earlier in the same reply no longer counts, and the dashboard opens in a tab.
TEST_F(AgentDirectives, OpeningADetachedDashboardBringsItsWindowForward) {
    open_with_desk_detached("chart");
    if (HasFatalFailure()) return;
    // The window's id is kept so the test can still ask about it after it closes; the lookup is
    // expected to find nothing then.
    const auto desk = detached_dashboard_window(cx.app(), "Desk.orvane.json");
    ASSERT_TRUE(desk);
    EXPECT_EQ(run(R"({"action":"open_dashboard","dashboard":"Desk"})").message,
              "Focused Desk.orvane.json on its detached window.");
    // Exactly one request is expected: none would leave the window behind others, and a second
    // would mean the directive acted twice.
    EXPECT_EQ(std::ranges::count(cx.platform_window(*desk).requests(), "activate"), 1);
    EXPECT_FALSE(main().dashboard_views.contains("Desk.orvane.json"));
    // "Closed" in the workspace refers to the tab. A detached dashboard therefore reads as closed
    // although its window is open, and code that asks whether a dashboard is open has to look at
    // the detached windows as well.
    EXPECT_TRUE(main().workspace.is_closed("Desk.orvane.json"));

    const auto close = json::from_text<data::TerminalAction>(R"({"action":"close_tab","dashboard":"Desk"})");
    const auto reopen = json::from_text<data::TerminalAction>(R"({"action":"open_dashboard","dashboard":"Desk"})");
    ASSERT_TRUE(close && reopen);
    std::string opened;
    // Both directives run inside one update, as they would in a single reply, so the second must
    // already see that the window was closed. Otherwise it would answer that it focused a window
    // that is going away.
    update([&](MainView& v, Context<MainView>& vcx) {
        (void)v.execute_terminal_directive(*close, std::nullopt, vcx);
        opened = v.execute_terminal_directive(*reopen, std::nullopt, vcx).message;
    });
    EXPECT_EQ(opened, "Opened Desk.orvane.json.");
    EXPECT_EQ(cx.app().window(*desk), nullptr);
    EXPECT_EQ(main().active_dashboard_id(), "Desk.orvane.json");
    EXPECT_FALSE(main().workspace.is_closed("Desk.orvane.json"));
}

// A market change for every open dashboard reaches one shown in a window of its own.
TEST_F(AgentDirectives, AMarketChangeReachesADetachedDashboard) {
    open_with_desk_detached("chart");
    if (HasFatalFailure()) return;
    EXPECT_EQ(run(R"({"action":"set_market","symbol":"SOL/USDT"})").message, "Updated 2 panes across 2 dashboards.");
    // The detached dashboard's file may be written a little later than the directive returns, so
    // the test waits for it before it reads Main's.
    ASSERT_TRUE(settle([&] { return pane_config("Desk.orvane.json", "symbol") == "SOL/USDT"; }));
    EXPECT_EQ(pane_config("Main.orvane.json", "symbol"), "SOL/USDT");
}

// A market change whose layout files cannot be written, in either window: each failure is shown
// once, and the copies the dashboards are opened from again keep what the files hold.
TEST_F(AgentDirectives, AMarketChangeThatCannotBeSavedIsShownAndLeavesTheCopies) {
    open_with_desk_detached("chart");
    if (HasFatalFailure()) return;
    for (const char* rel : {"Desk.orvane.json", "Main.orvane.json"}) {
        // Puts a folder with something in it where each layout file was. Neither writing to that
        // path nor moving a finished file over it can succeed, so both saves are bound to fail.
        fs::remove(layouts() / rel);
        fs::create_directories(layouts() / rel / "blocker");
    }
    // The count tells how many panes took the new market, not how many files were saved, so it
    // stays at 2 although both saves fail.
    EXPECT_EQ(run(R"({"action":"set_market","symbol":"SOL/USDT"})").message, "Updated 2 panes across 2 dashboards.");
    // Each failure is told in the window that shows the dashboard.
    const auto messages = [&](WindowId in) {
        std::vector<std::string> texts;
        for (const auto& note : quenril::Root::read(cx.window(in), cx.app()).notification_list().read(cx.app()).notifications()) {
            const std::string& text = *note.read(cx.app()).message();
            texts.push_back(text.substr(0, text.find(':')));
        }
        return texts;
    };
    const auto desk_window = detached_dashboard_window(cx.app(), "Desk.orvane.json");
    ASSERT_TRUE(desk_window);
    EXPECT_EQ(messages(*desk_window), (std::vector<std::string>{"Could not save Desk.orvane.json"}));
    EXPECT_EQ(messages(window), (std::vector<std::string>{"Could not save Main.orvane.json"}));
    for (const char* rel : {"Desk.orvane.json", "Main.orvane.json"}) {
        SCOPED_TRACE(rel);
        const auto* copy = main().workspace.find_dashboard(rel);
        ASSERT_TRUE(copy);
        // The layout kept for reopening must not run ahead of the file. If it held SOL/USDT,
        // reopening the dashboard would show a change that was never saved.
        EXPECT_EQ(json::to_text(copy->layout).find("SOL/USDT"), std::string::npos);
    }
    // A detached dashboard has a second copy, kept with the detached windows, and the same rule
    // holds for it.
    EXPECT_EQ(json::to_text(main().workspace.detached_dashboards().at("Desk.orvane.json").layout).find("SOL/USDT"),
              std::string::npos);
}

// A dashboard read from a file at the reader's bound, whose panes have no settings: a market
// would make an object of the deepest chart's, one level past what the file can hold. The push is
// refused, the agent is told why, the trader sees it, and the file stays as it was.
TEST_F(AgentDirectives, AMarketPushTheLayoutFileCannotHoldIsRefusedAndTold) {
    // Builds a tree nested as deep as asked: it starts from a chart without settings and wraps it
    // in one split after another, each with a news pane beside it. With two splits, `s1` holds
    // `p1` and `s0`, and `s0` holds `p0` and the chart, so the chart is always the deepest pane.
    const auto chain = [](std::size_t splits) {
        std::string node = data::testing::pane("deep", "chart", "null");
        for (std::size_t k = 0; k < splits; ++k) {
            node = data::testing::split("s" + std::to_string(k), "vertical", data::testing::pane("p" + std::to_string(k), "news", "null"),
                                        node);
        }
        return node;
    };
    // Finds the limit by trying: the depth grows until one more split would no longer fit. The
    // test thus stays at the edge if the limit changes, with no depth written here.
    std::size_t splits = 1;
    while (data::fits_layout_file(data::testing::tree(chain(splits + 1)))) ++splits;
    fs::create_directories(layouts());
    const std::string file = R"({"version":1,"name":"Deep","tree":)" + chain(splits) + "}";
    std::ofstream(layouts() / "Deep.orvane.json") << file;
    // Makes sure the file can be read as it stands, so that the later refusal is due to the market
    // change and not to a layout that was broken from the start.
    ASSERT_TRUE(json::parse(file));
    ASSERT_TRUE(TabSettings::save(false, {StartupMode::restore, {"Deep.orvane.json"}, {}, {}}));
    ASSERT_TRUE(data::workspace_set_active_layout("Deep.orvane.json"));
    open();
    ASSERT_EQ(main().active_dashboard_id(), "Deep.orvane.json");
    // Taken after opening, so anything the window writes while it starts is not mistaken for an
    // effect of the directive.
    const std::string before = read_text(layouts() / "Deep.orvane.json");

    // The chart's settings are null, and storing a symbol turns them into an object. That adds the
    // single level the file has no room for.
    const UiActionResult result = run(R"({"action":"set_market","symbol":"SOL/USDT"})");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, data::kTreeTooDeepForLayoutFile);
    cx.run_until_parked();
    const auto& shown = quenril::Root::read(cx.window(window), cx.app()).notification_list().read(cx.app()).notifications();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(*shown.back().read(cx.app()).message(), data::kTreeTooDeepForLayoutFile);
    // Compared as a plain condition, so a failure does not print two copies of a very deep layout.
    EXPECT_TRUE(read_text(layouts() / "Deep.orvane.json") == before);
}

TEST_F(AgentDirectives, TheSnapshotListsTwoHundredOfTwoHundredAndFiftyDashboards) {
    // Names run from D000 to D249, padded to three digits so that they are distinct and sort in
    // number order.
    for (int i = 0; i < 250; ++i)
        write_layout(layouts(), fmt::format("D{:03}.orvane.json", i), fmt::format("D{:03}", i), "chart");
    open();
    update([](MainView& v, Context<MainView>& vcx) { v.publish_workspace_snapshot(vcx); });
    const json::Value* terminal = main().last_workspace_snapshot->find("terminal");
    // The list stops at 200 entries, while the count beside it still gives the true 250, so the
    // model can tell that the list is incomplete.
    EXPECT_EQ(terminal->find("saved_dashboards")->as_array()->size(), 200u);
    EXPECT_EQ(*terminal->find("saved_dashboard_count"), json::Value(std::uint64_t{250}));
    EXPECT_LE(terminal->find("workspace_files")->as_array()->size(), 300u);
}

// The whole turn from the workspace overlay: a question typed and sent, a reply whose trade,
// terminal, UI and file directives all act, in that order, on the main window.
struct AgentTurn : AgentDirectives {
    // The order matters: the base fixture provides the app, the simulator must be running before
    // its address can go into the provider settings, and the services are installed before a test
    // opens the main window, whose overlay agent uses them.
    void SetUp() override {
        AgentDirectives::SetUp();
        ASSERT_TRUE(sim.start());
        // Settings go to a temporary folder and keys to a keyring held in memory, so a test run
        // does not touch the provider settings or stored keys of the machine it runs on.
        settings = std::make_shared<agent::AgentProviderSettings>(temp.path(), keyring, environment);
        ASSERT_TRUE(settings->save_agent_config({sim.base_url(), "sk-test", std::string("sim-large")}));
        set_agent_services(cx.app(), orvane::testing::test_agent_services(settings, temp.path(), trades));
    }
    // Looks the panel up again on every call, so polling loops see its current state.
    const AgentPanel& overlay() { return main().overlay_agent->read(cx.app()); }
    // Sends a question the way a trader does. It waits for the model list first, then clicks a
    // little inside the composer's top left corner to give it the focus, because typed text goes
    // to whatever has the focus.
    void ask(std::string_view text) {
        ASSERT_TRUE(settle([&] { return !overlay().models_loading; }));
        const auto box = cx.bounds_of(window, "agent-overlay-composer");
        cx.simulate_click(window, {box.origin.x + px(30), box.origin.y + px(20)});
        cx.simulate_input(window, text);
        cx.simulate_click_on(window, "agent-overlay-send");
    }
    // Waits for the whole turn, including any further request the agent makes after a file read.
    // The test clock moves one second on every poll, so work waiting on a timer can proceed; the
    // result is false if the agent is still busy when the wait ends.
    bool finish() {
        return settle([&] {
            cx.advance_clock(1s);
            return !overlay().busy;
        });
    }

    orvane::testing::TempFolder temp{"orvane-agent-turn"};
    tools::ChatSim sim;
    agent::AgentEnvironment environment;
    std::shared_ptr<platform::credentials::MemoryKeyring> keyring = std::make_shared<platform::credentials::MemoryKeyring>();
    std::shared_ptr<agent::AgentProviderSettings> settings;
    data::SharedTradeStore trades;
};

TEST_F(AgentTurn, AReplyActsOnTheWorkspaceInTradeTerminalUiOrder) {
    open_workspace();
    // The UI block comes first in the reply but runs after the terminal block that made its
    // dashboard; the file step reads and writes workspace files.
    sim.push_chat_answer(tools::ChatSim::reply(
        "Setting up.\n"
        "```ui\n{\"action\":\"set_module\",\"pane\":\"#1\",\"module_type\":\"chart\",\"config\":{\"symbol\":\"ETH/USDT\"}}\n```\n"
        "```terminal\n{\"action\":\"create_dashboard\",\"name\":\"Scalp\"}\n```\n"
        "```trade\n{\"action\":\"place_order\",\"symbol\":\"BTCUSDT\",\"side\":\"buy\",\"margin\":100,\"price\":64000}\n```\n"
        "```file\n{\"action\":\"write\",\"path\":\"notes/plan.md\",\"content\":\"buy the dip\"}\n```\n"
        "```file\n{\"action\":\"write\",\"path\":\".hidden/x.md\",\"content\":\"no\"}\n```\n"
        "```ui\n{not json}\n```\n"));
    ask("Make me a scalping desk");
    ASSERT_TRUE(finish());
    // The snapshot travels as text inside the JSON request, hence the escaped quotes. The count is
    // 3, for A, B and C, because the question was sent before the reply created Scalp.
    EXPECT_NE(sim.requests().back().body.find(R"(\"saved_dashboard_count\":3)"), std::string::npos)
        << "the request carries the published snapshot";

    ASSERT_EQ(overlay().messages.size(), 1u);
    const auto& message = overlay().messages[0];
    ASSERT_EQ(message.trade_receipts.size(), 1u);
    EXPECT_TRUE(message.trade_receipts[0].ok);
    ASSERT_EQ(message.terminal_receipts.size(), 1u);
    EXPECT_EQ(message.terminal_receipts[0].message, "Created 'Scalp'.");
    // The malformed block gets a receipt of its own instead of being dropped, so two blocks give
    // two receipts.
    ASSERT_EQ(message.ui_receipts.size(), 2u);
    EXPECT_TRUE(message.ui_receipts[0].ok) << message.ui_receipts[0].message;
    EXPECT_EQ(message.ui_receipts[0].dashboard, "Scalp.orvane.json") << "the new dashboard is the active one";
    EXPECT_FALSE(message.ui_receipts[1].ok);
    EXPECT_TRUE(message.ui_receipts[1].message.starts_with("malformed ui directive: "));
    // The 11 bytes are the length of "buy the dip". The hidden path is refused before anything is
    // created, which is why the `.hidden` folder must not exist either.
    ASSERT_EQ(message.file_receipts.size(), 2u);
    EXPECT_EQ(message.file_receipts[0].message, "Saved notes/plan.md (11 bytes).");
    EXPECT_EQ(message.file_receipts[1].message, "Hidden files and folders are not available to the Agent.");
    EXPECT_EQ(read_text(layouts() / "notes/plan.md"), "buy the dip");
    EXPECT_FALSE(fs::exists(layouts() / ".hidden"));

    // The UI change went through the registry's grid, so the layout file holds it.
    ASSERT_TRUE(settle([&] { return pane_config("Scalp.orvane.json", "symbol") == "ETH/USDT"; }));
    const auto& registry = cx.app().global<data::DashboardRegistry>();
    EXPECT_TRUE(data::registry_entry_for_id(registry, "Scalp.orvane.json"));
    // B is open but not on show, and it must be registered all the same so that directives can
    // reach it.
    EXPECT_TRUE(data::registry_entry_for_id(registry, "Trading/B.orvane.json"));
}

// A write without a path goes to the file on show; an open editor with unsaved changes blocks it
// unless forced, and a forced write reloads the editor.
TEST_F(AgentTurn, AWriteToAnOpenFileWaitsForItsUnsavedChangesUnlessForced) {
    open_workspace();
    fs::create_directories(layouts() / "notes");
    std::ofstream(layouts() / "notes/plan.md") << "old";
    update([](MainView& v, Context<MainView>& vcx) { v.open_file_tab("notes/plan.md", vcx); });
    ASSERT_TRUE(main().file_editors.contains("notes/plan.md"));
    const auto editor = main().file_editors.at("notes/plan.md");
    // Marks the editor as changed without typing into it. The file on disk still says "old", so a
    // write that slipped past the check would be visible.
    editor.update(cx.app(), [](FileEditor& e, FileEditor::Cx&) { e.dirty = true; });

    // Both writes aim at the same file, the first through the tab on show and the second by path.
    // They run in order, so the refusal has to come first and must leave the buffer and the file
    // for the forced write to replace.
    sim.push_chat_answer(tools::ChatSim::reply(
        "Updating.\n"
        "```file\n{\"action\":\"write\",\"content\":\"new\"}\n```\n"
        "```file\n{\"action\":\"write\",\"path\":\"notes/plan.md\",\"content\":\"new\",\"force\":true}\n```\n"));
    ask("Rewrite my plan");
    ASSERT_TRUE(finish());
    const auto& receipts = overlay().messages.at(0).file_receipts;
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(receipts[0].message, "notes/plan.md has unsaved changes; save it or pass force:true to overwrite the buffer.");
    EXPECT_EQ(receipts[1].message, "Saved notes/plan.md (3 bytes).");
    EXPECT_EQ(read_text(layouts() / "notes/plan.md"), "new");
    // After a forced write the editor must hold the new text and count as unchanged; if it kept
    // the old buffer, a later save would undo the agent's write.
    EXPECT_FALSE(editor.read(cx.app()).dirty);
    EXPECT_EQ(editor.read(cx.app()).content, std::optional<std::string>("new"));
}

TEST_F(AgentTurn, ReadsComeBackToTheModelFiveFilesAtATime) {
    // Seven files, two more than one read allows, so both the accepted and the skipped side are
    // covered.
    for (int i = 1; i <= 7; ++i) {
        fs::create_directories(layouts() / "notes");
        std::ofstream(layouts() / fmt::format("notes/n{}.md", i)) << "note " << i;
    }
    open_workspace();
    sim.push_chat_answer(tools::ChatSim::reply(
        "```file\n{\"action\":\"read\",\"paths\":[\"notes/n1.md\",\"notes/n2.md\",\"notes/n3.md\",\"notes/n4.md\","
        "\"notes/n5.md\",\"notes/n6.md\",\"notes/n7.md\"]}\n```\n"));
    // A read needs a second answer: the file contents go back to the model in another request, and
    // this is the reply to it.
    sim.push_chat_answer(tools::ChatSim::reply("All read."));
    ask("Summarise my notes");
    ASSERT_TRUE(finish());
    const auto& message = overlay().messages[0];
    // One receipt per requested path, the skipped ones included, so nothing the model asked for
    // goes unanswered. "note 5" is 6 bytes long.
    ASSERT_EQ(message.file_receipts.size(), 7u);
    EXPECT_EQ(message.file_receipts[4].message, "Read notes/n5.md (6 bytes).");
    EXPECT_EQ(message.file_receipts[5].message, "Skipped notes/n6.md: at most 5 files per read.");
    // The last request is the one that carries the file contents. Line breaks are escaped inside
    // its JSON, so the search below looks for a backslash and an n.
    const std::string second = sim.requests().back().body;
    EXPECT_NE(second.find("--- notes/n5.md ---\\nnote 5"), std::string::npos);
    EXPECT_EQ(second.find("--- notes/n6.md ---"), std::string::npos);
    // The message ends with the text of the second answer, not with the first reply that only
    // asked for the files.
    EXPECT_EQ(message.response, "All read.");
}

}  // namespace
}  // namespace orvane::ui::testing
