// The positions pane kind: "positions" panes show a `PositionsPanel` over the process-wide trade
// store, kept for the pane and resized with it. UI thread, at start-up.
#pragma once

namespace orvane::ui {

class PaneModuleRegistry;

void register_positions_pane(PaneModuleRegistry& registry);

}  // namespace orvane::ui
