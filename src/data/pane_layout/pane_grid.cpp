/*
 * Creates the grid entity and carries agent UI actions into its model through update_pane_grid,
 * then turns the command's answer into the receipt.
 */
#include "src/data/pane_layout/pane_grid.hpp"

namespace orvane::data {

platform::ui::Entity<PaneGrid> new_pane_grid(platform::ui::App& app) {
    return app.new_entity<PaneGrid>([](platform::ui::Context<PaneGrid>&) { return PaneGrid{}; });
}

agent::UiActionResult run_ui_action_on_grid(const platform::ui::Entity<PaneGrid>& grid, platform::ui::App& app,
                                            const UiAction& action, std::optional<std::string_view> preferred_agent_pane) {
    // The model's hooks are bound only during this call, so any announcement is made before the
    // receipt is built.
    PaneCommandResult result =
        update_pane_grid(grid, app, [&](PaneGridModel& model) { return model.apply_ui_action(action, preferred_agent_pane); });
    return agent::UiActionResult{std::string(ui_action_name(action)), result.ok, std::nullopt, std::nullopt,
                                 std::move(result.message)};
}

}  // namespace orvane::data
