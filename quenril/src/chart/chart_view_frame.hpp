// How the full chart view turns a snapshot of its state into one frame: the price range and the
// axis width, the pane layout, and the scene built by its painters (grid, candles or columns,
// volume, price and time labels, separators, legend, crosshair), left in a paint state that the
// paint replays and the input handlers read. UI thread only; a frame costs the draw range.
#pragma once

#include "quenril/src/chart/chart_crosshair.hpp"
#include "quenril/src/chart/chart_pane_layout.hpp"
#include "quenril/src/chart/chart_scene.hpp"
#include "quenril/src/chart/chart_series.hpp"
#include "quenril/src/chart/chart_style.hpp"
#include "quenril/src/chart/chart_text_cache.hpp"
#include "quenril/src/chart/drawn_bars_cache.hpp"
#include "quenril/src/chart/price_scale.hpp"
#include "quenril/src/chart/time_viewport.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenril {

struct ChartViewOptions {
    std::shared_ptr<const std::string> title = std::make_shared<const std::string>();
    PriceScaleMode scale_mode = PriceScaleMode::Linear;
    double percent_anchor = 0.0;
    std::vector<float> pane_ratios = {0.18f};
    std::uint16_t price_precision = 2;
    std::function<std::string(double)> price_formatter;
    std::function<std::string(std::int64_t)> time_formatter;  // Unix ms; empty: Unix seconds
    std::uint32_t price_tick_target = 6;
    std::uint32_t time_tick_target = 6;
    bool show_grid = true;
    bool show_volume = true;
};

// The last built frame: what the paint replays and where the input handlers find the plot.
struct ChartPaintState {
    std::optional<PriceRange> cached_auto_range;
    PriceScaleMode mode = PriceScaleMode::Linear;
    double anchor = 0.0;
    ChartPaneLayout layout;
    ChartScene scene;
    PriceRange painted{0.0, 1.0};
    DrawnBarsCache drawn;
};

// Everything a frame is built from, copied by the view's render; lists are shared.
struct ChartFrameSnapshot {
    std::optional<PriceRange> manual_range;
    ChartViewOptions options;
    ChartSeries series;
    TimeViewport viewport;
    ViewportConfig config;
    std::optional<CrosshairState> crosshair;
    std::optional<std::size_t> hovered_bar;
    ChartStyle style;
    platform::ui::Font font;
    PaneLayoutConfig panes;
    bool magnet = false;
    std::int64_t now_ms = 0;  // Unix ms, for the countdown of the live bar
    std::shared_ptr<ChartPaintState> paint;
    std::shared_ptr<ChartTextCache> cache;
};

inline constexpr float chart_text_size = 11.0f;

// Texts of prices and times by the options: the formatter, else the precision or the Unix
// seconds; "--" for a price that is not a number.
std::string chart_price_text(const ChartViewOptions& options, double price);
std::string chart_time_text(const ChartViewOptions& options, std::int64_t ms);

// clamp(widest label + padding, minimum, maximum); a bad minimum is 40, a bad maximum the minimum.
float price_axis_width(std::span<const std::string> labels, float padding, float minimum, float maximum,
                       const platform::ui::Font& font, platform::ui::Hsla color, ChartTextCache& cache,
                       platform::ui::Window& window);

void build_frame(const ChartFrameSnapshot& snapshot, const PlotRect& canvas, platform::ui::Window& window);
void paint_frame(const ChartPaintState& paint, const platform::ui::Font& font, ChartTextCache& cache,
                 platform::ui::Window& window);

}  // namespace quenril
