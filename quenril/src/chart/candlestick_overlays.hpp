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

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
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

// The main pane of one paint, in window coordinates, with its price mapping: the top 10 px stay
// free, `lo` sits on the bottom.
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

    // Relative to y0; a flat range puts every price on the bottom.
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

// Alerts, their overflow notes, positions with their liquidation levels, then orders. The edge
// tags of alerts beyond the visible prices keep off `keep_off` (window coordinates: the legend,
// the extremes' labels), left out where the pane has no row clear of it. The close and cancel
// buttons of on-screen labels are appended to `hit_regions` when there is one (the pane part only).
void paint_trade_overlays(const CandlestickFrame& frame, const TradeOverlays& overlays, const OverlaySlots& slots,
                          OverlayPart part, std::span<const PlotRect> keep_off, std::vector<HitRegion>* hit_regions,
                          platform::ui::Window& window);

// Texts of the labels, for their widths and for tests.
std::string position_label_text(const PositionOverlay& position, const PriceFormatter* formatter);
std::string order_label_text(const OrderOverlay& order, const PriceFormatter* formatter);

}  // namespace quenril
