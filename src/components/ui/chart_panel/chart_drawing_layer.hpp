// The trader's drawings over a chart canvas: each tool's lines and zones mapped through the plot
// geometry the candlestick paint left in the chart state, the selected drawing's handles, and the
// dashed preview of the drawing being placed. Every line is clipped to the plot before it is
// dashed and a line with a non-finite end is skipped, so a far-off point costs nothing. Built and
// painted on the UI thread each frame; nothing is kept.
#pragma once

#include "platform/ui/ui.hpp"
#include "quenril/src/chart/candlestick_chart_state.hpp"
#include "src/chart/chart_pointer.hpp"
#include "src/klinechart/drawing.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orvane::ui {

struct DrawingLine {
    klinechart::PixelPoint from, to;
    platform::ui::Hsla color;
    float width = 1.5f;
    bool dashed = false;
};

struct DrawingFill {
    float x = 0, y = 0, width = 0, height = 0;
    platform::ui::Hsla color;
    std::optional<platform::ui::Hsla> border;  // a 1 px outline
};

struct DrawingShapes {
    std::vector<DrawingFill> fills;  // painted first
    std::vector<DrawingLine> lines;
    std::vector<DrawingFill> handles;  // painted last
};

// What the last paint of the candlestick element left in the state's cells.
chart::ChartPaintGeometry paint_geometry_of(const quenril::CandlestickChartState& state);

// The shapes of the drawings (in list order), then of the preview, inside `geometry`'s plot; the
// selected drawing's handles are outlined to stand out from `canvas`, the background behind them.
DrawingShapes drawing_shapes(std::span<const klinechart::DrawingInstance> drawings, const std::optional<std::string>& selected,
                             const std::optional<klinechart::DrawingInstance>& preview, const klinechart::PlotGeometry& geometry,
                             platform::ui::Hsla canvas);

// The lowest and highest price of a drawing's own shape: its points, a channel's parallel line,
// a position's stop zone, a note's box; not the lines it runs out to the plot's edges. None
// without points or where a price is not finite.
std::optional<std::pair<double, double>> drawing_price_extent(const klinechart::DrawingInstance& drawing,
                                                              const klinechart::PlotGeometry& geometry);

// The lowest and highest price a drawing's shape may reach: the price pane's bottom edge (its
// range's low) and its top edge, above the range's high by the pane's top gap. A move and a
// handle's drag hold a drawing to them alike.
std::pair<double, double> pane_price_bounds(const klinechart::PlotGeometry& geometry);

// The points of `at_press` carried by the pointer from `from` to `to` (time, price): moved by the
// candle slots between the two times, so that points on candles land on candles whatever holes
// lie between, and by the price between them, held so that the shape stays wholly inside the price
// pane (pushed no further out than it lay at the press). A drawing held at an edge keeps its
// shape and moves on with the pointer as soon as the pointer comes back.
std::vector<klinechart::DrawingPoint> carried_points(const klinechart::DrawingInstance& at_press,
                                                     const klinechart::PlotGeometry& geometry,
                                                     std::pair<std::int64_t, double> from, std::pair<std::int64_t, double> to);

// The points of `drawing` with its point `index` dragged to `to` (an index one past the last
// appends it), held as a move holds a drawing: the dragged price within the pane's bounds, and no
// further than keeps the whole shape (a note's box, a channel's parallel line) inside the pane, or
// no further out than it lay before.
std::vector<klinechart::DrawingPoint> reshaped_points(const klinechart::DrawingInstance& drawing, std::size_t index,
                                                      klinechart::DrawingPoint to, const klinechart::PlotGeometry& geometry);

// The part of the segment inside the rectangle, none when it misses it or an end is not finite.
std::optional<std::pair<klinechart::PixelPoint, klinechart::PixelPoint>> clip_segment(klinechart::PixelPoint a,
                                                                                      klinechart::PixelPoint b, float x, float y,
                                                                                      float width, float height);

// An absolutely placed layer over the whole canvas that paints the shapes once the chart state
// holds a painted geometry.
platform::ui::AnyElement drawing_layer(std::vector<klinechart::DrawingInstance> drawings, std::optional<std::string> selected,
                                       std::optional<klinechart::DrawingInstance> preview,
                                       const quenril::CandlestickChartState& state);

}  // namespace orvane::ui
