// The trader's settings record, as kept in the settings files and exchanged with the service.
//
// Every named key is optional; keys the record does not name are kept in `additional` and
// written back between `defaultTradingPair` and `enablePriceAlerts`. Unset keys are written as
// null, never left out.
#pragma once

#include "platform/json/json.hpp"
#include "src/data/app_error.hpp"

#include <tl/expected.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

namespace json = platform::json;

// The theme presets a setting may name, in the order the settings page and the agent list them.
inline constexpr std::array<std::string_view, 10> kThemePresetNames = {"corporate", "gruvbox", "blueskies", "lover", "planet",
                                                                       "sunset",    "winter",  "lavender",  "bee",   "cherry"};
// The preset drawn while the settings name none.
inline constexpr std::string_view kDefaultThemePreset = "gruvbox";

// The look a settings record stands for: what the interface is drawn with and what the settings
// page shows, from the first frame on.
struct ThemeChoice {
    std::string preset;
    bool dark = false;
    bool operator==(const ThemeChoice&) const = default;
};

struct SettingsData {
    std::optional<std::string> currentDashboard;
    std::optional<std::string> darkMode;
    std::optional<std::string> theme;
    std::optional<std::string> serverUrl;
    std::optional<std::string> locale;
    std::optional<std::string> timezone;
    std::optional<bool> autoCheckUpdates;
    std::optional<std::string> updateChannel;
    std::optional<std::string> defaultTickerExchange;
    std::optional<bool> linkDashboardTabs;
    std::optional<std::string> surveyStatus;
    std::optional<std::string> defaultTradingPair;
    json::Object additional;
    std::optional<bool> enablePriceAlerts;
    std::optional<bool> enableVolumeAlerts;
    std::optional<bool> alertSoundEnabled;
    std::optional<bool> alertDesktopNotifications;
    std::optional<std::string> chartBackground;
    std::optional<bool> drawingToolsEnabled;
    std::optional<bool> magnetSnapEnabled;
    std::optional<bool> chartGridVisible;
    std::optional<std::uint32_t> maxFPS;
    std::optional<bool> enableAnimations;
    std::optional<std::uint32_t> dataUpdateFrequency;
    std::optional<bool> enableOrderNotifications;
    std::optional<bool> enableTradeNotifications;
    std::optional<bool> enableSystemNotifications;
    std::optional<bool> autoBackupEnabled;
    std::optional<std::uint32_t> dataRetentionDays;

    // Every key unset, no additional keys.
    static SettingsData defaults() { return {}; }
    // Compact JSON text in the order of the record's keys.
    std::string serialize() const;
    // From JSON text (a file or a service answer); an object only.
    static json::Result<SettingsData> deserialize(std::string_view text);
    // The record as a value: the same keys in the same order, null for unset keys.
    json::Value to_json_value() const;
    // True only for exactly "dark".
    bool is_dark() const { return darkMode == "dark"; }
    // The named preset, else `kDefaultThemePreset`; dark exactly when `is_dark`. An empty record
    // (no settings file yet) stands for the default preset in the light appearance.
    ThemeChoice theme_choice() const { return {theme.value_or(std::string(kDefaultThemePreset)), is_dark()}; }
    // Automatic update checks are on unless the record turns them off.
    bool checks_for_updates() const { return autoCheckUpdates.value_or(true); }

    bool operator==(const SettingsData&) const = default;
};

// The settings of one user as the service holds them.
struct UserSettings {
    std::optional<std::string> id;
    std::string user_id;
    SettingsData settings;

    // The body of a settings save: `user_id` then `settings`; the id is never sent.
    std::string body() const;
    bool operator==(const UserSettings&) const = default;
};

// The answer of the settings fetch: none when the body is empty or "null" (surrounding
// whitespace aside), else the user's settings or the error of reading them.
tl::expected<std::optional<UserSettings>, AppError> interpret_settings_answer(std::uint16_t status, std::string_view body_bytes);

inline auto json_schema(json::tag<SettingsData>) {
    using S = SettingsData;
    return json::record<S>(
               "SettingsData", json::optional("currentDashboard", &S::currentDashboard), json::optional("darkMode", &S::darkMode),
               json::optional("theme", &S::theme), json::optional("serverUrl", &S::serverUrl),
               json::optional("locale", &S::locale), json::optional("timezone", &S::timezone),
               json::optional("autoCheckUpdates", &S::autoCheckUpdates), json::optional("updateChannel", &S::updateChannel),
               json::optional("defaultTickerExchange", &S::defaultTickerExchange),
               json::optional("linkDashboardTabs", &S::linkDashboardTabs), json::optional("surveyStatus", &S::surveyStatus),
               json::optional("defaultTradingPair", &S::defaultTradingPair), json::rest(&S::additional),
               json::optional("enablePriceAlerts", &S::enablePriceAlerts),
               json::optional("enableVolumeAlerts", &S::enableVolumeAlerts),
               json::optional("alertSoundEnabled", &S::alertSoundEnabled),
               json::optional("alertDesktopNotifications", &S::alertDesktopNotifications),
               json::optional("chartBackground", &S::chartBackground),
               json::optional("drawingToolsEnabled", &S::drawingToolsEnabled),
               json::optional("magnetSnapEnabled", &S::magnetSnapEnabled),
               json::optional("chartGridVisible", &S::chartGridVisible), json::optional("maxFPS", &S::maxFPS),
               json::optional("enableAnimations", &S::enableAnimations),
               json::optional("dataUpdateFrequency", &S::dataUpdateFrequency),
               json::optional("enableOrderNotifications", &S::enableOrderNotifications),
               json::optional("enableTradeNotifications", &S::enableTradeNotifications),
               json::optional("enableSystemNotifications", &S::enableSystemNotifications),
               json::optional("autoBackupEnabled", &S::autoBackupEnabled),
               json::optional("dataRetentionDays", &S::dataRetentionDays))
        .without_array_form();
}

inline auto json_schema(json::tag<UserSettings>) {
    return json::record<UserSettings>("UserSettings", json::optional("id", &UserSettings::id).omit_if_absent(),
                                      json::required("user_id", &UserSettings::user_id),
                                      json::required("settings", &UserSettings::settings));
}

}  // namespace orvane::data
