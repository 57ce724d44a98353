// How the chart view's canvas splits into the main pane, the sub-panes (volume, indicators), the
// price axis on the right and the time axis below. Pure; recomputed for every frame.
#pragma once

#include "quenril/src/chart/chart_series.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace quenril {

// Fixed at creation; a bad value falls back to its default when used.
struct PaneLayoutConfig {
    float time_axis_height = 18.0f;
    float pane_gap = 4.0f;
    float min_main_height = 10.0f;
    float min_sub_height = 10.0f;
    float default_ratio = 0.18f;
    float max_sub_share = 0.8f;
    float min_plot_width = 40.0f;
};

enum class ChartPaneKind : std::uint8_t { Main = 0, Volume = 1, Indicator = 2 };

struct ChartPane {
    ChartPaneKind kind = ChartPaneKind::Main;
    int indicator_index = -1;  // -1 for the volume pane; unused for the main pane
    PlotRect rect;
    PlotRect axis_rect;
    float share = 1.0f;
};

struct ChartPaneLayout {
    PlotRect canvas;
    PlotRect plot;  // the main pane
    PlotRect price_axis;
    PlotRect time_axis;
    std::vector<ChartPane> panes;
};

// Sub-panes take their ratios of the height (scaled down to at most max_sub_share together); the
// main pane keeps the rest. With show_volume the first ratio is the volume pane's.
ChartPaneLayout compute_pane_layout(const PlotRect& canvas, float price_axis_width, std::span<const float> pane_ratios,
                                    bool show_volume, const PaneLayoutConfig& config);

}  // namespace quenril
