/*
 * Divides a canvas into a main pane on top, sub-panes stacked below it, a price axis strip on the
 * right and a time axis strip along the bottom. Inputs are first made finite and brought into
 * range, so the later arithmetic can rely on them. The main pane's height is settled before the
 * others, and the sub-panes then share what is left in proportion to their ratios.
 */
#include "quenril/src/chart/chart_pane_layout.hpp"

#include <algorithm>
#include <cmath>

namespace quenril {

namespace {

// Zero is kept as a valid size; NaN, infinite and negative values take the fallback.
float usable_or(float value, float fallback) { return std::isfinite(value) && value >= 0.0f ? value : fallback; }

// A finite value out of range moves to the nearer bound; only NaN and infinities take the
// fallback.
float ratio_or(float value, float low, float high, float fallback) {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

bool finite_rect(const PlotRect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

ChartPaneLayout compute_pane_layout(const PlotRect& canvas_in, float price_axis_width, std::span<const float> pane_ratios,
                                    bool show_volume, const PaneLayoutConfig& config) {
    const PlotRect canvas = finite_rect(canvas_in) ? canvas_in : PlotRect{};
    ChartPaneLayout layout;
    layout.canvas = canvas;
    layout.plot = canvas;
    // Such a canvas yields no panes at all, so callers cannot count on a main pane being present.
    if (canvas.width <= 1.0f || canvas.height <= 1.0f) return layout;

    const PaneLayoutConfig defaults;
    const float time_axis_height = usable_or(config.time_axis_height, defaults.time_axis_height);
    const float gap = usable_or(config.pane_gap, defaults.pane_gap);
    const float min_main = usable_or(config.min_main_height, defaults.min_main_height);
    const float min_sub = usable_or(config.min_sub_height, defaults.min_sub_height);
    const float min_plot_width = usable_or(config.min_plot_width, defaults.min_plot_width);
    const float default_ratio = ratio_or(config.default_ratio, 0.02f, 0.6f, defaults.default_ratio);
    const float max_sub_share = ratio_or(config.max_sub_share, 0.1f, 0.9f, defaults.max_sub_share);

    // The plot keeps its minimum width first: canvas 300, minimum 200 and a requested axis of 150
    // give an axis of 100. The inner max keeps the clamp's upper bound from falling below zero.
    const float axis_width = std::clamp(std::isfinite(price_axis_width) ? price_axis_width : 0.0f, 0.0f,
                                        std::max(canvas.width - min_plot_width, 0.0f));
    const float plot_width = std::max(canvas.width - axis_width, 0.0f);
    const float time_height = std::min(time_axis_height, canvas.height / 2.0f);
    const float panes_height = std::max(canvas.height - time_height, 0.0f);

    // Sub-pane ratios live on the stack of the caller's span size at most; a handful in practice.
    std::vector<float> ratios;
    ratios.reserve(pane_ratios.size() + 1);
    for (const float r : pane_ratios) ratios.push_back(ratio_or(r, 0.02f, 0.6f, default_ratio));
    if (show_volume && ratios.empty()) ratios.push_back(default_ratio);
    float sum = 0.0f;
    for (const float r : ratios) sum += r;
    // Scaling keeps the proportions: 0.5 and 0.5 with a maximum share of 0.6 become 0.3 each,
    // leaving 0.4 to the main pane.
    if (sum > max_sub_share) {
        for (float& r : ratios) r *= max_sub_share / sum;
        sum = max_sub_share;
    }
    const float main_share = ratios.empty() ? 1.0f : 1.0f - sum;

    const float left = canvas.x;
    const float top = canvas.y;
    const float main_height =
        std::max(std::clamp(panes_height * main_share, std::min(min_main, panes_height), panes_height), 0.0f);
    layout.plot = {left, top, plot_width, main_height};
    layout.panes.push_back({ChartPaneKind::Main, -1, layout.plot, {left + plot_width, top, axis_width, main_height}, main_share});

    const auto count = static_cast<float>(ratios.size());
    // Gaps come out of the sub-panes' space: 400 px of panes, ratios 0.2 and 0.2 and a 4 px gap
    // give a main pane of 240 and 152 px to share, 76 each.
    const float space = std::max(panes_height - main_height - count * gap, 0.0f);
    const float bottom = top + panes_height;
    float y = top + main_height + gap;
    int indicator = 0;
    for (std::size_t i = 0; i < ratios.size(); ++i) {
        const float part = sum > 0.0f ? ratios[i] / sum : 1.0f / count;
        // Raising panes to the minimum can overrun the space, so the bottom edge cuts the last one
        // that fits and the rest are dropped.
        const float height = std::min(std::max(part * space, min_sub), bottom - y);
        if (!(height > 0.0f)) break;
        // Volume takes the first ratio when shown; indicators number from 0 after it.
        const bool volume = show_volume && i == 0;
        layout.panes.push_back({volume ? ChartPaneKind::Volume : ChartPaneKind::Indicator,
                                volume ? -1 : indicator++,
                                {left, y, plot_width, height},
                                {left + plot_width, y, axis_width, height},
                                ratios[i]});
        y += height + gap;
    }
    layout.price_axis = {left + plot_width, top, axis_width, panes_height};
    layout.time_axis = {left, top + panes_height, plot_width, time_height};
    return layout;
}

}  // namespace quenril
