// The program's settings page: ten pages of the library's settings screen ("app-settings") over
// two copies of the settings model. Every field reads and writes the edited copy; a change of a
// synchronised setting is committed at once into the applied copy, which the main view saves
// 350 ms after the last of a burst of changes (`on_save`). The AI provider fields wait for "Save
// Agent Settings", the start-up tab choice for "Save Section"; an update channel applies at once.
// The main view builds the page and sets its callbacks. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui.hpp"
#include "src/components/pages/api_management_view.hpp"
#include "src/data/api_management.hpp"
#include "src/data/settings/app_settings.hpp"

namespace orvane::ui {

// Counts committed changes; a pending save runs only while its count is the latest.
struct CloudSyncState {
    std::uint64_t generation = 0;
};

using SettingsSaveCallback = std::function<void(platform::ui::App&)>;
// The AI provider's base URL and, only when the trader edited it, the key.
using AgentSettingsSave = std::function<void(std::string base_url, std::optional<std::string> api_key)>;

// What a committing setter carries.
struct SettingsCommitHandles {
    platform::ui::Entity<data::AppSettings> settings;
    platform::ui::Entity<data::AppSettings> applied_settings;
    platform::ui::Entity<CloudSyncState> cloud_sync;
    std::shared_ptr<const SettingsSaveCallback> on_save;
};

// Copies the synchronised settings of the edited copy into the applied one, counts the change and
// starts a save that runs `on_save` 350 ms later unless another change came in meanwhile.
void commit_settings_change(const SettingsCommitHandles& handles, platform::ui::App& app);

struct SettingsPage {
    // `sources` gives the stored start-up choice, whether a session is stored and the configured
    // account service (the default of "API Server URL"), and the AI provider's stored base URL
    // and key. The exchange keys page works on
    // `api_store` and `exchange_sources` (none: the process's store and exchange list).
    SettingsPage(const data::SettingsData& data, const data::AppSettingsSources& sources, platform::ui::Context<SettingsPage>& cx,
                 std::shared_ptr<data::ApiCredentialStore> api_store = nullptr,
                 std::optional<data::ExchangeIdSources> exchange_sources = std::nullopt);

    // (identifier, name) of the dashboards offered for start-up, in the workspace's order.
    std::vector<data::DashboardChoice> dashboards;
    platform::ui::Entity<data::AppSettings> settings;
    platform::ui::Entity<data::AppSettings> applied_settings;
    platform::ui::Entity<CloudSyncState> cloud_sync;
    // The exchange keys page, shown on "APIs Management".
    platform::ui::Entity<ApiManagementView> api_management;
    std::shared_ptr<const SettingsSaveCallback> on_save;
    std::shared_ptr<const SettingsSaveCallback> on_update_channel_change;
    std::shared_ptr<const AgentSettingsSave> save_agent_settings;
    // The default of "API Server URL": with a stored session the configured account service,
    // else no address.
    std::string server_url_default;
    // Whether "API Key" was typed in since the page was built.
    bool ai_api_key_edited = false;

    void set_on_save(SettingsSaveCallback f) { on_save = std::make_shared<const SettingsSaveCallback>(std::move(f)); }
    void set_on_update_channel_change(SettingsSaveCallback f) {
        on_update_channel_change = std::make_shared<const SettingsSaveCallback>(std::move(f));
    }
    void set_save_agent_settings(AgentSettingsSave f) {
        save_agent_settings = std::make_shared<const AgentSettingsSave>(std::move(f));
    }

    SettingsCommitHandles commit_handles() const { return {settings, applied_settings, cloud_sync, on_save}; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<SettingsPage>& cx);
    // The page on the theme's background, filling what it is given.
    platform::ui::AnyElement render_view(platform::ui::Window& window, platform::ui::Context<SettingsPage>& cx);

    platform::ui::AnyElement render_update_channel_select(platform::ui::App& app) const;
    // The "Dashboards to open" button ("tabs-dashboard-multiselect") naming the choice, and the
    // popover it opens: "Select all", the chosen dashboards in tab order (moved with ↑ and ↓ or
    // by dragging) and the others. Everything goes to the edited settings only.
    static platform::ui::AnyElement render_dashboard_multiselect(const platform::ui::Entity<data::AppSettings>& settings,
                                                                 std::vector<data::DashboardChoice> dashboards,
                                                                 platform::ui::Window& window, platform::ui::App& app);
    static platform::ui::AnyElement render_startup_tab_order(const platform::ui::Entity<data::AppSettings>& settings,
                                                             const std::vector<data::DashboardChoice>& dashboards,
                                                             platform::ui::App& app);
};

// What a dragged start-up row carries: its dashboard's identifier.
struct StartupTabDrag {
    std::string id;
};

// Follows the pointer while a start-up row is dragged.
struct StartupTabDragPreview {
    std::string label;
    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<StartupTabDragPreview>& cx);
};

// "No dashboards available", "Select dashboards", "All dashboards ({n}, ordered)" or "{n}
// dashboards selected": chosen identifiers of dashboards that are gone do not count.
std::string dashboard_multiselect_label(const std::vector<std::string>& chosen,
                                        const std::vector<data::DashboardChoice>& dashboards);

// The page's sources from the system: the stored session, and the AI provider's configuration
// file and stored key (the environment only when no file is readable). It reads files and the
// credential manager: build it on the background executor.
data::AppSettingsSources settings_page_sources(data::StartupTabChoice tabs);

}  // namespace orvane::ui
