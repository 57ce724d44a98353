// The main view's state: construction from the files of a configuration folder, the first start's
// seeded workspace and the start-up modes, the tab file it keeps, and sign-in, session restore and
// sign-out against the account double.
#include "tests/src/components/mainview/main_view_fixture.hpp"

#include "platform/time/time.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/alerts_panel/alerts_panel.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"
#include "src/data/alerts/shared_alerts.hpp"
#include "src/data/auth/session_service.hpp"
#include "src/data/layout_workspace/layout_files.hpp"
#include "src/data/layout_workspace/tab_settings.hpp"
#include "src/data/layout_workspace/workspace_paths.hpp"
#include "src/data/pane_layout/pane_tree.hpp"
#include "src/data/unreadable_files.hpp"
#include "tests/support/file_opens.hpp"
#include "tests/support/scene_checker.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

namespace orvane::ui::testing {
namespace {

using data::StartupMode;
using data::TabSettings;

std::string theme_name(App& app) {
    const auto& theme = quenril::Theme::global(app);
    const auto& config = theme.mode == quenril::ThemeMode::Dark ? theme.dark_theme : theme.light_theme;
    return config ? config->name : std::string();
}

TEST_F(MainViewTest, ConstructionTable) {
    struct Case {
        const char* name;
        bool stored_session;
        std::optional<std::string> guest_file, cloud_file;
        bool cached;
        std::string theme;  // the preset applied
        bool dark;
        std::optional<std::string> cached_server;
    };
    const Case cases[] = {
        {"no session, no file: guest with an empty cache, drawn as the empty record", false, std::nullopt, std::nullopt, false,
         "gruvbox", false, std::nullopt},
        {"a file that does not read counts as none", false, "{not a record", std::nullopt, false, "gruvbox", false,
         std::nullopt},
        {"no theme gives gruvbox; Dark is not dark", false, R"({"darkMode":"Dark"})", std::nullopt, true, "gruvbox", false,
         std::nullopt},
        {"an unusable address is dropped", false, R"({"theme":"winter","darkMode":"dark","serverUrl":"ftp://x"})", std::nullopt,
         true, "winter", true, std::nullopt},
        {"a stored session without a cloud file reads the guest file", true,
         R"({"theme":"bee","serverUrl":"http://127.0.0.1:7/"})", std::nullopt, true, "bee", false, "http://127.0.0.1:7"},
        {"a stored session reads the cloud file", true, R"({"theme":"bee"})", R"({"theme":"lover","darkMode":"dark"})", true,
         "lover", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(orvane_dir());
        (void)store->remove();
        if (c.stored_session) {
            ASSERT_TRUE(store->save(session()));
        }
        if (c.guest_file) write_file(orvane_dir() / "guest_settings.json", *c.guest_file);
        if (c.cloud_file) write_file(orvane_dir() / "cloud_settings.json", *c.cloud_file);
        TestAppContext local;
        // The library's own theme starts dark, as on a system in the dark appearance.
        local.platform().set_appearance(WindowAppearance::Dark);
        quenril::init_component_library(local.app());
        auto made = MainView::create(local.app(), client());
        const MainView& v = made.read(local.app());
        EXPECT_EQ(v.page, MainPage::Home);
        EXPECT_EQ(v.restoring_session, c.stored_session) << "a stored session is restored in the background";
        EXPECT_FALSE(v.signed_in);
        EXPECT_EQ(v.settings_cache.has_value(), c.cached);
        if (v.settings_cache) {
            EXPECT_EQ(v.settings_cache->serverUrl, c.cached_server);
        }
        EXPECT_EQ(theme_name(local.app()), c.theme);
        EXPECT_EQ(quenril::Theme::global(local.app()).mode == quenril::ThemeMode::Dark, c.dark);
    }
}

// From the first frame, the Theme & Appearance rows show the look the window is drawn with, on a
// first start as after one: the library's own theme, dark or light, never shows through.
struct FirstLookCase {
    const char* what;
    std::optional<std::string> guest_file;
    quenril::ThemeMode system;
    std::string theme, label;
    bool dark;
    friend void PrintTo(const FirstLookCase& c, std::ostream* out) { *out << c.what; }
};

class FirstLook : public MainViewTest, public ::testing::WithParamInterface<FirstLookCase> {};

TEST_P(FirstLook, TheSettingsPageShowsTheLookOnScreen) {
    const FirstLookCase& c = GetParam();
    if (c.guest_file) write_file(orvane_dir() / "guest_settings.json", *c.guest_file);
    cx.app().update([&] { quenril::Theme::switch_mode(c.system, nullptr, cx.app()); });
    open();
    EXPECT_EQ(theme_name(cx.app()), c.theme) << "the preset drawn";
    EXPECT_EQ(quenril::Theme::global(cx.app()).mode == quenril::ThemeMode::Dark, c.dark) << "the appearance drawn";
    update([](MainView& v, Context<MainView>& vcx) { v.show_settings_page(vcx); });
    ASSERT_TRUE(settle([&] { return main().settings_page.has_value(); }));
    const data::AppSettings& shown = main().settings_page->read(cx.app()).settings.read(cx.app());
    EXPECT_EQ(shown.theme, c.theme);
    EXPECT_EQ(shown.dark_mode, c.dark);
    EXPECT_NE(cx.text_of(window, "settings-page").find(c.label), std::string::npos) << cx.text_of(window, "settings-page");
}

INSTANTIATE_TEST_SUITE_P(
    FirstStart, FirstLook,
    ::testing::Values(FirstLookCase{"NoFileOnADarkSystem", std::nullopt, quenril::ThemeMode::Dark, "gruvbox", "Gruvbox", false},
                      FirstLookCase{"NoFileOnALightSystem", std::nullopt, quenril::ThemeMode::Light, "gruvbox", "Gruvbox", false},
                      FirstLookCase{"ARecordNamingNoLook", R"({"timezone":"UTC"})", quenril::ThemeMode::Dark, "gruvbox",
                                    "Gruvbox", false},
                      FirstLookCase{"APresetInTheDark", R"({"theme":"winter","darkMode":"dark"})", quenril::ThemeMode::Light,
                                    "winter", "Winter", true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(MainViewTest, AFirstStartSeedsLocalWorkspaceAndShowsIt) {
    open();
    const MainView& v = main();
    ASSERT_EQ(v.workspace.dashboards().size(), 1u);
    EXPECT_EQ(v.workspace.dashboards()[0].name, "Local Workspace");
    ASSERT_TRUE(v.current_module);
    const std::string id = *v.current_module->id;
    EXPECT_EQ(id, "Local Workspace.orvane.json");
    auto tree = data::read_tree_value(v.current_module->layout);
    ASSERT_TRUE(tree);
    std::vector<std::string> kinds;
    for (const auto& pane : data::collect_panes(*tree)) kinds.push_back(pane.data->type.value_or(""));
    EXPECT_EQ(kinds, (std::vector<std::string>{"chart", "trades", "watchlist"}));
    EXPECT_EQ(v.workspace.tabs().tabs, std::vector<OpenTab>{OpenTab::dashboard(id)});
    EXPECT_EQ(data::workspace_active_layout(), id);
    const TabSettings expected{StartupMode::restore, {id}, {}, {OpenTab::dashboard(id)}};
    EXPECT_EQ(read_text(orvane_dir() / "guest_tab_settings.json"), expected.serialize());
    EXPECT_TRUE(shows("main-dashboard-workspace"));
    EXPECT_EQ(cx.text_of(window, "dashboard-tab-" + id).substr(0, 13), "Local Workspa") << "the tab in the title bar names it";
}

TEST_F(MainViewTest, SeedingTakesTheLegacyGuestTreeOnlyWhenItIsABareTree) {
    write_file(orvane_dir() / "guest_layout.json", R"({"kind":"pane","id":"only","data":{"type":"clock","config":{}}})");
    open();
    auto tree = data::read_tree_value(main().current_module->layout);
    ASSERT_TRUE(tree);
    EXPECT_EQ(data::collect_panes(*tree).at(0).data->type, "clock");
    EXPECT_TRUE(fs::exists(orvane_dir() / "guest_layout.json")) << "the legacy file stays";
}

TEST_F(MainViewTest, AnEmptyCustomWorkspaceFolderIsNotSeeded) {
    ASSERT_TRUE(data::workspace_set_root(root / "elsewhere"));
    open();
    EXPECT_TRUE(main().workspace.dashboards().empty());
    EXPECT_FALSE(main().current_module);
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
}

// Start-up reads the workspace once per load: one scan when it holds layouts, each file read
// once, and a layout that does not read kept aside once. A stored session that does not restore
// loads the guest's workspace once more, where the kept file is no layout any more.
class StartUpReadsTest : public MainViewTest {
protected:
    void start_and_check(std::uint64_t loads) {
        write_layout(layouts(), "A.orvane.json", "A", "chart");
        write_layout(layouts(), "Trading/B.orvane.json", "B", "ticker");
        write_file(layouts() / "Broken.orvane.json", "{");
        orvane::testing::FileOpens opens(layouts());
        ASSERT_TRUE(opens.ok());
        open();
        ASSERT_TRUE(settle([&] { return !main().restoring_session; }));
        EXPECT_EQ(opens.take(), (std::map<std::string, std::uint64_t>{
                                    {"A.orvane.json", loads}, {"Broken.orvane.json", 1}, {"Trading/B.orvane.json", loads}}));
        EXPECT_TRUE(opens.ok()) << "every open counted";
        std::vector<std::string> ids;
        for (const auto& module : main().workspace.dashboards()) ids.push_back(*module.id);
        EXPECT_EQ(ids, (std::vector<std::string>{"Trading/B.orvane.json", "A.orvane.json"}));
        std::size_t kept = 0;
        for (const auto& entry : fs::directory_iterator(layouts()))
            kept += entry.path().filename().string().starts_with("Broken.orvane.json.corrupt-");
        EXPECT_EQ(kept, 1u);
    }
};

TEST_F(StartUpReadsTest, AGuestStartReadsEachLayoutFileOnce) { start_and_check(1); }

TEST_F(StartUpReadsTest, AStaleSessionLoadsTheWorkspaceOnceMore) {
    ASSERT_TRUE(store->save(session("stale", "unknown-refresh", 1)));
    start_and_check(2);
}

TEST_F(MainViewTest, StartUpModes) {
    struct Case {
        const char* name;
        TabSettings stored;
        std::vector<std::string> tabs;
        std::optional<std::string> shown;
    };
    const std::string a = "A.orvane.json", b = "Trading/B.orvane.json", c = "C.orvane.json";
    const Case cases[] = {
        {"empty: no tab, nothing shown", {StartupMode::empty, {a}, {}, {}}, {}, std::nullopt},
        {"selected naming only deleted layouts: every dashboard",
         {StartupMode::selected, {}, {"gone.orvane.json"}, {}},
         {b, a, c},
         b},
        {"restore: the stored tabs that still exist", {StartupMode::restore, {c, "gone.orvane.json"}, {}, {}}, {c}, c},
        {"restore by a legacy bare name", {StartupMode::restore, {"B"}, {}, {}}, {b}, b},
        {"all, in workspace order (folders first)", {StartupMode::all, {}, {}, {}}, {b, a, c}, b},
    };
    write_layout(layouts(), a, "A", "chart");
    write_layout(layouts(), b, "B", "ticker");
    write_layout(layouts(), c, "C", "clock");
    open();
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        ASSERT_TRUE(TabSettings::save(false, tc.stored));
        ASSERT_TRUE(data::workspace_set_active_layout(std::nullopt));
        update([](MainView& v, Context<MainView>& vcx) { v.load_layout_workspace(vcx); });
        std::vector<std::string> tabs;
        for (const auto& tab : main().workspace.tabs().tabs) tabs.push_back(tab.text());
        EXPECT_EQ(tabs, tc.tabs);
        EXPECT_EQ(main().current_module ? main().current_module->id : std::nullopt, tc.shown);
        EXPECT_EQ(main().workspace.dashboards().size(), 3u) << "every dashboard stays listed";
    }
    EXPECT_EQ(TabSettings::load(false).open_tab_ids, (std::vector<std::string>{b, a, c})) << "the last load saved its tabs";
}

TEST_F(MainViewTest, ALegacyTabNameIsRewrittenOnce) {
    write_layout(layouts(), "Trading/Scalping.orvane.json", "Scalping", "chart");
    ASSERT_TRUE(TabSettings::save(false, {StartupMode::restore, {"Scalping"}, {}, {OpenTab::dashboard("Scalping")}}));
    open();
    EXPECT_EQ(TabSettings::load(false).open_tab_ids, std::vector<std::string>{"Trading/Scalping.orvane.json"});
    EXPECT_EQ(main().current_module->id, "Trading/Scalping.orvane.json");
}

TEST_F(MainViewTest, RenamingTheFolderOfTheShownDashboardKeepsItShownWithItsViewAndTab) {
    write_layout(layouts(), "Trading/A.orvane.json", "A", "chart");
    write_layout(layouts(), "Trading/Closed.orvane.json", "Closed", "clock");
    write_layout(layouts(), "B.orvane.json", "B", "ticker");
    ASSERT_TRUE(TabSettings::save(false, {StartupMode::restore, {"B.orvane.json", "Trading/A.orvane.json"}, {}, {}}));
    ASSERT_TRUE(data::workspace_set_active_layout("Trading/A.orvane.json"));
    open();
    ASSERT_EQ(main().current_module->id, "Trading/A.orvane.json");
    const auto shown = *main().active_dashboard_view;
    ASSERT_TRUE(main().workspace.is_closed("Trading/Closed.orvane.json"));

    fs::rename(layouts() / "Trading", layouts() / "Desk");
    update(
        [](MainView& v, Context<MainView>& vcx) { v.apply_path_rename(true, "Trading/A.orvane.json", "Trading", "Desk", vcx); });
    EXPECT_EQ(main().current_module->id, "Desk/A.orvane.json");
    EXPECT_EQ(main().active_dashboard_view, shown) << "the live view survives the rename";
    EXPECT_EQ(main().workspace.tabs().tabs,
              (std::vector<OpenTab>{OpenTab::dashboard("B.orvane.json"), OpenTab::dashboard("Desk/A.orvane.json")}))
        << "the tab keeps its place";
    EXPECT_TRUE(main().workspace.is_closed("Desk/Closed.orvane.json")) << "a closed dashboard stays closed";
    EXPECT_EQ(TabSettings::load(false).open_tab_ids, (std::vector<std::string>{"B.orvane.json", "Desk/A.orvane.json"}));
}

TEST_F(MainViewTest, APaneChangeIsSavedToItsLayoutAndAFailedSaveIsShown) {
    open();
    const std::string id = *main().current_module->id;
    auto home = *main().active_dashboard_view;
    const std::string pane =
        *data::collect_panes(*home.read(cx.app()).grid.read(cx.app()).grid.read(cx.app()).model.layout()).at(1).id;
    home.update(cx.app(), [&](HomePage& page, Context<HomePage>& hcx) { page.set_pane_module(pane, "clock", hcx); });
    cx.run_until_parked();
    auto saved = data::read_layout_file(layouts(), id);
    ASSERT_TRUE(saved);
    EXPECT_NE(platform::json::to_text(saved->tree).find("clock"), std::string::npos);

    // The layout's place taken by a folder: the write fails, the trader is told.
    fs::remove(layouts() / id);
    fs::create_directories(layouts() / id / "blocker");
    home.update(cx.app(), [&](HomePage& page, Context<HomePage>& hcx) { page.set_pane_module(pane, "ticker", hcx); });
    cx.run_until_parked();
    const auto& shown = quenril::Root::read(cx.window(window), cx.app()).notification_list().read(cx.app()).notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown.front().read(cx.app()).message()->starts_with("Could not save Local Workspace.orvane.json"));
    EXPECT_EQ(shown.front().read(cx.app()).kind(), std::nullopt) << "drawn as an error, not as a falling-price alert";
    EXPECT_TRUE(shows("message"));
}

// Layout files broken on disk behind open dashboards, then a reload (the explorer's refresh, a
// new file): each unreadable text is kept aside once; a dashboard with a live view keeps its tab
// and its file holds the panes on screen, so the next change to it is saved; one open as a tab
// but never shown has nothing newer than its file and leaves.
TEST_F(MainViewTest, LayoutsBrokenBehindOpenDashboardsAreKeptAsideAndWrittenFromTheirViews) {
    const std::string pane_b = R"({"kind":"pane","id":"p-B","data":{"type":"ticker","config":{}}})";
    struct Case {
        const char* name;
        std::string id;
        std::string broken;
        bool stays;
    };
    const Case cases[] = {
        {"the dashboard on show, truncated", "A.orvane.json", R"({"version":1,"name":"A","tree":{"kind":"pa)", true},
        {"a dashboard shown before, a value of the wrong type", "B.orvane.json",
         R"({"version":1,"name":"B","tree":{"kind":"split","id":"s","axis":"horizontal","ratio":"0.5","a":)" + pane_b +
             ",\"b\":" + pane_b + "}}",
         true},
        {"a tab never shown, emptied", "C.orvane.json", "", false},
    };
    write_layout(layouts(), "A.orvane.json", "A", "chart");
    write_layout(layouts(), "B.orvane.json", "B", "ticker");
    write_layout(layouts(), "C.orvane.json", "C", "clock");
    ASSERT_TRUE(TabSettings::save(false, {StartupMode::restore, {"A.orvane.json", "B.orvane.json", "C.orvane.json"}, {}, {}}));
    ASSERT_TRUE(data::workspace_set_active_layout("B.orvane.json"));
    open();
    update([](MainView& v, Context<MainView>& vcx) { v.load_and_apply_module("A.orvane.json", vcx); });
    ASSERT_EQ(main().current_module->id, "A.orvane.json");
    ASSERT_EQ(main().workspace.tabs().tabs.size(), 3u);

    for (const auto& c : cases) write_file(layouts() / c.id, c.broken);
    update([](MainView& v, Context<MainView>& vcx) { v.reload_layout_workspace(vcx); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> copies;
        for (const auto& entry : fs::directory_iterator(layouts()))
            if (entry.path().filename().string().starts_with(c.id + ".corrupt-")) copies.push_back(read_text(entry.path()));
        EXPECT_EQ(copies, std::vector<std::string>{c.broken}) << "the broken text, kept once";
        const auto& tabs = main().workspace.tabs().tabs;
        EXPECT_EQ(std::find(tabs.begin(), tabs.end(), OpenTab::dashboard(c.id)) != tabs.end(), c.stays);
        EXPECT_EQ(main().workspace.find_dashboard(c.id) != nullptr, c.stays);
        if (!c.stays) continue;
        auto saved = data::read_layout_file(layouts(), c.id);
        ASSERT_TRUE(saved) << saved.error().to_string();
        EXPECT_NE(platform::json::to_text(saved->tree).find("p-" + c.id.substr(0, 1)), std::string::npos);
    }
    EXPECT_EQ(main().current_module->id, "A.orvane.json");

    auto home = *main().active_dashboard_view;
    home.update(cx.app(), [&](HomePage& page, Context<HomePage>& hcx) { page.set_pane_module("p-A", "clock", hcx); });
    cx.run_until_parked();
    auto saved = data::read_layout_file(layouts(), "A.orvane.json");
    ASSERT_TRUE(saved);
    EXPECT_NE(platform::json::to_text(saved->tree).find("clock"), std::string::npos) << "the next change is saved";
    for (const auto& shown : quenril::Root::read(cx.window(window), cx.app()).notification_list().read(cx.app()).notifications())
        EXPECT_FALSE(shown.read(cx.app()).message()->starts_with("Could not save"));
    (void)data::take_unreadable_files();
}

// A dashboard in a folder whose name is not valid text, beside the folder it is shown like: a
// change to it is saved in its own folder, and the other dashboard's file is left alone.
TEST_F(MainViewTest, ADashboardInAFolderShownLikeAnotherIsSavedInItsOwn) {
    const std::string shown = "A\xEF\xBF\xBD", raw = "A\xff";
    write_layout(layouts(), shown + "/x.orvane.json", "valid", "chart");
    write_layout(layouts(), raw + "/x.orvane.json", "raw", "ticker");
    const std::string valid_before = read_text(layouts() / (shown + "/x.orvane.json"));
    open();
    const std::string id = raw + "/x.orvane.json";
    ASSERT_TRUE(main().workspace.find_dashboard(id));
    update([&](MainView& v, Context<MainView>& vcx) { v.load_and_apply_module(id, vcx); });
    ASSERT_EQ(main().current_module->id, id);
    auto home = *main().active_dashboard_view;
    home.update(cx.app(), [&](HomePage& page, Context<HomePage>& hcx) { page.set_pane_module("p-raw", "clock", hcx); });
    cx.run_until_parked();

    auto saved = data::read_layout_file(layouts(), id);
    ASSERT_TRUE(saved) << saved.error().to_string();
    EXPECT_NE(platform::json::to_text(saved->tree).find("clock"), std::string::npos);
    EXPECT_EQ(read_text(layouts() / (shown + "/x.orvane.json")), valid_before);

    // Neither the state file nor the tab file names it as it is shown, which after a restart
    // would be the other dashboard; and the tab file is not written again while nothing changed.
    EXPECT_NE(data::load_workspace_state().active_layout, shown + "/x.orvane.json");
    const data::TabSettings tabs = data::TabSettings::load(false);
    ASSERT_EQ(main().workspace.tabs().tabs.size(), 2u);
    EXPECT_EQ(tabs.open_tabs, (std::vector{data::OpenTab::dashboard(shown + "/x.orvane.json")}));
    const fs::path tab_file = orvane_dir() / "guest_tab_settings.json";
    struct stat before {};
    ASSERT_EQ(::stat(tab_file.c_str(), &before), 0);
    update([](MainView& v, Context<MainView>&) { v.persist_open_tabs(); });
    struct stat after {};
    ASSERT_EQ(::stat(tab_file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten";
}

// Split after split of one pane: each is saved, the one whose layout file would not read back
// is refused and told, and the layout on disk still reads as the dashboard the trader sees.
TEST_F(MainViewTest, SplittingAPaneAgainAndAgainStopsWhereItsLayoutStillReads) {
    open();
    const std::string id = *main().current_module->id;
    auto home = *main().active_dashboard_view;
    const auto& model = home.read(cx.app()).grid.read(cx.app()).grid.read(cx.app()).model;
    const std::string pane = *data::collect_panes(*model.layout()).at(0).id;
    for (int k = 0; k < 140; ++k) {
        home.update(cx.app(), [&](HomePage& page, Context<HomePage>& hcx) {
            page.apply_command(SplitPane{pane, data::Axis::Horizontal}, hcx);
        });
    }
    cx.run_until_parked();
    const auto& shown = quenril::Root::read(cx.window(window), cx.app()).notification_list().read(cx.app()).notifications();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(*shown.back().read(cx.app()).message(), data::kTreeTooDeepForLayoutFile);

    auto saved = data::read_layout_file(layouts(), id);
    ASSERT_TRUE(saved) << saved.error().to_string();
    auto tree = data::read_tree_value(saved->tree);
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_TRUE(*tree == *model.layout());
    EXPECT_GT(data::count_panes_and_depth(*tree).depth, 100u);
}

TEST_F(MainViewTest, SignInShowsRestoringUntilTheAccountSettingsArriveThenTheSignedInHomePage) {
    sim.set_settings("user-1", R"({"theme":"lover","darkMode":"dark","timezone":"Europe/Berlin"})");
    open();
    update([](MainView& v, Context<MainView>& vcx) { v.show_login_page(vcx); });
    EXPECT_FALSE(shows("sidebar-logo-header")) << "the sign-in page has no sidebar";
    // The trader signs in on the hosted login page with the simulated account.
    auto page = *main().login_page;
    (void)cx.app().update_window(window, [&](Window& w, App& app) {
        page.update(app, [&](LoginPage& login, Context<LoginPage>&) {
            login.email_input->update(app, [&](auto& input, auto& icx) { input.set_value("trader@example.com", w, icx); });
            login.password_input->update(app, [&](auto& input, auto& icx) { input.set_value("secret-pw", w, icx); });
        });
    });
    cx.simulate_click_on(window, "login-btn");
    ASSERT_TRUE(settle([&] { return main().signed_in; }));
    EXPECT_EQ(main().page, MainPage::Home);
    ASSERT_TRUE(settle([&] { return !main().restoring_session; }));
    ASSERT_TRUE(main().settings_cache);
    EXPECT_TRUE(main().signed_in);
    EXPECT_EQ(main().page, MainPage::Home);
    EXPECT_EQ(main().settings_cache->timezone, "Europe/Berlin");
    EXPECT_EQ(theme_name(cx.app()), "lover");
    EXPECT_TRUE(main().current_module) << "the workspace was loaded again for the account";
    EXPECT_EQ(cx.text_of(window, "avatar-initials-container"), "ST");
    EXPECT_FALSE(shows("guest-no-data-banner"));
    EXPECT_TRUE(fs::exists(orvane_dir() / "cloud_tab_settings.json")) << "the account keeps its own tab file";
}

// An account that holds no settings leaves the look on screen in force: the settings page shows
// it rather than the empty record's, so the next save keeps the trader's preset.
TEST_F(MainViewTest, AnAccountWithoutSettingsKeepsTheLookOnScreenOnTheSettingsPage) {
    write_file(orvane_dir() / "guest_settings.json", R"({"theme":"winter","darkMode":"dark","timezone":"Asia/Tokyo"})");
    open();
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(settle([&] { return !main().restoring_session; }));
    EXPECT_EQ(theme_name(cx.app()), "winter");
    EXPECT_EQ(quenril::Theme::global(cx.app()).mode, quenril::ThemeMode::Dark);
    ASSERT_TRUE(main().settings_cache);
    EXPECT_FALSE(main().settings_cache->timezone) << "the guest's other settings are not the account's";

    update([](MainView& v, Context<MainView>& vcx) { v.show_settings_page(vcx); });
    ASSERT_TRUE(settle([&] { return main().settings_page.has_value(); }));
    const auto page = *main().settings_page;
    const data::AppSettings& shown = page.read(cx.app()).settings.read(cx.app());
    EXPECT_EQ(shown.theme, "winter");
    EXPECT_TRUE(shown.dark_mode);

    // The trader turns Dark Mode off: the account stores the preset on screen in the light.
    page.read(cx.app()).settings.update(cx.app(), [](data::AppSettings& s, auto&) { s.dark_mode = false; });
    commit_settings_change(page.read(cx.app()).commit_handles(), cx.app());
    cx.advance_clock(std::chrono::seconds(1));
    ASSERT_TRUE(settle([&] { return sim.settings_of("user-1").has_value(); }));
    const auto record = data::SettingsData::deserialize(*sim.settings_of("user-1"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->theme_choice(), (data::ThemeChoice{"winter", false}));
    EXPECT_EQ(theme_name(cx.app()), "winter");
    EXPECT_EQ(quenril::Theme::global(cx.app()).mode, quenril::ThemeMode::Light);
}

TEST_F(MainViewTest, AStoredSessionIsRestoredBehindTheRestoringScreen) {
    sim.issue_tokens("user-1", "acc", "ref");
    ASSERT_TRUE(store->save(session()));
    sim.hold_answers(true);  // the restore's refresh waits until the screen is checked
    open();
    EXPECT_TRUE(shows("restoring-session"));
    EXPECT_EQ(cx.text_of(window, "restoring-session"), "Restoring session\u2026");
    EXPECT_FALSE(shows("main-dashboard-workspace"));
    sim.hold_answers(false);
    ASSERT_TRUE(settle([&] { return !main().restoring_session; }));
    EXPECT_TRUE(main().signed_in);
    EXPECT_TRUE(shows("main-dashboard-workspace"));
}

TEST_F(MainViewTest, AFailedRestoreLeavesAGuest) {
    ASSERT_TRUE(store->save(session("stale", "unknown-refresh", 1)));
    open();
    ASSERT_TRUE(settle([&] { return !main().restoring_session; }));
    EXPECT_FALSE(main().signed_in);
    EXPECT_EQ(cx.text_of(window, "avatar-initials-container"), "G");
}

TEST_F(MainViewTest, SignOutReturnsToTheGuestHomePageEvenWithTheServiceUnreachable) {
    write_file(orvane_dir() / "guest_settings.json", R"({"theme":"winter"})");
    open();
    auto signed_in = main().api_client;
    ASSERT_TRUE(data::login_with_password(signed_in, "trader@example.com", "secret-pw"));
    update([](MainView& v, Context<MainView>& vcx) { v.handle_login_event(LoginEvent::SignedIn, vcx); });
    ASSERT_TRUE(settle([&] { return !main().restoring_session; }));
    EXPECT_EQ(cx.text_of(window, "avatar-initials-container"), "ST");
    sim.stop();
    update([](MainView& v, Context<MainView>& vcx) { v.on_sign_out_clicked(vcx); });
    ASSERT_TRUE(settle([&] { return !main().signed_in; }));
    EXPECT_EQ(main().page, MainPage::Home);
    EXPECT_EQ(theme_name(cx.app()), "winter") << "the guest settings are applied";
    EXPECT_FALSE(store->load().value_or(std::nullopt)) << "the stored session is gone";
    EXPECT_EQ(cx.text_of(window, "avatar-initials-container"), "G");
}

// A restart with a stored session whose token the service no longer takes: once its refresh is
// refused too the trader is signed out, told so and offered sign-in, with the workspace and the
// look on screen kept; a token that only ran out is renewed, and a failing service signs nobody out.
struct RefusedSessionCase {
    const char* name;
    void (*service)(tools::AccountSim&);  // what the service knows of the stored session
    bool ends;
    bool renewed = false;
    friend void PrintTo(const RefusedSessionCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedSessionTest : public MainViewTest, public ::testing::WithParamInterface<RefusedSessionCase> {};

TEST_P(RefusedSessionTest, AtRestart) {
    const RefusedSessionCase& c = GetParam();
    c.service(sim);
    write_file(orvane_dir() / "cloud_settings.json", R"({"theme":"winter","darkMode":"dark"})");
    const auto far_ahead = static_cast<std::int64_t>(platform::time::unix_seconds()) + 3600;
    ASSERT_TRUE(store->save(session("secret-access", "secret-refresh", far_ahead)));
    open();
    ASSERT_TRUE(settle([&] { return !main().restoring_session && sim.count("GET", "/api/settings") > 0; }));
    if (!c.ends) {
        ASSERT_TRUE(settle([&] { return sim.count("GET", "/api/alerts") > 0; }));
        // The renewal runs off the UI thread and may land after the alerts' first answer.
        if (c.renewed) {
            ASSERT_TRUE(settle([&] {
                const auto stored = store->load().value_or(std::nullopt);
                return stored && stored->access_token != "secret-access";
            }));
        }
        cx.run_until_parked();
        EXPECT_TRUE(main().signed_in);
        EXPECT_FALSE(shows("session-ended-banner"));
        EXPECT_EQ(cx.text_of(window, "avatar-initials-container"), "ST");
        const auto stored = store->load().value_or(std::nullopt);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->access_token != "secret-access", c.renewed);
        return;
    }
    ASSERT_TRUE(settle([&] { return !main().signed_in; }));
    cx.run_until_parked();
    EXPECT_EQ(cx.text_of(window, "avatar-initials-container"), "G");
    EXPECT_EQ(cx.text_of(window, "session-ended-message"), "Session expired. Sign in again.");
    EXPECT_FALSE(store->load().value_or(std::nullopt)) << "dropped as a sign-out drops it";
    EXPECT_FALSE(main().api_client.session());
    EXPECT_EQ(theme_name(cx.app()), "winter") << "the settings on screen stay";
    EXPECT_TRUE(main().current_module) << "the dashboard on screen stays";
    EXPECT_EQ(main().alerts_panel->read(cx.app()).sync_status(), "SIGNED OUT");

    cx.simulate_click_on(window, "session-sign-in-btn");
    cx.run_until_parked();
    EXPECT_EQ(main().page, MainPage::Login);
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(settle([&] { return !main().restoring_session; }));
    EXPECT_TRUE(main().signed_in);
    EXPECT_FALSE(shows("session-ended-banner"));
    EXPECT_EQ(cx.text_of(window, "avatar-initials-container"), "ST");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSessionTest,
    ::testing::Values(
        // The double knows none of the tokens, as after its restart with a fresh key.
        RefusedSessionCase{"ServiceRestartedWithAFreshKey", [](tools::AccountSim&) {}, true},
        // Only the access token is refused: the refresh renews the session.
        RefusedSessionCase{"AccessTokenRanOut",
                           [](tools::AccountSim& s) { s.issue_tokens("user-1", "other-access", "secret-refresh"); }, false,
                           true},
        // A passing fault of the service is no refusal.
        RefusedSessionCase{"SettingsAnswer503",
                           [](tools::AccountSim& s) {
                               s.issue_tokens("user-1", "secret-access", "secret-refresh");
                               s.fail_next("/api/settings", 503, "busy");
                           },
                           false}),
    [](const auto& info) { return std::string(info.param.name); });

// Without guest settings, a sign-out draws the window with the look the settings page then shows
// (the empty record's), not the account's.
TEST_F(MainViewTest, ASignOutWithoutGuestSettingsDrawsTheLookTheSettingsPageShows) {
    sim.set_settings("user-1", R"({"theme":"lover","darkMode":"dark"})");
    open();
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(settle([&] { return !main().restoring_session && theme_name(cx.app()) == "lover"; }));
    ASSERT_FALSE(fs::exists(orvane_dir() / "guest_settings.json"));
    update([](MainView& v, Context<MainView>& vcx) { v.on_sign_out_clicked(vcx); });
    ASSERT_TRUE(settle([&] { return !main().signed_in; }));
    EXPECT_EQ(theme_name(cx.app()), "gruvbox");
    EXPECT_EQ(quenril::Theme::global(cx.app()).mode, quenril::ThemeMode::Light);
    update([](MainView& v, Context<MainView>& vcx) { v.show_settings_page(vcx); });
    ASSERT_TRUE(settle([&] { return main().settings_page.has_value(); }));
    const data::AppSettings& shown = main().settings_page->read(cx.app()).settings.read(cx.app());
    EXPECT_EQ((data::ThemeChoice{shown.theme, shown.dark_mode}), (data::ThemeChoice{"gruvbox", false}));
}

// What belongs to the account follows the session: the summary is fetched at the sign-in (not
// only once the profile page opens), a later firing of an alert is announced in the main window,
// and the sign-out takes the alert lines off the charts.
TEST_F(MainViewTest, TheAccountSummaryAndTheAlertsFollowTheSession) {
    data::Alert alert;
    alert.exchange = "binance";
    alert.symbol = "BTC/USDT";
    alert.condition = "above";
    alert.price = 65000;
    alert.enabled = true;
    const std::string id = sim.alerts().add_alert("user-1", alert);
    sim.alerts().fire("user-1", id);
    open();
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(settle([&] { return main().account_summary->read(cx.app()).account_snapshot.has_value(); }));
    ASSERT_TRUE(settle([&] { return data::SharedAlerts::global().alerts().size() == 1; }));

    auto notices = [&] {
        return quenril::Root::read(cx.window(window), cx.app()).notification_list().read(cx.app()).notifications();
    };
    EXPECT_TRUE(notices().empty()) << "the firing found at the sign-in is history, not news";
    sim.alerts().fire("user-1", id);
    cx.advance_clock(components::ui::alerts_panel::kAlertsSyncPeriod);
    ASSERT_TRUE(settle([&] { return notices().size() == 1; }));
    EXPECT_EQ(notices().front().read(cx.app()).title(), "Price alert triggered");

    update([](MainView& v, Context<MainView>& vcx) { v.on_sign_out_clicked(vcx); });
    ASSERT_TRUE(settle([&] { return !main().signed_in; }));
    EXPECT_TRUE(data::SharedAlerts::global().alerts().empty());
}

// The account summary refused with 401 starts the same session check as the other calls: a
// renewed session fetches the summary again, a session the service no longer knows ends.
struct RefusedSummaryCase {
    const char* name;
    void (*service)(tools::AccountSim&);
    bool ends;
    friend void PrintTo(const RefusedSummaryCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedSummaryTest : public MainViewTest, public ::testing::WithParamInterface<RefusedSummaryCase> {};

TEST_P(RefusedSummaryTest, StartsTheSessionCheck) {
    const RefusedSummaryCase& c = GetParam();
    open();
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(settle([&] { return main().account_summary->read(cx.app()).account_snapshot.has_value(); }));
    ASSERT_TRUE(settle([&] { return !main().restoring_session; }));
    const int summaries = sim.count("GET", "/api/account-summary");

    c.service(sim);
    // The profile page's next refresh tick.
    main().account_summary->update(cx.app(), [](AccountSummary& s, Context<AccountSummary>& scx) { s.refresh_account_snapshot(scx); });
    ASSERT_TRUE(settle([&] { return sim.count("POST", "/api/auth/refresh") == 1; }));
    if (c.ends) {
        ASSERT_TRUE(settle([&] { return !main().signed_in; }));
        cx.run_until_parked();
        EXPECT_EQ(cx.text_of(window, "session-ended-message"), "Session expired. Sign in again.");
        EXPECT_FALSE(main().account_summary->read(cx.app()).account_snapshot);
        return;
    }
    ASSERT_TRUE(settle([&] {
        return sim.count("GET", "/api/account-summary") == summaries + 2 &&
               !main().account_summary->read(cx.app()).account_snapshot_loading;
    }));
    EXPECT_TRUE(main().signed_in);
    EXPECT_FALSE(shows("session-ended-banner"));
    EXPECT_TRUE(main().account_summary->read(cx.app()).account_snapshot);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSummaryTest,
    ::testing::Values(RefusedSummaryCase{"AccessTokenRanOut", [](tools::AccountSim& s) { s.revoke_access_tokens(); }, false},
                      RefusedSummaryCase{"ServiceForgotTheSession", [](tools::AccountSim& s) { s.revoke_tokens(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The notice of a session that ended while the trader works stands over the workspace: the panes
// stay where the pointer found them, the top row's title bars stay in reach, and the notice's own
// buttons take their presses.
TEST_F(MainViewTest, TheSessionEndedNoticeStandsOverThePanesWithoutMovingThem) {
    open();
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(settle([&] { return !main().restoring_session && main().account_summary->read(cx.app()).account_snapshot; }));
    cx.run_until_parked();
    const auto workspace = cx.bounds_of(window, "main-dashboard-workspace");

    sim.revoke_tokens();
    main().account_summary->update(cx.app(), [](AccountSummary& s, Context<AccountSummary>& scx) { s.refresh_account_snapshot(scx); });
    ASSERT_TRUE(settle([&] { return !main().signed_in; }));
    cx.run_until_parked();
    ASSERT_TRUE(shows("session-ended-banner"));
    EXPECT_EQ(cx.bounds_of(window, "main-dashboard-workspace"), workspace);
    const auto banner = cx.bounds_of(window, "session-ended-banner");
    EXPECT_GE(banner.origin.y, workspace.origin.y + px(kTopTitleBarsEnd)) << "below the top row's title bars";
    EXPECT_LE(banner.origin.x + banner.size.width, workspace.origin.x + workspace.size.width);
    EXPECT_THAT(orvane::testing::check_scene(cx, window), ::testing::IsEmpty());

    cx.simulate_click_on(window, "session-dismiss-banner-btn");
    cx.run_until_parked();
    EXPECT_FALSE(shows("session-ended-banner"));
}

// A service that refuses even the renewed token is not asked for one again and again: the
// refusals right after a renewal start no check; one after the quiet time does.
TEST_F(MainViewTest, ARenewedTokenRefusedTooStartsNoCheckUntilTheQuietTimeIsOver) {
    open();
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(settle([&] { return main().account_summary->read(cx.app()).account_snapshot.has_value(); }));
    ASSERT_TRUE(settle([&] { return !main().restoring_session; }));

    sim.fail_next("/api/account-summary", 401, "Unauthorized", "text/plain", 100);
    auto refresh_summary = [&] {
        main().account_summary->update(cx.app(), [](AccountSummary& s, Context<AccountSummary>& scx) { s.refresh_account_snapshot(scx); });
    };
    const int summaries = sim.count("GET", "/api/account-summary");
    refresh_summary();
    ASSERT_TRUE(settle([&] { return sim.count("POST", "/api/auth/refresh") == 1; }));
    // The renewal fetches the summary again, which is refused again; so is the next tick's.
    ASSERT_TRUE(settle([&] { return sim.count("GET", "/api/account-summary") == summaries + 2; }));
    refresh_summary();
    cx.run_until_parked();
    EXPECT_EQ(sim.count("POST", "/api/auth/refresh"), 1);
    EXPECT_TRUE(main().signed_in);

    cx.advance_clock(kSessionRecheckQuiet);
    refresh_summary();
    EXPECT_TRUE(settle([&] { return sim.count("POST", "/api/auth/refresh") == 2; }));
}

// A signed-in trader's settings change reaches the account service the sign-in used (here the
// double, not the built-in origin), and the record keeps following that service instead of
// naming its address.
TEST_F(MainViewTest, ASettingsChangeReachesTheAccountServiceOfTheSignIn) {
    open();
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(settle([&] { return !main().restoring_session; }));
    update([](MainView& v, Context<MainView>& vcx) { v.show_settings_page(vcx); });
    ASSERT_TRUE(settle([&] { return main().settings_page.has_value(); }));
    const auto page = *main().settings_page;

    // The trader picks a theme; the page saves it once the burst of changes is over.
    page.read(cx.app()).settings.update(cx.app(), [](data::AppSettings& s, auto&) { s.theme = "bee"; });
    commit_settings_change(page.read(cx.app()).commit_handles(), cx.app());
    cx.advance_clock(std::chrono::seconds(1));
    // The double counts a request when it arrives and stores its settings as it answers.
    ASSERT_TRUE(settle([&] { return sim.count("POST", "/api/settings") == 1 && sim.settings_of("user-1"); }));
    const auto stored = sim.settings_of("user-1");
    const auto record = data::SettingsData::deserialize(*stored);
    ASSERT_TRUE(record) << *stored;
    EXPECT_EQ(record->theme, "bee");
    EXPECT_FALSE(record->serverUrl) << *stored;
    EXPECT_EQ(main().api_client.base_url(), sim.base_url());
}

// A settings upload refused with 401 starts the session check; once the session is renewed the
// latest settings go up again, once: a second refusal starts a check but no third upload.
struct RefusedUploadCase {
    const char* name;
    int refusals;
    friend void PrintTo(const RefusedUploadCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedUploadTest : public MainViewTest, public ::testing::WithParamInterface<RefusedUploadCase> {};

TEST_P(RefusedUploadTest, IsSentAgainOnceTheSessionIsRenewed) {
    const RefusedUploadCase& c = GetParam();
    open();
    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(settle([&] { return !main().restoring_session; }));
    const std::string token_before = *main().api_client.access_token();

    sim.fail_next("/api/settings", 401, R"({"success":false,"error":"Unauthorized"})", "application/json", c.refusals);
    update([](MainView& v, Context<MainView>& vcx) {
        data::SettingsData record = v.settings_cache.value_or(data::SettingsData{});
        record.theme = "bee";
        v.settings_cache = record;
        v.save_settings(std::move(record), vcx);
    });
    // One renewal either way: the re-sent upload refused again so soon after it asks for no other.
    ASSERT_TRUE(settle([&] { return sim.count("POST", "/api/auth/refresh") == 1; }));
    ASSERT_TRUE(settle([&] { return sim.count("POST", "/api/settings") == 2; }));
    EXPECT_FALSE(platform::ui::eventually(
        [&] {
            cx.run_until_parked();
            return sim.count("POST", "/api/settings") > 2 || sim.count("POST", "/api/auth/refresh") > 1;
        },
        std::chrono::milliseconds(400)))
        << "no round of renewals and uploads";
    const auto& resent = sim.requests();
    const auto last_upload = std::find_if(resent.rbegin(), resent.rend(), [](const auto& r) {
        return r.method == "POST" && r.target == "/api/settings";
    });
    ASSERT_NE(last_upload, resent.rend());
    EXPECT_NE(last_upload->headers.at("Authorization"), "Bearer " + token_before) << "sent with the renewed token";
    EXPECT_TRUE(main().signed_in);
    const auto stored = sim.settings_of("user-1");
    if (c.refusals == 1) {
        ASSERT_TRUE(stored);
        EXPECT_EQ(data::SettingsData::deserialize(*stored)->theme, "bee");
    } else {
        EXPECT_FALSE(stored) << "refused twice, the change waits for the next save";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedUploadTest,
                         ::testing::Values(RefusedUploadCase{"RefusedOnce", 1}, RefusedUploadCase{"RefusedAgainAfterRenewal", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The account's settings may name another service than the one the trader signed in beside: the
// catalogue then shows that service's markets, asked of it once the settings apply and of the
// earlier one not again; settings that keep the address reload it once from that address.
struct SignInCatalogueCase {
    const char* what;
    bool names_another;
    std::size_t first_okx, named_exchanges, named_okx;
};

class CatalogueAtSignIn : public MainViewTest, public ::testing::WithParamInterface<SignInCatalogueCase> {};

TEST_P(CatalogueAtSignIn, ComesFromTheAddressTheAccountsSettingsLeaveInForce) {
    const SignInCatalogueCase& c = GetParam();
    auto first = tools::MarketSim::start();
    auto named = tools::MarketSim::start();
    ASSERT_TRUE(first && named);
    auto asked = [](const tools::MarketSim& market, std::string_view prefix) {
        std::size_t n = 0;
        for (const auto& r : market.requests()) n += r.target.starts_with(prefix) ? 1 : 0;
        return n;
    };
    constexpr std::string_view kExchanges = "/api/v1/exchanges";
    constexpr std::string_view kOkx = "/api/v1/symbols?exchange=okx";
    env.set("ORVANE_API_URL", (*first)->base_url());
    // No dashboard: nothing but the main view's catalogue asks the services for markets.
    ASSERT_TRUE(data::workspace_set_root(root / "elsewhere"));
    sim.set_settings("user-1", c.names_another ? R"({"serverUrl":")" + (*named)->base_url() + R"("})"
                                               : std::string(R"({"theme":"lover"})"));
    open();
    ASSERT_TRUE(settle_startup_loads());
    ASSERT_TRUE(main().catalogue->loaded_exchanges());
    main().catalogue->ensure_symbols("okx", std::nullopt);
    ASSERT_TRUE(settle([&] { return main().catalogue->has_symbols("okx"); }));

    ASSERT_TRUE(sign_in());
    ASSERT_TRUE(settle([&] { return !main().restoring_session; }));
    ASSERT_TRUE(settle([&] {
        return asked(**first, kOkx) == c.first_okx && asked(**named, kExchanges) == c.named_exchanges &&
               asked(**named, kOkx) == c.named_okx;
    }));
    ASSERT_TRUE(settle_startup_loads());
    EXPECT_EQ(asked(**first, kExchanges), 1u);
    EXPECT_EQ(asked(**first, kOkx), c.first_okx);
    EXPECT_EQ(asked(**named, kExchanges), c.named_exchanges);
    EXPECT_EQ(asked(**named, kOkx), c.named_okx);
    EXPECT_TRUE(main().catalogue->loaded_exchanges());
}

INSTANTIATE_TEST_SUITE_P(SettingsOfTheAccount, CatalogueAtSignIn,
                         ::testing::Values(SignInCatalogueCase{"NamingAnotherService", true, 1, 1, 1},
                                           SignInCatalogueCase{"NamingNone", false, 2, 0, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(MainViewTest, ContinueAsGuestOnlyLeavesTheLoginPage) {
    open();
    update([](MainView& v, Context<MainView>& vcx) { v.show_login_page(vcx); });
    cx.simulate_click_on(window, "guest-btn");
    EXPECT_EQ(main().page, MainPage::Home);
    EXPECT_FALSE(main().signed_in);
}

TEST_F(MainViewTest, AGuestSettingsSaveWritesBothFilesAndNeverTheCurrentDashboard) {
    open();
    data::SettingsData record;
    record.theme = "bee";
    record.currentDashboard = "x";
    record.serverUrl = "not a url";
    update([&](MainView& v, Context<MainView>& vcx) {
        v.apply_settings_page_save(record, "Selected", {"Local Workspace.orvane.json"}, vcx);
    });
    for (const char* file : {"guest_settings.json", "cloud_settings.json"}) {
        auto saved = data::SettingsData::deserialize(read_text(orvane_dir() / file));
        ASSERT_TRUE(saved) << file;
        EXPECT_EQ(saved->theme, "bee");
        EXPECT_FALSE(saved->currentDashboard);
        EXPECT_FALSE(saved->serverUrl) << "a guest's unusable address is dropped";
    }
    EXPECT_EQ(TabSettings::load(false).startup_mode, StartupMode::selected);
    EXPECT_EQ(sim.count("POST", "/api/settings") + sim.count("PUT", "/api/settings"), 0) << "a guest uploads nothing";
}

}  // namespace
}  // namespace orvane::ui::testing
