/*
 * Turns the stored settings record and a few outside sources into the model a settings page edits,
 * and that model back into a record. AppSettingsSources::system gathers the sources,
 * from_settings_data fills the record's gaps with defaults, and to_settings_data writes the
 * result, so a default that was only shown becomes an explicit value on save. The server address
 * is the exception: record_server_url decides whether it is written at all.
 */
#include "src/data/settings/app_settings.hpp"

#include "platform/text/unicode.hpp"
#include "src/data/session_store.hpp"
#include "src/data/settings/service_address.hpp"
#include "src/data/version.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::data {

namespace {

std::string_view mode_name(StartupMode mode) {
    switch (mode) {
        case StartupMode::restore: return "restore";
        case StartupMode::all: return "all";
        case StartupMode::empty: return "empty";
        case StartupMode::selected: return "selected";
    }
    return "restore";
}

// A rate as the record stores it: limited to 0 … 2^32-1 and truncated. A value that is no number
// is left out, so the record falls back to the default when read.
std::optional<std::uint32_t> stored_rate(double value) {
    // std::clamp would let NaN through, because its comparisons with NaN are false, and converting
    // NaN to an integer is undefined.
    if (std::isnan(value)) return std::nullopt;
    // The limit comes before the cast because converting an out-of-range double is undefined too:
    // -5 gives 0, 59.9 gives 59 and 1e12 gives 4294967295.
    const double limited = std::clamp(value, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
    return static_cast<std::uint32_t>(limited);
}

}  // namespace

AppSettingsSources AppSettingsSources::system(StartupTabChoice tabs) {
    AppSettingsSources sources;
    sources.tabs = std::move(tabs);
    auto stored = SessionStore::system()->load();
    // The first test is whether the load succeeded, the second whether it found a session; this
    // order keeps a failed result from being dereferenced.
    sources.session_stored = stored && *stored;
    sources.service_origin = signed_in_service_origin(resolve_api_base_url());
    sources.agent = agent::AgentEnvironment::global().values();
    return sources;
}

AppSettings AppSettings::from_settings_data(const SettingsData& data, const AppSettingsSources& sources) {
    AppSettings s;
    s.server_url_default = default_server_url(sources);
    // An unusable address in the record, such as "host:8080", counts as none: the default is shown
    // and server_url_stored stays false.
    const auto accepted = data.serverUrl ? normalize_api_base_url(*data.serverUrl) : std::nullopt;
    s.server_url = accepted.value_or(s.server_url_default);
    s.server_url_stored = accepted.has_value();
    s.server_url_kept = accepted;
    auto look = data.theme_choice();
    s.dark_mode = look.dark;
    s.theme = std::move(look.preset);
    s.default_ticker_exchange = data.defaultTickerExchange.value_or("binance");
    s.default_trading_pair = data.defaultTradingPair.value_or("BTC/USDT");
    s.timezone = data.timezone.value_or("UTC");
    s.enable_animations = data.enableAnimations.value_or(true);
    s.enable_price_alerts = data.enablePriceAlerts.value_or(true);
    s.alert_desktop_notifications = data.alertDesktopNotifications.value_or(true);
    s.alert_sound_enabled = data.alertSoundEnabled.value_or(true);
    s.auto_backup_enabled = data.autoBackupEnabled.value_or(true);
    s.magnet_snap_enabled = data.magnetSnapEnabled.value_or(true);
    s.link_dashboard_tabs = data.linkDashboardTabs.value_or(true);
    s.auto_check_updates = data.checks_for_updates();
    s.chart_grid_visible = data.chartGridVisible.value_or(false);
    s.max_fps = data.maxFPS ? static_cast<double>(*data.maxFPS) : 60.0;
    s.data_update_frequency = data.dataUpdateFrequency ? static_cast<double>(*data.dataUpdateFrequency) : 100.0;
    std::optional<UpdateChannel> channel = data.updateChannel ? UpdateChannel::parse(*data.updateChannel) : std::nullopt;
    s.update_channel = std::string(channel.value_or(current_update_channel()).name());
    s.startup_mode = std::string(mode_name(sources.tabs.startup_mode));
    s.startup_dashboard_ids = sources.tabs.selected_tab_ids;
    s.ai_base_url = sources.agent.base_url.value_or(std::string(agent::kDefaultAgentBaseUrl));
    s.ai_api_key = sources.agent.api_key.value_or("");
    return s;
}

std::string AppSettings::default_server_url(const AppSettingsSources& sources) {
    return sources.session_stored ? sources.service_origin : std::string();
}

// Starts from an empty record, and serialize writes unset keys as null, so whoever saves this must
// carry over the keys it leaves unset if they are to survive.
SettingsData AppSettings::to_settings_data() const {
    SettingsData d;
    d.darkMode = dark_mode ? "dark" : "light";
    d.theme = theme;
    d.timezone = timezone;
    d.updateChannel = update_channel;
    d.defaultTickerExchange = default_ticker_exchange;
    d.defaultTradingPair = default_trading_pair;
    d.serverUrl = record_server_url();
    d.maxFPS = stored_rate(max_fps);
    d.dataUpdateFrequency = stored_rate(data_update_frequency);
    d.autoCheckUpdates = auto_check_updates;
    d.linkDashboardTabs = link_dashboard_tabs;
    d.enablePriceAlerts = enable_price_alerts;
    d.alertSoundEnabled = alert_sound_enabled;
    d.alertDesktopNotifications = alert_desktop_notifications;
    d.magnetSnapEnabled = magnet_snap_enabled;
    d.chartGridVisible = chart_grid_visible;
    d.enableAnimations = enable_animations;
    d.autoBackupEnabled = auto_backup_enabled;
    return d;
}

std::optional<std::string> AppSettings::record_server_url() const {
    // This test comes first because the default can itself be a usable address, and recording it
    // would turn a followed default into an address of the trader's own.
    if (!server_url_stored && server_url == server_url_default) return std::nullopt;
    if (auto usable = normalize_api_base_url(server_url)) return usable;
    if (platform::text::trim(server_url).empty()) return std::nullopt;
    // Only non-empty, unusable text gets here, such as "host:8080" typed over a saved address: the
    // saved one stays, or none if there was none.
    return server_url_kept;
}

// server_url_default and server_url_kept stay the receiver's own, and both affect its
// record_server_url. A new record-backed member has to be added here as well as in both
// conversions.
void AppSettings::copy_synced_fields(const AppSettings& other) {
    server_url = other.server_url;
    server_url_stored = other.server_url_stored;
    theme = other.theme;
    dark_mode = other.dark_mode;
    enable_animations = other.enable_animations;
    default_ticker_exchange = other.default_ticker_exchange;
    default_trading_pair = other.default_trading_pair;
    enable_price_alerts = other.enable_price_alerts;
    alert_desktop_notifications = other.alert_desktop_notifications;
    alert_sound_enabled = other.alert_sound_enabled;
    auto_backup_enabled = other.auto_backup_enabled;
    max_fps = other.max_fps;
    data_update_frequency = other.data_update_frequency;
    chart_grid_visible = other.chart_grid_visible;
    magnet_snap_enabled = other.magnet_snap_enabled;
    auto_check_updates = other.auto_check_updates;
    update_channel = other.update_channel;
    link_dashboard_tabs = other.link_dashboard_tabs;
    timezone = other.timezone;
}

void AppSettings::toggle_startup_dashboard(const std::string& id, bool include) {
    auto& ids = startup_dashboard_ids;
    if (include) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    } else {
        std::erase(ids, id);
    }
}

// Selecting adds only what is missing, at the end: {"b"} with ids {"a", "b", "c"} becomes {"b",
// "a", "c"}. Chosen ids that are not in the given list stay.
void AppSettings::set_all_startup_dashboards(bool select, const std::vector<std::string>& ids) {
    if (!select) {
        startup_dashboard_ids.clear();
        return;
    }
    for (const auto& id : ids) toggle_startup_dashboard(id, true);
}

void AppSettings::replace_startup_choice(const AppSettings& from) {
    startup_mode = from.startup_mode;
    startup_dashboard_ids = from.startup_dashboard_ids;
}

std::vector<std::pair<std::string, std::string>> build_theme_options(const std::vector<std::string_view>& names) {
    std::vector<std::pair<std::string, std::string>> options;
    options.reserve(names.size());
    for (std::string_view name : names) {
        std::string label(name);
        // Only ASCII a to z is raised, whatever the locale: "gruvbox" becomes "Gruvbox", and an
        // empty name stays empty.
        if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
        options.emplace_back(std::string(name), std::move(label));
    }
    return options;
}

void move_startup_tab_by(std::vector<std::string>& ids, std::string_view id, int offset) {
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end() || ids.size() == 1) return;
    const auto from = static_cast<long>(it - ids.begin());
    // The target is the index in the finished list: in {"a", "b", "c"}, moving "a" by 5 clamps to
    // 2 and gives {"b", "c", "a"}.
    const long to = std::clamp(from + offset, 0L, static_cast<long>(ids.size()) - 1);
    if (to == from) return;
    std::string moved = std::move(*it);
    ids.erase(it);
    ids.insert(ids.begin() + to, std::move(moved));
}

void move_startup_tab_before(std::vector<std::string>& ids, std::string_view dragged, std::string_view target) {
    // Without this, the id would be taken out, then not found as its own target, and end up last.
    if (dragged == target) return;
    auto it = std::find(ids.begin(), ids.end(), dragged);
    if (it == ids.end()) return;
    std::string moved = std::move(*it);
    ids.erase(it);
    // Searched only after the erase, which shifts positions and invalidates iterators: "a" before
    // "c" in {"a", "b", "c"} gives {"b", "a", "c"}. A missing target yields end(), so the insert
    // appends.
    auto before = std::find(ids.begin(), ids.end(), target);
    ids.insert(before, std::move(moved));
}

}  // namespace orvane::data
