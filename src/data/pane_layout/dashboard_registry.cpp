/*
 * Turns the registry of open dashboards into JSON for the agent and carries UI actions back to the
 * grids. Entries hold weak grid handles, so code that needs a grid upgrades the handle first and
 * treats failure as a closed dashboard. Descriptions leave such dashboards out, while actions
 * still produce a receipt for them. The remaining lookups answer which dashboard is active, which
 * stay listed after closing, which are detached and where an empty pane is.
 */
#include "src/data/pane_layout/dashboard_registry.hpp"

#include "platform/text/ascii.hpp"
#include "src/data/pane_layout/module_kinds.hpp"
#include "src/data/pane_layout/presets.hpp"

#include <fmt/format.h>

namespace orvane::data {

namespace {

namespace json = platform::json;

using platform::text::equals_ignoring_ascii_case;

json::Array strings(auto const& list) {
    json::Array out;
    for (std::string_view s : list) out.emplace_back(s);
    return out;
}

}  // namespace

// Reference 3 is written as "#3". The "agent" flag compares the listed type directly, without the
// alias table, so a type of "assistant" would give false.
json::Object describe_pane_for_agent(const PaneDescriptor& pane) {
    json::Object out;
    out.insert("ref", fmt::format("#{}", pane.ref));
    out.insert("id", pane.id);
    out.insert("type", pane.type);
    out.insert("path", pane.path);
    out.insert("agent", equals_ignoring_ascii_case(pane.type, "agent"));
    out.insert("config", pane.config);
    return out;
}

std::optional<json::Object> describe_dashboard_for_agent(const platform::ui::App& app, const DashboardRegistryEntry& entry) {
    // The strong handle must stay in scope until the end, because `layout` is a reference into
    // that grid's model.
    auto grid = entry.handle.upgrade();
    if (!grid) return std::nullopt;
    const auto& layout = grid->read(app).model.layout();
    if (!layout) return std::nullopt;
    json::Array panes;
    for (const PaneDescriptor& pane : list_pane_refs(*layout)) panes.emplace_back(describe_pane_for_agent(pane));
    json::Object out;
    out.insert("id", entry.id);
    out.insert("name", entry.name);
    out.insert("detached", entry.detached);
    out.insert("panes", std::move(panes));
    return out;
}

json::Object pane_control_capabilities(const platform::ui::App& app, const DashboardRegistry& registry) {
    // Holds the same thirteen names as `kModuleKinds` in a different order, so a new kind has to
    // be entered in both lists.
    static constexpr std::string_view kListedKinds[] = {"chart",     "ticker",    "orderbook", "trades",   "watchlist",
                                                        "positions", "execution", "marketcap", "newsfeed", "time",
                                                        "feargreed", "agent",     "empty"};
    json::Array dashboards;
    for (const auto& entry : registry.entries) {
        if (auto description = describe_dashboard_for_agent(app, entry)) dashboards.emplace_back(std::move(*description));
    }
    json::Object out;
    // Counts the dashboards described, not the registry entries: three entries of which one has
    // lost its grid give 2.
    out.insert("count", static_cast<std::uint64_t>(dashboards.size()));
    out.insert("module_types", strings(kListedKinds));
    out.insert("presets", strings(kPresetNames));
    out.insert("max_panes", static_cast<std::uint64_t>(kMaxPanes));
    out.insert("dashboards", std::move(dashboards));
    return out;
}

std::optional<std::string> active_dashboard_id(const DashboardRegistry* registry,
                                               const std::optional<platform::ui::Entity<PaneGrid>>& home_grid) {
    if (!registry || registry->entries.empty()) return std::nullopt;
    if (home_grid) {
        for (const auto& entry : registry->entries) {
            auto grid = entry.handle.upgrade();
            // Grids are compared by entity id. An entry whose grid is gone cannot match, yet the
            // fallback below may still return the first entry's id without checking its handle.
            if (grid && grid->entity_id() == home_grid->entity_id()) return entry.id;
        }
    }
    return registry->entries.front().id;
}

// A dashboard that is not in `closed` is listed. A closed one is listed only if the first detached
// entry with its id has a window; attached entries with that id are passed over, and a missing
// registry means no.
bool snapshot_lists_dashboard(const std::set<std::string>& closed, const DashboardRegistry* registry,
                              std::string_view dashboard_id) {
    if (closed.empty() || !closed.contains(std::string(dashboard_id))) return true;
    if (!registry) return false;
    for (const auto& entry : registry->entries) {
        if (entry.detached && entry.id == dashboard_id) return entry.window.has_value();
    }
    return false;
}

std::vector<agent::UiActionResult> apply_ui_action_to_dashboards(platform::ui::App& app, const DashboardRegistry& registry,
                                                                 const UiAction& action,
                                                                 std::optional<std::string_view> caller_dashboard,
                                                                 std::optional<std::string_view> issuing_pane) {
    const std::string name(ui_action_name(action));
    // The view points into the action's own text, so `action` must stay unchanged while the
    // selector is in use.
    const auto selector = std::visit(
        [](const auto& a) -> std::optional<std::string_view> {
            if (a.dashboard) return std::string_view(*a.dashboard);
            return std::nullopt;
        },
        action.action);
    const auto selected = select_dashboards(registry, selector, caller_dashboard);
    // Reached with an empty registry or a reference that matches nothing; "active" and an absent
    // selector fall back to the first entry. The message lists open dashboards as "name (id)" so
    // that the caller can choose again.
    if (selected.empty()) {
        std::string message = "No dashboards are open.";
        if (!registry.entries.empty()) {
            std::vector<std::string> open;
            for (const auto& entry : registry.entries) open.push_back(fmt::format("{} ({})", entry.name, entry.id));
            message = fmt::format("No dashboard matches that selector. Open: {}", fmt::join(open, ", "));
        }
        return {agent::UiActionResult{name, false, std::nullopt, std::nullopt, std::move(message)}};
    }
    std::vector<agent::UiActionResult> receipts;
    // These pointers lead into `registry.entries`, so running an action must not add or remove
    // entries before the loop ends.
    for (const DashboardRegistryEntry* entry : selected) {
        // Starts as a failure, which stands if the grid is gone. The dashboard id and pane
        // reference are filled in afterwards in both cases, so every receipt names its target.
        agent::UiActionResult receipt{name, false, std::nullopt, std::nullopt, "Dashboard was closed."};
        if (auto grid = entry->handle.upgrade()) receipt = run_ui_action_on_grid(*grid, app, action, issuing_pane);
        receipt.dashboard = entry->id;
        receipt.pane = ui_action_reference(action);
        receipts.push_back(std::move(receipt));
    }
    return receipts;
}

// The first match wins. The pointer is valid only until the entries vector changes.
const DashboardRegistryEntry* registry_entry_for_id(const DashboardRegistry& registry, std::string_view id) {
    for (const auto& entry : registry.entries) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

std::vector<const DashboardRegistryEntry*> flagged_registry_entries(const DashboardRegistry& registry) {
    std::vector<const DashboardRegistryEntry*> flagged;
    for (const auto& entry : registry.entries) {
        if (entry.detached) flagged.push_back(&entry);
    }
    return flagged;
}

std::optional<PaneRef> first_empty_pane(const std::vector<PaneRef>& panes) {
    for (const PaneRef& pane : panes) {
        // Unknown kinds normalise to "empty" as well, so a pane typed "heatmap" counts as free,
        // just like one without data or type.
        if (!pane.data || !pane.data->type || normalize_module_kind(*pane.data->type) == "empty") return pane;
    }
    return std::nullopt;
}

}  // namespace orvane::data
