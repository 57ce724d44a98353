// The settings page's model of every setting it edits, built from the settings record and the
// stored start-up tab choice, and turned back into the record the main view saves.
//
// Each settings page holds two: the edited copy and the applied copy. There is no process-wide
// instance. Plain data: it lives on the UI thread with its page.
#pragma once

#include "src/data/agent/provider_settings.hpp"
#include "src/data/layout_workspace/startup_tabs.hpp"
#include "src/data/settings/service_address.hpp"
#include "src/data/settings/settings_data.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::data {

// The start-up part of the stored tab record, as the settings model keeps it.
struct StartupTabChoice {
    StartupMode startup_mode = StartupMode::restore;
    std::vector<std::string> selected_tab_ids;
};

// What building the model reads besides the record.
struct AppSettingsSources {
    StartupTabChoice tabs;
    // Whether a signed-in session is stored (a load error counts as none).
    bool session_stored = false;
    // The server address of a signed-in trader whose settings name none: the configured account
    // service (`signed_in_service_origin`).
    std::string service_origin{kDefaultServiceOrigin};
    agent::AgentEnvironment::Values agent;

    // The process's session store and agent environment, with the given tab choice.
    static AppSettingsSources system(StartupTabChoice tabs);
};

struct AppSettings {
    std::string server_url;
    // What "API Server URL" shows while the record names no address (`default_server_url`). A
    // record that named none keeps none equal to it, so the account calls go on following the
    // configured service.
    std::string server_url_default;
    // The record named an address of the trader's own: it stays stored, also while it is the one
    // in force (and so equal to the default).
    bool server_url_stored = false;
    // The address the settings page last saved of the trader's own (the record's, at first; the
    // page sets it at each save). A text that is no usable address is not saved: the record keeps
    // this one instead.
    std::optional<std::string> server_url_kept;
    std::string theme;
    bool dark_mode = false;
    bool enable_animations = true;
    std::string default_ticker_exchange;
    std::string default_trading_pair;
    std::string update_channel;
    std::string timezone;
    std::string startup_mode;
    std::vector<std::string> startup_dashboard_ids;
    std::string ai_base_url;
    std::string ai_api_key;
    double max_fps = 60;
    double data_update_frequency = 100;
    bool enable_price_alerts = true;
    bool alert_desktop_notifications = true;
    bool alert_sound_enabled = true;
    bool auto_backup_enabled = true;
    bool chart_grid_visible = false;
    bool magnet_snap_enabled = true;
    bool auto_check_updates = true;
    bool link_dashboard_tabs = true;

    static AppSettings from_settings_data(const SettingsData& data, const AppSettingsSources& sources);
    // With a stored session the configured account service, else no address.
    static std::string default_server_url(const AppSettingsSources& sources);
    // Only the record-backed members; locale, survey status and the other keys the page does not
    // edit are left out, as are keys the record does not name.
    SettingsData to_settings_data() const;
    // The `serverUrl` a record built now names: none while the field shows the default of a
    // record that named none, or when it is emptied; the typed address when it is usable; else
    // `server_url_kept`.
    std::optional<std::string> record_server_url() const;
    // Copies the synchronised members (every record-backed one), nothing else.
    void copy_synced_fields(const AppSettings& other);

    void set_startup_mode(std::string name) { startup_mode = std::move(name); }
    void toggle_startup_dashboard(const std::string& id, bool include);
    void set_all_startup_dashboards(bool select, const std::vector<std::string>& ids);
    void replace_startup_choice(const AppSettings& from);
    void set_update_channel(std::string name) { update_channel = std::move(name); }

    bool operator==(const AppSettings&) const = default;
};

// (value, label) pairs: the name, and the name with its first letter upper-cased.
std::vector<std::pair<std::string, std::string>> build_theme_options(const std::vector<std::string_view>& names = {
                                                                         kThemePresetNames.begin(), kThemePresetNames.end()});

// Moves `id` by `offset` places, clamped to the list; nothing when absent or alone.
void move_startup_tab_by(std::vector<std::string>& ids, std::string_view id, int offset);
// Moves `dragged` to just before `target` (to the end when `target` is gone).
void move_startup_tab_before(std::vector<std::string>& ids, std::string_view dragged, std::string_view target);

}  // namespace orvane::data
