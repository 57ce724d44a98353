// The trader's positions, orders and alerts over the candlestick element's main pane: dashed
// levels with labels, close and cancel buttons recorded as hit regions, price tags on the axis
// that never overlap, and edge tags for levels outside the visible range. The chart panel fills
// the records; the element draws them inside its paint, on the UI thread.
#pragma once

#include "platform/ui/color.hpp"
#include "platform/ui/fwd.hpp"
#include "quenril/src/chart/axis_label_slots.hpp"
#include "quenril/src/chart/candlestick_chart_state.hpp"
#include "quenril/src/chart/candlestick_label_painters.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenril {

struct PositionOverlay {
    std::optional<double> liquidation_price;
    std::string id;
    std::string symbol;
    double entry_price = 0.0;
    double quantity = 0.0;
    double margin = 0.0;
    double unrealised_pnl = 0.0;  // at the mark price, as the book figures it
    double return_percent = 0.0;  // the P&L against the margin
    std::uint32_t leverage = 1;
    bool is_long = true;
    bool is_live = false;
};

struct OrderOverlay {
    std::string id;
    std::string symbol;
    std::string kind;    // "LIMIT" or "MARKET"
    std::string status;
    double price = 0.0;
    double quantity = 0.0;
    bool is_buy = true;
    bool is_live = false;
};

struct AlertOverlay {
    std::shared_ptr<const std::string> label;
    std::string id;
    double price = 0.0;
    platform::ui::Hsla colour;
    bool active = true;
};

// The main pane of one paint, in window coordinates, with its price mapping (`price_pane_y`).
struct CandlestickFrame {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float plot_width = 0.0f;   // P
    float main_height = 0.0f;  // M
    float axis_width = 0.0f;   // A
    double lo = 0.0;
    double hi = 1.0;
    const PriceFormatter* price_formatter = nullptr;
    platform::ui::Hsla up;
    platform::ui::Hsla down;
    platform::ui::Hsla muted_foreground;

    // Relative to y0.
    float y_of(double price) const;
    bool on_screen(double price) const;
    PlotRect main_pane() const { return {x0, y0, plot_width, main_height}; }
};

struct TradeOverlays {
    std::span<const PositionOverlay> positions;
    std::span<const OrderOverlay> orders;
    std::span<const AlertOverlay> alerts;
};

// Which overlay tags won a place on the price axis, per record.
struct OverlaySlots {
    std::vector<bool> liquidation;
    std::vector<bool> position;
    std::vector<bool> order;
    std::vector<bool> alert;
};

// Liquidation tags first, then positions, orders and alerts (important alerts first, nearer the
// last price first); earlier tags win. `last_close_y` is the last close's window y when it has one.
void reserve_overlay_slots(const CandlestickFrame& frame, const TradeOverlays& overlays, std::optional<float> last_close_y,
                           AxisLabelSlots& slots, OverlaySlots& out);

// What of the overlays a call paints: the levels, labels and edge tags inside the main pane, or
// the price tags on the axis strip (painted apart, so that the pane can be clipped to itself).
enum class OverlayPart : std::uint8_t { Pane, AxisTags };

// Alerts, positions with their liquidation levels, orders, then the edge tags of the levels beyond
// the visible prices (`place_edge_tags`), which keep off `keep_off` (window coordinates: the
// legend, the extremes' labels, the levels' labels). The close and cancel buttons of on-screen
// labels are appended to `hit_regions` when there is one (the pane part only).
void paint_trade_overlays(const CandlestickFrame& frame, const TradeOverlays& overlays, const OverlaySlots& slots,
                          OverlayPart part, std::span<const PlotRect> keep_off, std::vector<HitRegion>* hit_regions,
                          platform::ui::Window& window);

// What the edge tags keep off: the owner's rects (window coordinates: the legend, the extremes'
// labels, the levels' labels) and the rows the tags took, held in place (a frame allocates nothing
// for them).
struct TakenRects {
    std::span<const PlotRect> owner;
    std::array<PlotRect, 8> rows{};  // four a side
    std::size_t row_count = 0;
    void add(const PlotRect& r) {
        if (r.width > 0.0f && r.height > 0.0f && row_count < rows.size()) rows[row_count++] = r;
    }
    // The first of them `rect` would stand on.
    const PlotRect* met(const PlotRect& rect) const;
};

// The look of an edge tag: its width from its text (6.5 px a byte plus 16, between the least and
// the most), its height, where its text stands in it and its ground's alpha.
struct EdgeTagLook {
    float least_width, most_width, height, text_dy;
    std::uint32_t ground_alpha;
};
// An edge tag's place across the pane and its height.
struct EdgeTagBox {
    float x = 0.0f, width = 0.0f, height = 0.0f;
};
// At the pane's right, 8 px in; a pane narrower than the tag narrows it, 4 px in on the left.
EdgeTagBox edge_tag_box(std::string_view text, const EdgeTagLook& look, const PlotRect& pane);
// Where the edge tags of the levels beyond the visible prices on one side of the main pane stand:
// `count` levels, the first of them (at most three) with a tag, the rest counted in a "+N" note.
// The rows run from the pane's edge inwards (the first 4 px below its top, or ending 2 px above
// its bottom) and step 2 px past what they would stand on; where the pane has no row left, the last
// row found takes the note for every level not shown (a tag's row holds the note: no note is wider
// than a tag). The rows found are added to `taken`.
struct EdgeTagRows {
    std::array<float, 4> tops{};
    std::size_t tags = 0;  // the first this many tags stand at `tops`
    bool note = false;     // the note stands at tops[tags]
};
EdgeTagRows place_edge_tags(const PlotRect& pane, bool above, std::span<const EdgeTagBox> tags, std::size_t count,
                            const EdgeTagBox& note, TakenRects& taken);

// The boxes of the on-screen positions' and orders' labels, as the pane part paints them.
void level_label_boxes(const CandlestickFrame& frame, const TradeOverlays& overlays, std::vector<PlotRect>& out);

// Texts of the labels, for their widths and for tests.
std::string position_label_text(const PositionOverlay& position, const PriceFormatter* formatter);
std::string order_label_text(const OrderOverlay& order, const PriceFormatter* formatter);

}  // namespace quenril
