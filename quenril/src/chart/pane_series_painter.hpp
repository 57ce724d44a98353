// Paints the indicator series of one pane of the candlestick element: lines, histograms from
// zero and the zero line, placed at the x of the visible bar with the same time. Called inside
// the paint on the UI thread; allocates nothing per point beyond the window's own primitives.
#pragma once

#include "platform/ui/color.hpp"
#include "platform/ui/fwd.hpp"
#include "quenril/src/chart/indicator_series.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace quenril {

// The drawn bars' times (ascending, as the candles are) and their centre xs relative to the plot.
struct BarPositions {
    std::span<const std::int64_t> timestamps;
    std::span<const float> xs;

    // One binary search per lookup; a time that is not a drawn bar's has none.
    std::optional<float> x_of(std::int64_t timestamp) const;
};

// Walks the drawn bars alongside time-ordered points: a lookup only moves forward, so a series
// costs its points plus the drawn bars instead of a search per point.
class BarCursor {
public:
    explicit BarCursor(const BarPositions& bars) : bars_(bars) {}
    // `timestamp` no smaller than the last one asked for.
    std::optional<float> x_of(std::int64_t timestamp) {
        while (next_ < bars_.timestamps.size() && bars_.timestamps[next_] < timestamp) ++next_;
        if (next_ >= bars_.timestamps.size() || bars_.timestamps[next_] != timestamp || next_ >= bars_.xs.size()) {
            return std::nullopt;
        }
        return bars_.xs[next_];
    }

private:
    const BarPositions& bars_;
    std::size_t next_ = 0;
};

// The points of `series` from the first to the last drawn bar's time, found by binary search in
// the time-ordered points, so a paint costs the drawn range and not the whole history.
std::span<const std::pair<std::int64_t, double>> drawn_points(const IndicatorSeries& series, const BarPositions& bars);

struct PaneGeometry {
    float plot_x = 0.0f;
    float plot_y = 0.0f;
    float plot_width = 0.0f;
    BarPositions bars;
    float spacing = 0.0f;
    float body_ratio = 0.8f;
    platform::ui::Hsla up;
    platform::ui::Hsla down;
    platform::ui::Hsla zero_line;
};

// `top` and `height` are relative to the plot's top; values low..high span the height, high at
// the top. The main pane passes the candles' own mapping (its padded range and 10 px inset), so
// its indicators sit on their candles.
void paint_pane_series(const PaneGeometry& geometry, platform::ui::Window& window, float top, float height,
                       std::span<const IndicatorSeries> series, double low, double high);
// The same for the series of one pane only (none: the main pane), read from the element's list.
void paint_pane_series_of(const PaneGeometry& geometry, platform::ui::Window& window, float top, float height,
                          std::span<const IndicatorSeries> series, std::optional<std::uint64_t> pane, double low, double high);

}  // namespace quenril
