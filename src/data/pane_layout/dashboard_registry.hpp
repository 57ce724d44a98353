// The open dashboards as the agent sees them: the registry of open dashboards (an
// application-wide value the main view installs and keeps current), their description for the
// agent's workspace snapshot, the choice of dashboards a UI directive's selector names, and
// carrying a directive out on each of them. UI thread only.
#pragma once

#include "src/data/pane_layout/dashboard_selector.hpp"
#include "src/data/pane_layout/pane_grid.hpp"
#include "src/data/pane_layout/pane_refs.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {

struct DashboardRegistryEntry {
    std::string id;  // the layout's relative path
    std::string name;
    platform::ui::WeakEntity<PaneGrid> handle;
    bool detached = false;  // shown in a window of its own
    std::optional<platform::ui::WindowId> window;
};

struct DashboardRegistry {
    std::vector<DashboardRegistryEntry> entries;  // in registration order
};

platform::json::Object describe_pane_for_agent(const PaneDescriptor& pane);
// Nothing when the dashboard's grid is gone or holds no tree.
std::optional<platform::json::Object> describe_dashboard_for_agent(const platform::ui::App& app,
                                                                   const DashboardRegistryEntry& entry);
// {"count", "module_types", "presets", "max_panes", "dashboards"}.
platform::json::Object pane_control_capabilities(const platform::ui::App& app, const DashboardRegistry& registry);

// The entry whose grid is the home page's grid, else the first entry.
std::optional<std::string> active_dashboard_id(const DashboardRegistry* registry,
                                               const std::optional<platform::ui::Entity<PaneGrid>>& home_grid);
bool snapshot_lists_dashboard(const std::set<std::string>& closed, const DashboardRegistry* registry,
                              std::string_view dashboard_id);

// `select_dashboards` over the registry's entries.
inline std::vector<const DashboardRegistryEntry*> select_dashboards(const DashboardRegistry& registry,
                                                                    std::optional<std::string_view> selector,
                                                                    std::optional<std::string_view> caller_dashboard) {
    return select_dashboards(std::span<const DashboardRegistryEntry>(registry.entries), selector, caller_dashboard);
}
// One receipt per selected dashboard, in selection order (or one refusal when none is selected).
std::vector<agent::UiActionResult> apply_ui_action_to_dashboards(platform::ui::App& app, const DashboardRegistry& registry,
                                                                 const UiAction& action,
                                                                 std::optional<std::string_view> caller_dashboard,
                                                                 std::optional<std::string_view> issuing_pane);

const DashboardRegistryEntry* registry_entry_for_id(const DashboardRegistry& registry, std::string_view id);
// The detached entries, in registry order.
std::vector<const DashboardRegistryEntry*> flagged_registry_entries(const DashboardRegistry& registry);
// The first pane without a module kind or whose kind normalises to "empty".
std::optional<PaneRef> first_empty_pane(const std::vector<PaneRef>& panes);

}  // namespace orvane::data
