// Which bars the chart view shows: a fractional offset in bars and a number of visible bars,
// kept inside scroll limits that allow a share of a screen of overscroll on each side. The
// centre of bar i lies at plot left + (i - offset + 0.5) * plot width / visible_bars. Values.
#pragma once

#include "quenril/src/chart/chart_series.hpp"

#include <cstddef>
#include <cstdint>

namespace quenril {

// Fixed at creation and sanitised on every use, so a bad value never reaches the viewport.
struct ViewportConfig {
    double min_visible_bars = 12.0;
    double max_visible_bars = 5000.0;
    std::uint32_t margin_bars = 2;
    double right_gap_bars = 3.0;
    double left_overscroll = 1.0;   // share of the visible bars
    double right_overscroll = 1.0;  // share of the visible bars
    double max_overscroll_bars = 10000.0;

    ViewportConfig sanitised() const;
};

struct ScrollLimits {
    double min = 0.0;
    double max = 0.0;
};

struct DrawRange {
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const DrawRange&, const DrawRange&) = default;
};

struct TimeViewport {
    double offset = 0.0;
    double visible_bars = 100.0;
    bool follows_live = true;

    ScrollLimits scroll_limits(std::size_t bar_count, const ViewportConfig& config) const;
    void clamp(std::size_t bar_count, const ViewportConfig& config);
    // Newest bar right_gap_bars from the right border.
    void jump_to_live(std::size_t bar_count, const ViewportConfig& config);
    void reset(std::size_t bar_count, const ViewportConfig& config);
    void show_range(double start, double end, std::size_t bar_count, const ViewportConfig& config);
    // The bars to paint, with margin_bars on each side.
    DrawRange draw_range(std::size_t bar_count, const ViewportConfig& config) const;
    // Keeps the bar under `pointer_x` in place.
    void zoom_at(double factor, float pointer_x, const PlotRect& plot, std::size_t bar_count, const ViewportConfig& config);
};

}  // namespace quenril
