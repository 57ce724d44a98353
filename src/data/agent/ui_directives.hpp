// UI directives of an agent reply: reading the "ui" blocks into actions, choosing the
// dashboards each one targets and applying it to their pane grids, one receipt per dashboard.
//
// Threads: the UI thread, after the reply has arrived. Directives run in block order, each on
// the trees the earlier ones left.
#pragma once

#include "src/data/agent/agent_directives.hpp"
#include "src/data/agent/agent_records.hpp"
#include "src/data/pane_layout/pane_grid_model.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::data::agent {

// A parsed block: the action, or the text saying why it could not be read.
using UiDirective = std::variant<UiAction, std::string>;

// True when a line opens a UI block.
bool is_ui_fence(std::string_view line);

// The closed UI blocks of a reply in order; an unreadable body gives
// "malformed ui directive: {reader's error}".
std::vector<UiDirective> parse_ui_directives(std::string_view reply);

// The action's "action" tag ("set_module", "split", ...).
std::string_view ui_action_tag(const UiAction& action);

// One open dashboard as the directives see it, in registry order. `grid` is null once the
// dashboard's view is gone.
struct OpenDashboard {
    std::string id;
    std::string name;
    PaneGridModel* grid = nullptr;
};

// Applies every UI directive of the reply. The default dashboard is the conversation's when
// given, else `active_dashboard`; the hosting pane is the agent pane holding the conversation
// (none for the workspace overlay).
std::vector<UiActionResult> run_ui_directives(std::string_view reply, std::span<const OpenDashboard> registry,
                                              const std::optional<std::string>& conversation_dashboard,
                                              const std::optional<std::string>& hosting_pane,
                                              const std::optional<std::string>& active_dashboard = std::nullopt);

}  // namespace orvane::data::agent
