// What the candlestick element's owner keeps between frames: scroll position, zoom, cursor and
// drags as plain values, and the geometry the last paint computed in shared cells that the view
// and every element built from this state hold together (the paint writes them, the view's
// input handlers read them). UI thread only; the cells are not thread-safe and need not be.
#pragma once

#include "platform/ui/geometry.hpp"
#include "quenril/src/chart/time_slots.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quenril {

// A clickable overlay button the paint records for the owner's click handling, in paint order.
struct HitRegion {
    enum Kind : std::uint64_t { ClosePosition = 0, CancelOrder = 1 };
    std::uint64_t kind = ClosePosition;
    std::string id;  // the position's or the order's
    platform::ui::Bounds<platform::ui::Pixels> rect;   // the button, window coordinates
    platform::ui::Bounds<platform::ui::Pixels> label;  // the label it sits on; empty: the button alone

    friend bool operator==(const HitRegion&, const HitRegion&) = default;
};

// The button a press at `point` is on, as the trader sees it: the label painted last under the
// point decides, so a label drawn over another's button takes the press for itself, and a press
// on a label beside its button reaches no button at all (the chart takes it).
const HitRegion* hit_at(const std::vector<HitRegion>& regions, platform::ui::Point<platform::ui::Pixels> point);

template <class T>
using SharedCell = std::shared_ptr<T>;

struct CandlestickChartState {
    bool pane_drag = false;
    std::uint64_t drag_pane = 0;
    SharedCell<std::optional<std::uint64_t>> hovered_bar;
    SharedCell<float> zoom_anchor;  // cursor x as a share of the plot width
    SharedCell<std::unordered_map<std::uint64_t, float>> pane_ratios;  // missing: 0.18
    SharedCell<std::optional<platform::ui::Bounds<platform::ui::Pixels>>> frame_bounds;
    SharedCell<std::unordered_map<std::uint64_t, float>> separator_ys;
    SharedCell<std::optional<float>> chart_height;
    SharedCell<std::optional<platform::ui::Point<platform::ui::Pixels>>> plot_origin;
    SharedCell<std::optional<std::pair<float, float>>> plot_size;  // plot width, main pane height
    // Where times stand on the plot, as the paint placed the candles.
    SharedCell<std::optional<TimeSlotMap>> time_slots;
    // The candle list the map's times were read from: a paint of the same list does not read them again.
    SharedCell<std::weak_ptr<const void>> time_slots_source;
    // The main pane's price range after padding, on the pane's mapping (`price_pane_y`).
    SharedCell<std::optional<std::pair<double, double>>> price_span;
    SharedCell<std::vector<HitRegion>> hit_regions;
    // The owner's legend over the main pane (window coordinates), written as the legend is laid
    // out and taken by the paint of the same frame, which keeps the high and low labels off it.
    SharedCell<std::optional<platform::ui::Bounds<platform::ui::Pixels>>> legend_bounds;
    double offset = 0.0;  // bar index at the plot's left edge; may be negative
    std::uint64_t visible_bars = 100;
    double drag_start_offset = 0.0;
    std::optional<platform::ui::Point<platform::ui::Pixels>> cursor;
    float drag_start_x = 0.0f;
    float drag_start_y = 0.0f;
    float drag_start_ratio = 0.18f;
    bool pan_drag = false;
    bool follow_live = true;

    // Every cell freshly made, so two states never share geometry.
    static CandlestickChartState make();

    // Both zooms keep the bar under `anchor` (a share of the plot width) in place, up to the
    // clamps: 12 to 300 bars, and an offset of at most total - 2 so the last two bars can reach
    // the left edge. Setting a count clears follow_live and may scroll before the first bar.
    void zoom_to_bar_count(double count, std::uint64_t total, float anchor);
    // Returns the new count; follow_live is left as it was.
    std::uint64_t zoom_by_factor(float factor, std::uint64_t total, float anchor);
};

}  // namespace quenril
