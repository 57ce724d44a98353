/*
 * Adds one entry to the pane registry: it builds a `PositionsPanel` at the pane's content size and
 * later passes the pane's new size on to that same panel.
 */
#include "src/components/ui/positions_panel/positions_pane.hpp"

#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/components/ui/positions_panel/positions_panel.hpp"

namespace orvane::ui {

namespace pui = platform::ui;

void register_positions_pane(PaneModuleRegistry& registry) {
    registry.add(PaneModuleEntry{
        .name = "positions",
        .types = {"positions"},
        .create = [](const PaneModuleContext& context,
                     pui::App& app) { return pui::AnyView(PositionsPanel::create_for_pane(app, context.width, context.height)); },
        .resize =
            [](PanelRecord& record, pui::App& app) {
                // The record holds a type-erased view, so a view of another type is left alone
                // here.
                if (auto panel = record.view.downcast<PositionsPanel>()) {
                    panel->update(
                        app, [&](PositionsPanel& p, PositionsPanel::Cx& cx) { p.set_size(record.width, record.height, cx); });
                }
            },
    });
}

}  // namespace orvane::ui
