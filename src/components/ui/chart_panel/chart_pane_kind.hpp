// The "chart" pane kind: a chart panel per chart pane, built on the pane's candle stream and its
// history loaders, kept in step with the pane's market, style, time zone and size, reported in
// the agent's snapshot, and answering the pane title bar's chart menus. UI thread.
#pragma once

#include "quenril/src/menu/popup_menu.hpp"
#include "src/klinechart/drawing.hpp"

#include <optional>

namespace orvane::ui {

class PaneModuleRegistry;

void register_chart_pane(PaneModuleRegistry& registry);

// The drawings menu of a chart pane (`panel` none: every command disabled but "Pointer").
struct DrawingMenuState {
    bool has_panel = false;
    bool snap = true;
    std::optional<klinechart::DrawingTool> tool;
};

}  // namespace orvane::ui
