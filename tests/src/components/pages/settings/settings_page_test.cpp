// The settings page as a trader uses it, with the main view's callbacks faked: what saves when,
// the start-up tab choice, the update channel and the AI provider's save.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/credentials/credentials.hpp"
#include "platform/ui/test_platform.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/pages/settings/settings_page.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

namespace pui = platform::ui;
using orvane::data::AppSettings;
using orvane::ui::SettingsPage;
using pui::px;
using namespace std::chrono_literals;

// Root view that passes drawing on to the page. The page must be set before the first frame, as
// render dereferences it unchecked.
struct Host {
    std::optional<pui::Entity<SettingsPage>> page;
    pui::AnyElement render(pui::Window& window, pui::Context<Host>& cx) {
        return page->update(cx.app(),
                            [&](SettingsPage& p, pui::Context<SettingsPage>& pcx) { return p.render_view(window, pcx); });
    }
};

// A missing key means the save carried none because the trader did not type one, which differs
// from an empty key.
struct AgentSave {
    std::string base_url;
    std::optional<std::string> api_key;
};

struct Fixture {
    // No configuration folder: the exchange keys page shows an empty list.
    std::shared_ptr<orvane::data::ApiCredentialStore> keys = std::make_shared<orvane::data::ApiCredentialStore>(
        orvane::data::ApiCredentialStore::Options{std::nullopt, std::make_shared<platform::credentials::MemoryKeyring>()});
    pui::TestAppContext cx;
    pui::WindowId window;
    std::vector<pui::Duration> saves;  // when on_save ran, from the start
    int channel_changes = 0;
    // Shared, because the save callback keeps its own pointer to the list instead of reaching it
    // through the fixture.
    std::shared_ptr<std::vector<AgentSave>> agent_saves = std::make_shared<std::vector<AgentSave>>();
    pui::TimePoint start;
    pui::Entity<SettingsPage> page;  // last: opening it uses the members above

    explicit Fixture(orvane::data::SettingsData data = {}, std::vector<std::string> chosen = {})
        : page(open(std::move(data), std::move(chosen))) {}

    // Runs inside the initialiser of page, so it may use and set the members declared before it,
    // but must not touch page itself.
    pui::Entity<SettingsPage> open(orvane::data::SettingsData data, std::vector<std::string> chosen) {
        quenril::init_component_library(cx.app());
        orvane::data::AppSettingsSources sources;
        sources.tabs.selected_tab_ids = std::move(chosen);
        sources.agent.base_url = "https://ai.example/v1";
        sources.agent.api_key = "stored-key";
        orvane::data::ExchangeIdSources signed_out;
        // No stored session, which is why the server address has no default in these tests.
        signed_out.has_stored_session = [] { return false; };
        auto made = cx.app().new_entity<SettingsPage>([&](pui::Context<SettingsPage>& pcx) {
            SettingsPage p(data, sources, pcx, keys, signed_out);
            p.dashboards = {{"A", "Alpha"}, {"B", "Beta"}, {"C", "Gamma"}};
            // This callback and the next hold the fixture's own address, so a Fixture must stay
            // where it was built.
            p.set_on_save([this](pui::App&) { saves.push_back(cx.dispatcher().now() - start); });
            p.set_on_update_channel_change([this](pui::App&) { ++channel_changes; });
            p.set_save_agent_settings([saved = agent_saves](std::string base_url, std::optional<std::string> key) {
                saved->push_back({std::move(base_url), std::move(key)});
            });
            return p;
        });
        pui::WindowOptions options;
        options.bounds = pui::Bounds<pui::Pixels>{{}, {px(1100), px(800)}};
        window = widgets_test::open_in_root<Host>(cx, options, [&](pui::Context<Host>&) { return Host{made}; }).first;
        // Taken once the window is open, so the times in saves count from the first thing a test
        // does.
        start = cx.dispatcher().now();
        return made;
    }

    // The edited copy follows the fields as they are typed into; the applied one holds what has
    // been committed. A theme or animation change reaches both at once, while the start-up fields
    // reach the second only through their save button.
    const AppSettings& edited() { return page.read(cx.app()).settings.read(cx.app()); }
    const AppSettings& applied() { return page.read(cx.app()).applied_settings.read(cx.app()); }
    // Runs the work the click queued but does not move the clock, so a delayed save stays pending
    // until wait is called.
    void click(std::string_view path) {
        cx.simulate_click_on(window, path);
        cx.run_until_parked();
    }
    // The index is the entry's position in the page list, counted from 0.
    void show_page(int index) { click(fmt::format("0/{}/item", index)); }
    // Select-all makes the input replace the old text. With an empty text there is nothing to
    // replace it with, so the caller has to delete the selection itself.
    void type_into(std::string_view path, std::string_view text) {
        click(path);
        cx.simulate_keystrokes(window, "ctrl-a");
        cx.simulate_input(window, text);
        cx.run_until_parked();
    }
    void wait(pui::Duration d) {
        cx.advance_clock(d);
        cx.run_until_parked();
    }
    // Compares only the end of each drawn element's id, so a tail that is too short could match an
    // element elsewhere on the page.
    bool shows(std::string_view tail) {
        for (const auto& element : cx.scene(window).elements())
            if (element.id.display_string().ends_with(tail)) return true;
        return false;
    }
};

TEST(SettingsPage, ABurstOfChangesSavesOnce350MsAfterTheLast) {
    Fixture f;
    // The clicks fall at 0, 100 and 200 ms and the loop ends at 300. Each click restarts the
    // delay, so the save is due at 200 + 350 = 550 ms: 249 ms more reaches 549, and the last one
    // brings it.
    for (int i = 0; i < 3; ++i) {
        f.click("group-0/item-2/field/check");  // "Enable Animations"
        f.wait(100ms);
    }
    // Three clicks leave the box flipped, and the applied copy has it already. Only the save
    // waits.
    EXPECT_FALSE(f.applied().enable_animations) << "committed at once";
    f.wait(249ms);
    EXPECT_TRUE(f.saves.empty());
    f.wait(1ms);
    EXPECT_EQ(f.saves, std::vector<pui::Duration>{550ms}) << "350 ms after the third";

    // Two changes 400 ms apart save twice.
    f.click("group-0/item-2/field/check");
    // Clicks at 550 and 950 ms save at 900 and 1300, each before the next wait is over, which with
    // the first save makes three.
    f.wait(400ms);
    f.click("group-0/item-2/field/check");
    f.wait(400ms);
    EXPECT_EQ(f.saves.size(), 3u);
}

TEST(SettingsPage, AgentAndStartupFieldsWaitForTheirButtons) {
    Fixture f;
    f.show_page(2);  // AI Agent
    f.type_into("group-0/item-0/field", "https://other.example/v1");
    f.click("save-agent-settings");
    f.type_into("group-0/item-1/field", "new-key");
    f.click("save-agent-settings");
    f.show_page(8);  // Tabs
    f.click("group-0/item-0/field");
    f.click("popup-menu/items/3");  // "Open selected dashboards"
    // Well past the 350 ms delay, so a save started by any of these edits would have shown.
    f.wait(1s);
    EXPECT_TRUE(f.saves.empty()) << "neither the provider nor the start-up choice saves by itself";
    // The button hands the agent's values to the callback alone, so the applied copy keeps the
    // address the page was opened with even after two saves.
    EXPECT_EQ(f.applied().ai_base_url, "https://ai.example/v1");
    EXPECT_EQ(f.applied().startup_mode, "restore");

    // The key goes to the save only once the trader typed it; the stored one is never re-sent.
    ASSERT_EQ(f.agent_saves->size(), 2u);
    EXPECT_EQ((*f.agent_saves)[0].base_url, "https://other.example/v1");
    EXPECT_EQ((*f.agent_saves)[0].api_key, std::nullopt);
    EXPECT_EQ((*f.agent_saves)[1].api_key, std::optional<std::string>("new-key"));

    // The masked key never reaches the clipboard.
    f.show_page(2);
    // A known text in the clipboard shows that neither copy nor cut wrote to it; the key checked
    // below shows that cut removed nothing either.
    f.cx.platform().write_to_clipboard("before");
    f.click("group-0/item-1/field");
    f.cx.simulate_keystrokes(f.window, "ctrl-a ctrl-c ctrl-x");
    f.cx.run_until_parked();
    EXPECT_EQ(f.cx.platform().read_from_clipboard()->text, "before");
    EXPECT_EQ(f.edited().ai_api_key, "new-key");

    f.show_page(8);
    f.click("save-tabs");
    // The clock last moved in the 1 s wait, so this stamp means the button saved without the
    // delay.
    EXPECT_EQ(f.saves, std::vector<pui::Duration>{1s}) << "at once";
    EXPECT_EQ(f.applied().startup_mode, "selected");
}

TEST(SettingsPage, ResetAllRestoresTheDefaultsAndSavesThem) {
    orvane::data::SettingsData data;
    // Differs from the default of 60, so the reset has something to change.
    data.maxFPS = 90;
    Fixture f(data);
    // The model's own theme "gruvbox" differs from the field's default "corporate".
    ASSERT_TRUE(f.cx.text_of(f.window, "group-0/item-0/field").starts_with("Gruvbox"));
    f.click("reset");
    EXPECT_EQ(f.edited().theme, "corporate");
    EXPECT_TRUE(f.edited().dark_mode);
    EXPECT_EQ(f.cx.text_of(f.window, "group-0/item-0/field"), "Corporate");

    f.show_page(6);  // Performance
    f.click("reset");
    EXPECT_EQ(f.edited().max_fps, 60);
    EXPECT_EQ(f.cx.text_of(f.window, "group-0/item-0/field"), "60") << "the number field shows it";
    // No time passes between the two resets, so they fall within one delay and share a single
    // save.
    f.wait(350ms);
    EXPECT_EQ(f.saves.size(), 1u);
    EXPECT_EQ(f.applied().max_fps, 60);

    // Without a stored session the server address defaults to none.
    f.show_page(1);
    f.type_into("group-0/item-0/field", "http://127.0.0.1:9000");
    f.click("reset");
    EXPECT_EQ(f.edited().server_url, "");
    EXPECT_EQ(f.cx.text_of(f.window, "group-0/item-0/field"), "");
}

// A typed service address that is not usable is not saved: the field says so beside it and the
// record keeps the address saved last; an emptied field saves no address.
TEST(SettingsPage, ARejectedServiceAddressIsToldBesideTheFieldAndTheSavedOneKept) {
    orvane::data::SettingsData data;
    data.serverUrl = "http://127.0.0.1:9000";
    Fixture f(data);
    f.show_page(1);  // Network & Server
    EXPECT_FALSE(f.shows("group-0/item-0/field-error"));
    // No error means the error element is not drawn at all; no saved value means the record holds
    // no address.
    struct Step {
        const char* typed;
        std::optional<std::string> error;
        std::optional<std::string> saved;
    };
    // The steps build on each other. A refusal names the address accepted last, so after the
    // emptied field the final message has none to name. An accepted address loses its trailing
    // slash, and a complete address can still be refused for its host.
    const Step steps[] = {
        {"htp:/127.0.0.1:9000",
         "Not saved: enter a full address starting with http:// or https://. Still using http://127.0.0.1:9000.",
         "http://127.0.0.1:9000"},
        {"https://api.example.com/", std::nullopt, "https://api.example.com"},
        {"https://vandrel.app",
         "Not saved: vandrel.app is the web site, not the API service. Still using https://api.example.com.",
         "https://api.example.com"},
        {"", std::nullopt, std::nullopt},
        {"not an address", "Not saved: enter a full address starting with http:// or https://.", std::nullopt},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        f.type_into("group-0/item-0/field", step.typed);
        // Typing nothing leaves the old text selected, so a key press has to delete it.
        if (*step.typed == '\0') f.cx.simulate_keystrokes(f.window, "backspace");
        f.wait(350ms);
        if (step.error) {
            EXPECT_EQ(f.cx.text_of(f.window, "group-0/item-0/field-error"), *step.error);
        } else {
            EXPECT_FALSE(f.shows("group-0/item-0/field-error"));
        }
        // The edited copy keeps even a refused text, while the record below keeps the last
        // accepted address.
        EXPECT_EQ(f.edited().server_url, step.typed) << "the field keeps what was typed";
        EXPECT_EQ(f.applied().to_settings_data().serverUrl, step.saved);
    }
}

TEST(SettingsPage, TheThemeListsTenPresetsAndStoresTheLowerCaseName) {
    Fixture f;
    // Read before the choice, as the theme is global and the preset overwrites it.
    const auto primary = quenril::Theme::global(f.cx.app()).colors.primary;
    f.click("group-0/item-0/field");
    EXPECT_EQ(f.cx.text_of(f.window, "popup-menu/items"),
              "Corporate Gruvbox Blueskies Lover Planet Sunset Winter Lavender Bee Cherry");
    // Counted from 0 in the list above, entry 8 is Bee.
    f.click("popup-menu/items/8");
    EXPECT_EQ(f.edited().theme, "bee");
    EXPECT_EQ(f.applied().theme, "bee") << "committed";
    EXPECT_NE(quenril::Theme::global(f.cx.app()).colors.primary, primary) << "the preset is applied";
}

TEST(SettingsPage, NumberFieldsStoreTheirClampedValue) {
    Fixture f;
    f.show_page(6);
    // The limits act on the stored value: 200 is stored as 120 and 10 as 50, while 45 is within
    // range and stays.
    f.type_into("group-0/item-0/field", "200");
    EXPECT_EQ(f.edited().max_fps, 120);
    f.type_into("group-0/item-1/field", "10");
    EXPECT_EQ(f.edited().data_update_frequency, 50);
    // Below the minimum, the first digit of a longer number is not rewritten under the trader's keys.
    f.type_into("group-0/item-0/field", "45");
    EXPECT_EQ(f.edited().max_fps, 45);
    // Clicking into the first field took the focus from this one, which then replaced the typed 10
    // with the stored 50.
    EXPECT_EQ(f.cx.text_of(f.window, "group-0/item-1/field"), "50") << "the field left shows what it stored";
}

TEST(StartupTabs, SelectAllAppendsAndDropsLandBeforeTheTarget) {
    Fixture f({}, {"C"});
    f.show_page(8);
    EXPECT_EQ(f.cx.text_of(f.window, "tabs-dashboard-multiselect"), "1 dashboards selected");
    f.click("tabs-dashboard-multiselect");
    f.click("tabs-dashboard-select-all");
    // The dashboard already chosen keeps its place, and the missing ones follow in the order of
    // the dashboard list.
    EXPECT_EQ(f.edited().startup_dashboard_ids, (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_EQ(f.cx.text_of(f.window, "tabs-dashboard-multiselect"), "All dashboards (3, ordered)");
    // The first row has no ↑, the last no ↓.
    EXPECT_EQ(f.cx.text_of(f.window, "tabs-selected-C"), "⋮⋮ Gamma ↓");
    EXPECT_EQ(f.cx.text_of(f.window, "tabs-selected-B"), "⋮⋮ Beta ↑");

    // From C, A, B, moving A up gives A, C, B, and moving C down then gives A, B, C.
    f.click("tabs-up-A");
    f.click("tabs-down-C");
    EXPECT_EQ(f.edited().startup_dashboard_ids, (std::vector<std::string>{"A", "B", "C"}));
    // Dropped onto a row further down, a row lands just above it.
    f.cx.simulate_drag_on(f.window, "tabs-selected-A", f.cx.center_of(f.window, "tabs-selected-C"));
    f.cx.run_until_parked();
    EXPECT_EQ(f.edited().startup_dashboard_ids, (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(f.applied().startup_dashboard_ids, std::vector<std::string>{"C"}) << "until Save Section";

    // With every dashboard chosen, the same button clears the list instead of filling it.
    f.click("tabs-dashboard-select-all");  // "Clear all"
    EXPECT_TRUE(f.edited().startup_dashboard_ids.empty());
    f.click("tabs-dashboard-B");
    EXPECT_EQ(f.edited().startup_dashboard_ids, std::vector<std::string>{"B"});
}

TEST(StartupTabs, MultiselectLabels) {
    const std::vector<orvane::data::DashboardChoice> three = {{"A", "Alpha"}, {"B", "Beta"}, {"C", "Gamma"}};
    struct Case {
        std::vector<std::string> chosen;
        std::vector<orvane::data::DashboardChoice> dashboards;
        const char* label;
    };
    // An id without a dashboard is not counted: "X" alone reads as nothing chosen, and "A" with
    // "X" as one. The label for all of them does not depend on the order chosen.
    const std::vector<Case> cases = {
        {{}, {}, "No dashboards available"},
        {{"X"}, three, "Select dashboards"},
        {{"A", "X"}, three, "1 dashboards selected"},
        {{"C", "A", "B"}, three, "All dashboards (3, ordered)"},
    };
    for (const auto& c : cases) EXPECT_EQ(orvane::ui::dashboard_multiselect_label(c.chosen, c.dashboards), c.label);
}

TEST(SettingsPage, APIsManagementShowsTheExchangeKeysPage) {
    Fixture f;
    f.show_page(3);
    // The page has no configuration folder to read keys from, yet it must still draw its heading.
    EXPECT_NE(f.cx.text_of(f.window, "exchange-keys").find("LOCAL CREDENTIAL VAULT"), std::string::npos);
}

TEST(UpdateChannel, AChoiceGoesToBothCopiesAndTheMainViewOnce) {
    Fixture f;
    f.show_page(9);
    f.click("update-channel-beta");
    EXPECT_EQ(f.channel_changes, 1);
    EXPECT_EQ(f.edited().update_channel, "beta");
    EXPECT_EQ(f.applied().update_channel, "beta");
    // Longer than the 350 ms delay, so a save set off by the choice would have been recorded by
    // now.
    f.wait(1s);
    EXPECT_TRUE(f.saves.empty()) << "the main view saves the channel itself";
}

}  // namespace
