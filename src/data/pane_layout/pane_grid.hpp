// A dashboard's pane grid as an entity of the UI layer: the grid model, and the announcement
// `GridLayoutChanged` that the main view subscribes to for storing the dashboard's layout file.
// The pane grid view renders this entity; everything here runs on the UI thread, inside an
// update of the grid.
#pragma once

#include "platform/ui/app.hpp"
#include "src/data/agent/agent_records.hpp"
#include "src/data/pane_layout/pane_grid_model.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

// The grid's layout should be stored.
struct GridLayoutChanged {};

struct PaneGrid : platform::ui::EventEmitter<GridLayoutChanged> {
    PaneGridModel model;
};

// An empty grid: no tree, no module id.
platform::ui::Entity<PaneGrid> new_pane_grid(platform::ui::App& app);

// Runs `f(PaneGridModel&)` inside an update of the grid, with the model's redraw request and
// layout-changed announcement routed to the entity's notify and GridLayoutChanged.
template <typename F>
decltype(auto) update_pane_grid(const platform::ui::Entity<PaneGrid>& grid, platform::ui::App& app, F&& f) {
    return grid.update(app, [&](PaneGrid& g, platform::ui::Context<PaneGrid>& cx) -> decltype(auto) {
        g.model.on_redraw = [&cx] { cx.notify(); };
        g.model.on_layout_changed = [&cx] { cx.emit(GridLayoutChanged{}); };
        struct Unbind {
            PaneGridModel& model;
            ~Unbind() {
                model.on_redraw = nullptr;
                model.on_layout_changed = nullptr;
            }
        } unbind{g.model};
        return f(g.model);
    });
}

// One agent UI action on the grid, answered by its receipt (dashboard and pane left for the
// caller); a success announces GridLayoutChanged exactly once.
agent::UiActionResult run_ui_action_on_grid(const platform::ui::Entity<PaneGrid>& grid, platform::ui::App& app,
                                            const UiAction& action, std::optional<std::string_view> preferred_agent_pane);

}  // namespace orvane::data
