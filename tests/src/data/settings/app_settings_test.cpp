/*
 * Converts stored SettingsData records into AppSettings, the values the settings page works on,
 * and back again. from_settings_data fills gaps with defaults and takes the session, startup tabs
 * and agent values from AppSettingsSources; to_settings_data clamps numbers and leaves out an
 * address that was merely a default. Many checks go both ways, because saving one setting must not
 * alter the meaning of the others. The last test covers the startup tab list, whose operations
 * edit a list of ids in place.
 */
#include "src/data/settings/app_settings.hpp"

#include "src/data/settings/service_address.hpp"
#include "src/data/version.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvane::data {
namespace {

// Default sources stand for nobody signed in, for whom a missing server address stays empty.
AppSettingsSources guest() { return AppSettingsSources{}; }

TEST(AppSettingsModel, DefaultsOfAnEmptyRecordAndBack) {
    const AppSettings s = AppSettings::from_settings_data(SettingsData{}, guest());
    EXPECT_EQ(s.server_url, "");
    EXPECT_EQ(s.theme, "gruvbox");
    EXPECT_FALSE(s.dark_mode);
    EXPECT_EQ(s.default_ticker_exchange, "binance");
    EXPECT_EQ(s.default_trading_pair, "BTC/USDT");
    EXPECT_EQ(s.timezone, "UTC");
    EXPECT_EQ(s.max_fps, 60);
    EXPECT_EQ(s.data_update_frequency, 100);
    EXPECT_TRUE(s.enable_animations && s.enable_price_alerts && s.alert_desktop_notifications && s.alert_sound_enabled &&
                s.auto_backup_enabled && s.magnet_snap_enabled && s.link_dashboard_tabs && s.auto_check_updates);
    EXPECT_FALSE(s.chart_grid_visible);
    // This default follows the channel of the running build, so it is compared with a call and not
    // with a fixed word.
    EXPECT_EQ(s.update_channel, current_update_channel().name());
    EXPECT_EQ(s.startup_mode, "restore");
    EXPECT_TRUE(s.startup_dashboard_ids.empty());
    EXPECT_EQ(s.ai_base_url, agent::kDefaultAgentBaseUrl);
    EXPECT_EQ(s.ai_api_key, "");

    const SettingsData back = s.to_settings_data();
    EXPECT_EQ(back.darkMode, "light");
    // An empty address becomes an absent value in the record, not an empty string.
    EXPECT_FALSE(back.serverUrl);
    // Unlike the address, default numbers and flags are written out, so the record made from an
    // empty one is no longer empty.
    EXPECT_EQ(back.maxFPS, 60u);
    EXPECT_EQ(back.chartGridVisible, false);
    EXPECT_EQ(AppSettings::from_settings_data(back, guest()), s) << "a converted model reads back the same";
}

// The look a record stands for is the one rule behind what the page shows and what is drawn:
// the named preset or gruvbox, dark exactly for "dark", whatever the screen showed before.
TEST(AppSettingsModel, ThePageShowsTheLookTheRecordStandsFor) {
    struct Case {
        std::optional<std::string> theme, dark_mode;
        ThemeChoice look;
    };
    // The match on "dark" is exact, so "Dark" gives a light look. A missing theme becomes gruvbox,
    // but an unknown name such as "nonesuch" is kept as it stands.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {"gruvbox", false}},
        {std::nullopt, "dark", {"gruvbox", true}},
        {"winter", "light", {"winter", false}},
        {"bee", "Dark", {"bee", false}},
        {"nonesuch", "dark", {"nonesuch", true}},
    };
    for (const Case& c : cases) {
        SettingsData d;
        d.theme = c.theme;
        d.darkMode = c.dark_mode;
        // The cases have no names, so a failure prints the record it came from.
        SCOPED_TRACE(d.serialize());
        EXPECT_EQ(d.theme_choice(), c.look);
        const AppSettings s = AppSettings::from_settings_data(d, guest());
        EXPECT_EQ((ThemeChoice{s.theme, s.dark_mode}), c.look);
        EXPECT_EQ(s.to_settings_data().theme_choice(), c.look) << "saving another setting keeps the look";
    }
}

TEST(AppSettingsModel, RecordValuesAndTheirLimits) {
    SettingsData d;
    d.serverUrl = "ftp://nope";
    d.darkMode = "Dark";
    d.maxFPS = 0;
    d.updateChannel = " BETA ";
    // This field, the locale and the additional entry have no place in the model; they are set to
    // show what the way back does with them.
    d.currentDashboard = "x";
    d.locale = "de";
    d.additional.insert("foreign", 1);
    AppSettingsSources signed_in;
    signed_in.session_stored = true;
    signed_in.tabs = {StartupMode::selected, {"a", "b"}};
    signed_in.agent.base_url = "https://ai.example/v1";
    signed_in.agent.api_key = "k";
    AppSettings s = AppSettings::from_settings_data(d, signed_in);
    // Being signed in makes the difference here: the unusable ftp address falls back to the
    // default service instead of to an empty string.
    EXPECT_EQ(s.server_url, kDefaultServiceOrigin) << "a rejected address counts as none";
    EXPECT_FALSE(s.dark_mode);
    EXPECT_EQ(s.max_fps, 0) << "a stored 0 is not replaced";
    // The stored " BETA " is trimmed and put in lower case.
    EXPECT_EQ(s.update_channel, "beta");
    EXPECT_EQ(s.startup_mode, "selected");
    EXPECT_EQ(s.startup_dashboard_ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.ai_base_url, "https://ai.example/v1");
    EXPECT_EQ(s.ai_api_key, "k");
    // Only the word "dark" switches dark mode on; "true" does not.
    d.darkMode = "true";
    EXPECT_FALSE(AppSettings::from_settings_data(d, guest()).dark_mode);
    d.darkMode = "dark";
    EXPECT_TRUE(AppSettings::from_settings_data(d, guest()).dark_mode);

    // The new record carries just what the model holds. Storing it in place of the old one would
    // lose the locale, the current dashboard and foreign keys, unless they are merged in from
    // elsewhere.
    const SettingsData back = s.to_settings_data();
    EXPECT_FALSE(back.currentDashboard || back.locale || back.surveyStatus || back.dataRetentionDays);
    EXPECT_TRUE(back.additional.empty());
    EXPECT_FALSE(back.serverUrl) << "the shown default is not stored as the trader's address";

    // Rates are doubles in the model and unsigned 32-bit in the record. They are clamped to 0 and
    // 4294967295, so -5 gives 0 and 1e12 gives the maximum; fractions are cut off, so 59.9 gives
    // 59; NaN gives no value. The clamp has to come before the cast, since converting an
    // out-of-range double to an integer is undefined in C++.
    const std::pair<double, std::optional<std::uint32_t>> rates[] = {
        {-5, 0u}, {1e12, 4294967295u}, {59.9, 59u}, {INFINITY, 4294967295u}, {NAN, std::nullopt}};
    for (const auto& [rate, stored] : rates) {
        s.max_fps = rate;
        s.data_update_frequency = rate;
        EXPECT_EQ(s.to_settings_data().maxFPS, stored) << rate;
        EXPECT_EQ(s.to_settings_data().dataUpdateFrequency, stored) << rate;
    }
}

// A signed-in trader's record without an address shows the configured account service and keeps
// following it: only an address of the trader's own is stored.
TEST(AppSettingsModel, TheServerAddressDefaultsToTheConfiguredService) {
    AppSettingsSources signed_in;
    signed_in.session_stored = true;
    signed_in.service_origin = "http://127.0.0.1:5555";
    AppSettings s = AppSettings::from_settings_data(SettingsData{}, signed_in);
    EXPECT_EQ(s.server_url, "http://127.0.0.1:5555");
    // The address shown is the service's own, so nothing is stored and a later change of service
    // still takes effect.
    EXPECT_FALSE(s.to_settings_data().serverUrl);
    s.server_url = "https://mine.example/";
    // The trailing slash is dropped on the way into the record.
    EXPECT_EQ(s.to_settings_data().serverUrl, "https://mine.example");

    SettingsData own;
    own.serverUrl = "https://mine.example";
    EXPECT_EQ(AppSettings::from_settings_data(own, signed_in).to_settings_data().serverUrl, "https://mine.example");
    // The trader's own address is the one in force once it applies: saving any other setting keeps
    // it, and a copy of the page's values does too.
    own.serverUrl = "http://127.0.0.1:5555/";
    // Without its slash, this address equals the service origin. Comparing the two texts would
    // take it for the default and drop it, so the model also has to know that it came from the
    // record.
    const AppSettings in_force = AppSettings::from_settings_data(own, signed_in);
    EXPECT_EQ(in_force.to_settings_data().serverUrl, "http://127.0.0.1:5555");
    AppSettings copy = AppSettings::from_settings_data(SettingsData{}, signed_in);
    // That knowledge must travel with the copy: `copy` began with the same text as a mere default,
    // and without it the address would not be stored.
    copy.copy_synced_fields(in_force);
    EXPECT_EQ(copy.to_settings_data().serverUrl, "http://127.0.0.1:5555");
    EXPECT_EQ(AppSettings::from_settings_data(SettingsData{}, guest()).server_url, "") << "a guest's default is no address";

    EXPECT_EQ(signed_in_service_origin("http://127.0.0.1:5555/"), "http://127.0.0.1:5555");
    // An empty origin and the maker's web origin both fall back to the default service.
    EXPECT_EQ(signed_in_service_origin(""), kDefaultServiceOrigin);
    EXPECT_EQ(signed_in_service_origin(kMakerWebOrigin), kDefaultServiceOrigin) << "the maker's web site is no service";
}

TEST(AppSettingsModel, SyncedCopyLeavesTheSectionsAlone) {
    AppSettings applied = AppSettings::from_settings_data(SettingsData{}, guest());
    // Starting from a copy means the two differ only in the fields set below.
    AppSettings edited = applied;
    edited.theme = "winter";
    edited.timezone = "Asia/Tokyo";
    edited.max_fps = 120;
    edited.chart_grid_visible = true;
    edited.startup_mode = "all";
    edited.startup_dashboard_ids = {"x"};
    edited.ai_base_url = "https://other.example";
    applied.copy_synced_fields(edited);
    EXPECT_EQ(applied.theme, "winter");
    EXPECT_EQ(applied.timezone, "Asia/Tokyo");
    EXPECT_EQ(applied.max_fps, 120);
    EXPECT_TRUE(applied.chart_grid_visible);
    // The startup choice and the agent address belong to separate sections, so the synced copy
    // leaves them at their old values.
    EXPECT_EQ(applied.startup_mode, "restore");
    EXPECT_TRUE(applied.startup_dashboard_ids.empty());
    EXPECT_EQ(applied.ai_base_url, agent::kDefaultAgentBaseUrl);
    // The startup mode and its ids move together, through their own call.
    applied.replace_startup_choice(edited);
    EXPECT_EQ(applied.startup_mode, "all");
    EXPECT_EQ(applied.startup_dashboard_ids, edited.startup_dashboard_ids);
}

TEST(AppSettingsModel, StartupChoiceOperations) {
    using Ids = std::vector<std::string>;
    AppSettings s;
    s.startup_dashboard_ids = {"a", "b", "a"};
    // Switching on an id already listed changes nothing, not even the duplicate; switching it off
    // below removes both copies.
    s.toggle_startup_dashboard("a", true);
    EXPECT_EQ(s.startup_dashboard_ids, (Ids{"a", "b", "a"}));
    s.toggle_startup_dashboard("a", false);
    EXPECT_EQ(s.startup_dashboard_ids, (Ids{"b"}));
    // Ids already chosen keep their place and the missing ones follow in the given order, so "b"
    // stays first and is not added twice.
    s.set_all_startup_dashboards(true, {"c", "b", "d"});
    EXPECT_EQ(s.startup_dashboard_ids, (Ids{"b", "c", "d"}));
    s.set_all_startup_dashboards(false, {});
    EXPECT_TRUE(s.startup_dashboard_ids.empty());

    struct Case {
        Ids before;
        std::string id;
        int offset;
        Ids after;
    };
    // The new index is clamped to the list: "c" at index 2 moved by -9 lands at 0, and moved by 5
    // it stays last. An id that is not in the list changes nothing.
    const Case by[] = {
        {{"a", "b", "c"}, "a", 1, {"b", "a", "c"}},
        {{"a", "b", "c"}, "a", -1, {"a", "b", "c"}},
        {{"a", "b", "c"}, "c", 5, {"a", "b", "c"}},
        {{"a", "b", "c"}, "c", -9, {"c", "a", "b"}},
        {{"a"}, "a", 1, {"a"}},
        {{"a", "b"}, "z", 1, {"a", "b"}},
    };
    // Taken by value because the move edits the list in place and the table is const.
    for (auto c : by) {
        move_startup_tab_by(c.before, c.id, c.offset);
        EXPECT_EQ(c.before, c.after) << c.id << " by " << c.offset;
    }
    // The dragged id is taken out and put in front of the target: A onto C leaves B, C and then
    // gives B, A, C. An unknown target sends it to the end, while an unknown dragged id or a drop
    // onto itself changes nothing.
    const std::tuple<Ids, std::string, std::string, Ids> before[] = {
        {{"A", "B", "C"}, "A", "C", {"B", "A", "C"}}, {{"A", "B", "C"}, "C", "A", {"C", "A", "B"}},
        {{"A", "B", "C"}, "A", "Z", {"B", "C", "A"}}, {{"A", "B", "C"}, "Z", "A", {"A", "B", "C"}},
        {{"A", "B", "C"}, "B", "B", {"A", "B", "C"}},
    };
    for (auto [ids, dragged, target, after] : before) {
        move_startup_tab_before(ids, dragged, target);
        EXPECT_EQ(ids, after) << dragged << " onto " << target;
    }

    auto options = build_theme_options();
    // The count and the two ends catch an added, dropped or moved preset at either end; each pair
    // is the stored name and its label.
    ASSERT_EQ(options.size(), 10u);
    EXPECT_EQ(options[0], (std::pair<std::string, std::string>{"corporate", "Corporate"}));
    EXPECT_EQ(options[9], (std::pair<std::string, std::string>{"cherry", "Cherry"}));
}

}  // namespace
}  // namespace orvane::data
