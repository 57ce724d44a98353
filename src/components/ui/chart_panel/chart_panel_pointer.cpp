// The chart panel's pointer: presses on close marks, axis strips, dividers and drawings, drawing
// placement with the magnet, moving and reshaping drawings, panning, axis drags, hover and wheel.
#include "src/components/ui/chart_panel/chart_drawing_layer.hpp"
#include "src/components/ui/chart_panel/chart_panel.hpp"

#include "quenril/src/chart/price_pane.hpp"
#include "quenril/src/chart/price_scale.hpp"
#include "src/data/trade_store.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using chart::AxisZone;

namespace {

// Pixels on either side of a divider within which a press grabs it. The test is strict, so a press
// 9.9 away grabs the divider and one exactly 10 away falls through to the panes.
constexpr float kDividerReach = 10.0f;
constexpr double kHitTolerance = 8.0;

}  // namespace

chart::ChartPaintGeometry ChartPanel::paint_geometry() const { return paint_geometry_of(chart_state); }

// Gives the id of the drawing under the point, or nothing when the plot has no geometry yet or no
// drawing lies within the tolerance. select_at compares this id with the current selection to
// choose between moving and selecting.
std::optional<std::string> ChartPanel::drawing_at(float x, float y) const {
    const auto geometry = paint_geometry().plot_geometry();
    if (!geometry) return std::nullopt;
    return klinechart::hit_test_drawings(x, y, drawings, kHitTolerance, *geometry);
}

std::optional<std::pair<std::int64_t, double>> ChartPanel::point_to_time_price(float x, float y) const {
    return chart::point_to_time_price(paint_geometry(), x, y);
}

// Reads the price straight from the pointer's height within the price pane, without clamping y
// first. Origin, size and range must all be present; otherwise the callers get nothing and leave
// the drawing or axis drag alone.
std::optional<double> ChartPanel::price_at_y(float y) const {
    const auto& origin = *chart_state.plot_origin;
    const auto& size = *chart_state.plot_size;
    const auto& range = *chart_state.price_span;
    if (!origin || !size || !range) return std::nullopt;
    return quenril::price_pane_price(static_cast<double>(y) - origin->y.value, size->second, range->first, range->second);
}

double ChartPanel::bar_spacing() const {
    const auto& size = *chart_state.plot_size;
    const float width = size ? size->first : 0.0f;
    // Pixels per bar: a plot 800 wide showing 100 bars gives 8. With no width or no visible bars
    // the fixed 8 is returned, so panning and sideways scrolling can divide by the result.
    if (width > 0 && chart_state.visible_bars != 0) return width / static_cast<double>(chart_state.visible_bars);
    return 8.0;
}

bool ChartPanel::in_settings_popup(float x, float y) const {
    if (settings_popup.target == SettingsPopup::Target::None) return false;
    // The popup sits in canvas coordinates; the canvas starts at the frame's origin.
    float ox = 0, oy = 0;
    if (const auto& b = *chart_state.frame_bounds) ox = b->origin.x.value, oy = b->origin.y.value;
    // The edges are inclusive and the height is taken as a fixed 240. Without frame bounds the
    // popup is tested as if the frame began at 0, 0.
    const float left = ox + settings_popup.x, top = oy + settings_popup.y;
    return x >= left && x <= left + popup_width() && y >= top && y <= top + 240.0f;
}

// Under the price pane lie the indicator sub-panes: drawings belong to the price pane alone.
bool ChartPanel::below_price_pane(float y) const {
    const auto& origin = *chart_state.plot_origin;
    const auto& size = *chart_state.plot_size;
    // A y exactly on the pane's bottom edge still counts as the price pane. Without a plot the
    // answer is false, so a press goes on to placement or selection.
    return origin && size && y > origin->y.value + size->second;
}

void ChartPanel::hide_crosshair(Cx& cx) {
    // With no crosshair showing there is nothing to redraw, so moves across the popup don't ask
    // for a repaint each time.
    if (!chart_state.cursor) return;
    chart_state.cursor.reset();
    *chart_state.hovered_bar = std::nullopt;
    cx.notify();
}

// ---- press -----------------------------------------------------------------------------------

void ChartPanel::on_mouse_down(float x, float y, std::uint32_t clicks, Cx& cx) {
    // The order of the tests below sets who wins an overlapping press: popup, close marks, axis
    // strips, dividers, then the panes. Each match returns, so one press starts at most one
    // action.
    if (settings_popup.dragging || in_settings_popup(x, y)) return;

    if (const quenril::HitRegion* mark = quenril::hit_at(*chart_state.hit_regions, {pui::px(x), pui::px(y)})) {
        cx.stop_propagation();
        if (mark->kind == quenril::HitRegion::CancelOrder) {
            (void)data::TradeStore::global().lock()->cancel_order(mark->id);
        } else {
            // The close of the latest candle goes along as the closing price; with no candles the
            // price is left empty.
            const auto candles = candle_feed->candles();
            std::optional<double> price;
            if (!candles.empty()) price = candles.back().close;
            (void)data::TradeStore::global().lock()->close_position(mark->id, price);
        }
        cx.notify();
        return;
    }

    const AxisZone zone = chart::axis_zone_at(paint_geometry(), x, y);
    if (zone != AxisZone::None) {
        // A double press resets the axis under it, while a single press starts a drag.
        if (clicks >= 2) {
            if (zone == AxisZone::TimeAxis) {
                const std::size_t n = candle_count();
                // Shows up to the last 100 bars but at least one: 40 candles give 40, 500 give
                // 100, and an empty feed gives 1, which keeps the count from reaching zero.
                chart_state.visible_bars = std::min<std::uint64_t>(std::max<std::size_t>(n, 1), 100);
                // Up to 100 candles fit whole, so the offset is 0. With more, the offset is
                // computed from visible_bars, which therefore has to be set first.
                chart_state.offset = n <= 100 ? 0.0 : live_scroll_offset(n, chart_state.visible_bars);
                chart_state.follow_live = true;
            } else {
                manual_price_range.reset();
                price_range_adopted = false;
                skip_price_range_adoption = true;
                // Clearing this also switches off vertical panning, which on_mouse_move allows
                // only after the price scale has been dragged.
                price_scale_dragged = false;
                pan_start_price_range.reset();
                mark_layout_changed(cx);
            }
            axis_drag = {};
        } else if (zone == AxisZone::TimeAxis) {
            const auto& origin = *chart_state.plot_origin;
            const auto& size = *chart_state.plot_size;
            if (origin && size) {
                // Where the pointer stands across the plot, from 0 at the left edge to 1 at the
                // right. The floor of 1 on the width avoids a division by zero.
                const float f = std::clamp((x - origin->x.value) / std::max(size->first, 1.0f), 0.0f, 1.0f);
                const double v = static_cast<double>(std::max<std::uint64_t>(chart_state.visible_bars, 1));
                // The last value is the bar position under the pointer, which the drag keeps in
                // place. With a fraction of 0.5, 101 visible bars and an offset of 200 it is 0.5 *
                // 100 + 200 = 250.
                axis_drag = {AxisZone::TimeAxis, false, x, f, v, {}, f * (v - 1.0) + chart_state.offset};
            }
        } else if (const auto& range = *chart_state.price_span; range) {
            // Stores the range and the price under the pointer as they are at the press. If that
            // price can't be read no drag starts, but the press is still used up by the axis.
            if (const auto anchor = price_at_y(y))
                axis_drag = {AxisZone::PriceAxis, false, y, 0, 0, {range->first, range->second}, *anchor};
        }
        hovered_axis = zone;
        chart_state.cursor.reset();
        hover_point.reset();
        cx.notify();
        return;
    }

    for (const auto& [key, divider_y] : *chart_state.separator_ys) {
        if (std::abs(y - divider_y) < kDividerReach) {
            const auto ratio = chart_state.pane_ratios->find(key);
            // A pane with no stored ratio starts from 0.18. The starting ratio and y are kept
            // because each move is computed from them.
            divider_drag_ = DividerDrag{key, y, ratio == chart_state.pane_ratios->end() ? 0.18f : ratio->second};
            cx.notify();
            return;
        }
    }

    // A press in a sub-pane neither places nor selects a drawing: it leaves the tool, the points
    // given so far and the selection, and drags the chart.
    if (below_price_pane(y)) return start_pan(x, y, cx);
    // An armed tool comes before selection, so a press on an existing drawing places a point there
    // instead of selecting it.
    if (armed_tool) return place_drawing_point(x, y, cx);
    select_at(x, y, cx);
}

void ChartPanel::place_drawing_point(float x, float y, Cx& cx) {
    auto anchor = point_to_time_price(x, y);
    // Where the press gives no point, the last hovered one stands in. If there is none either, the
    // press is treated as a selection.
    if (!anchor) anchor = hover_point;
    if (!anchor) return select_at(x, y, cx);
    if (magnet && prepared_.drawn) *anchor = klinechart::snap_to_candle(anchor->first, anchor->second, *prepared_.drawn);
    const klinechart::DrawingTool tool = *armed_tool;
    const klinechart::DrawingPoint point{anchor->first, anchor->second};
    std::vector<klinechart::DrawingPoint> points;
    // A one-point tool completes on this press. Other tools collect points in pending_drawing
    // across presses, and `points` stays empty until the required number is reached, which is what
    // holds back the creation below.
    if (klinechart::required_points(tool) == 1) {
        points = {point};
    } else if (std::holds_alternative<DrawingIdle>(pending_drawing)) {
        pending_drawing = DrawingPlacing{{point}, tool};
    } else if (auto* placing = std::get_if<DrawingPlacing>(&pending_drawing)) {
        placing->points.push_back(point);
        if (placing->points.size() >= klinechart::required_points(tool)) points = std::move(placing->points);
    }
    if (!points.empty()) {
        // Counting starts after the current number of drawings and climbs past ids in use, since
        // deletions can leave gaps. With draw-1 and draw-3 present it starts at 3, finds it taken
        // and settles on draw-4.
        std::size_t number = drawings.size() + 1;
        auto taken = [&](std::size_t k) {
            const auto id = fmt::format("draw-{}", k);
            return std::any_of(drawings.begin(), drawings.end(), [&](const auto& d) { return d.id == id; });
        };
        while (taken(number)) ++number;
        auto drawing = klinechart::DrawingInstance::make(fmt::format("draw-{}", number), tool);
        drawing.points = std::move(points);
        drawing.style.color = drawing_color;
        drawings.push_back(std::move(drawing));
        // A tool serves for one drawing; the next press selects or pans again.
        armed_tool.reset();
        pending_drawing = DrawingIdle{};
        mark_layout_changed(cx);
    }
    cx.notify();
}

void ChartPanel::select_at(float x, float y, Cx& cx) {
    // Handles are tried before bodies, so a press that meets both reshapes the drawing instead of
    // moving it.
    if (auto handle = chart::handle_at(paint_geometry(), drawings, selected_drawing, x, y)) {
        selected_drawing = handle->first;
        pending_drawing = DrawingDraggingPoint{handle->first, handle->second};
        cx.notify();
        return;
    }
    // A miss clears the selection and pans. A hit on an unselected drawing selects it and also
    // pans, so it takes a second press on the same drawing to move it.
    const auto hit = drawing_at(x, y);
    if (!hit) {
        selected_drawing.reset();
        pending_drawing = DrawingIdle{};
    } else if (hit == selected_drawing) {
        // The pointer's own price, not held to the range: the drawing is held to the pane instead.
        const auto anchor = point_to_time_price(x, y);
        const auto price = price_at_y(y);
        const auto found = std::find_if(drawings.begin(), drawings.end(), [&](const auto& d) { return d.id == *hit; });
        if (anchor && price && found != drawings.end())
            pending_drawing = DrawingMoving{*hit, found->points, anchor->first, *price};
        else pending_drawing = DrawingSelected{*hit};
        cx.notify();
        return;
    } else {
        selected_drawing = hit;
        pending_drawing = DrawingSelected{*hit};
    }
    start_pan(x, y, cx);
}

// The chart follows the pointer while the button is held.
void ChartPanel::start_pan(float x, float y, Cx& cx) {
    // Keeps the press position and offset so that each move is measured from the press, not from
    // the previous event.
    panning_ = Panning{x, y, chart_state.offset};
    // The vertical starting range is the manual one if set, else the range now shown. With
    // neither, the pan stays horizontal.
    if (manual_price_range) pan_start_price_range = manual_price_range;
    else if (const auto& span = *chart_state.price_span) pan_start_price_range = PriceRangePair{span->first, span->second};
    else pan_start_price_range.reset();
    cx.notify();
}

// ---- move ------------------------------------------------------------------------------------

void ChartPanel::on_mouse_move(float x, float y, Cx& cx) {
    if (settings_popup.dragging) {
        // Keeps the popup at the same distance from the pointer as when it was grabbed: a popup at
        // 100 grabbed at 130 lands at 120 when the pointer reaches 150.
        settings_popup.x = x + settings_popup.drag_popup_x - settings_popup.drag_pointer_x;
        settings_popup.y = y + settings_popup.drag_popup_y - settings_popup.drag_pointer_y;
        // The popup's position is not part of the layout: nothing to save.
        chart_state.cursor.reset();
        cx.notify();
        return;
    }
    if (in_settings_popup(x, y)) return hide_crosshair(cx);

    auto find = [&](const std::string& id) {
        return std::find_if(drawings.begin(), drawings.end(), [&](const auto& d) { return d.id == id; });
    };
    if (const auto* moving = std::get_if<DrawingMoving>(&pending_drawing)) {
        const auto at = point_to_time_price(x, y);
        const auto price = price_at_y(y);
        const auto geometry = paint_geometry().plot_geometry();
        const auto found = find(moving->id);
        if (at && price && geometry && found != drawings.end()) {
            // The shift is applied to a copy holding the points from the press, so it isn't added
            // again on top of earlier moves.
            auto at_press = *found;
            at_press.points = moving->press_points;
            found->points = carried_points(at_press, *geometry, {moving->anchor_time, moving->anchor_price}, {at->first, *price});
        }
        chart_state.cursor.reset();
        cx.notify();
        return;
    }
    if (const auto* dragging = std::get_if<DrawingDraggingPoint>(&pending_drawing)) {
        // The pointer's own price, not held to the range: the drawing is held to the pane instead,
        // as a move holds it, so a point can reach the band above the range's high.
        const auto at = point_to_time_price(x, y);
        const auto price = price_at_y(y);
        const auto geometry = paint_geometry().plot_geometry();
        const auto found = find(dragging->id);
        if (at && price && std::isfinite(*price) && geometry && found != drawings.end())
            found->points = reshaped_points(*found, dragging->index, {at->first, *price}, *geometry);
        chart_state.cursor.reset();
        cx.notify();
        return;
    }

    if (axis_drag.kind == AxisZone::TimeAxis) {
        // Travel under 2 pixels counts as a click and leaves the zoom alone. Once the drag has
        // begun, coming back near the start still takes effect.
        if (std::abs(x - axis_drag.start) >= 2.0f || axis_drag.moved) {
            // Dragging right shows more bars, exponentially: from 100 bars, 100 pixels right gives
            // 100 * e^0.8, about 223, and 100 pixels left about 45. The count is held between 12
            // and 300.
            const double count =
                std::clamp(axis_drag.start_visible *
                               std::clamp(std::exp(std::clamp(static_cast<double>(x - axis_drag.start), -1200.0, 1200.0) * 0.008),
                                          0.01, 100.0),
                           12.0, 300.0);
            const auto n = static_cast<std::uint64_t>(candle_count());
            chart_state.zoom_to_bar_count(count, n, axis_drag.anchor_fraction);
            // Places the anchored bar back under its fraction, using visible_bars as it stands
            // after the zoom. An anchor of 250 at fraction 0.5 with 201 bars gives 250 - 100 = 150
            // before clamping.
            chart_state.offset = clamp_scroll_offset(
                axis_drag.anchor - axis_drag.anchor_fraction * (static_cast<double>(chart_state.visible_bars) - 1.0), n,
                chart_state.visible_bars);
            axis_drag.moved = true;
        }
        chart_state.cursor.reset();
        cx.notify();
        return;
    }
    if (axis_drag.kind == AxisZone::PriceAxis) {
        if (std::abs(y - axis_drag.start) >= 2.0f || axis_drag.moved) {
            price_scale_dragged = true;
            // Works from the range at the press and the total travel, so repeated moves don't
            // compound the zoom.
            const auto next = quenril::zoom_price_range(quenril::PriceScaleMode::Linear, axis_drag.start_range[0],
                                                        axis_drag.start_range[1], axis_drag.anchor, y - axis_drag.start);
            // A range that is not finite, or is empty or inverted, is dropped and the previous one
            // stays in force.
            if (std::isfinite(next.min) && std::isfinite(next.max) && next.min < next.max) {
                manual_price_range = PriceRangePair{next.min, next.max};
                price_range_adopted = false;
            }
            axis_drag.moved = true;
        }
        chart_state.cursor.reset();
        cx.notify();
        return;
    }
    if (divider_drag_) {
        // The travel is turned into a share of the chart height, so a missing or zero height
        // leaves the ratio as it is. Moving up enlarges the pane: 80 pixels up on a height of 800
        // takes 0.18 to 0.28, within 0.05 to 0.5.
        if (const auto& h = *chart_state.chart_height; h && *h > 0)
            (*chart_state.pane_ratios)[divider_drag_->key] =
                std::clamp(divider_drag_->start_ratio - (y - divider_drag_->start_y) / *h, 0.05f, 0.5f);
        cx.notify();
        return;
    }
    if (panning_) {
        const std::size_t n = candle_count();
        // Dragging right lowers the offset: 80 pixels at 8 per bar moves it back by 10 bars,
        // subject to the clamp.
        chart_state.offset =
            clamp_scroll_offset(panning_->start_offset - (x - panning_->start_x) / bar_spacing(), n, chart_state.visible_bars);
        chart_state.follow_live = false;
        // Prices follow the pointer only after the price axis has been dragged; until then a pan
        // changes the time position alone.
        if (price_scale_dragged && pan_start_price_range && *chart_state.plot_size) {
            const auto [low, high] = *pan_start_price_range;
            const double dy = y - panning_->start_y;
            const double height = (*chart_state.plot_size)->second;
            if (low < high && std::isfinite(low) && std::isfinite(high) && std::isfinite(dy) && std::isfinite(height) &&
                height > 0) {
                // The prices the pointer travelled over, on the pane's mapping: the candles follow it.
                const auto h = static_cast<float>(height);
                // Both bounds move by the same amount, so the pan shifts the range without
                // changing its span.
                const double e = quenril::price_pane_price(0.0, h, low, high) - quenril::price_pane_price(dy, h, low, high);
                if (std::isfinite(low + e) && std::isfinite(high + e) && low + e < high + e) {
                    manual_price_range = PriceRangePair{low + e, high + e};
                    price_range_adopted = false;
                }
            }
        }
        cx.notify();
        return;
    }

    // Hover.
    const auto geometry = paint_geometry();
    const AxisZone zone = chart::axis_zone_at(geometry, x, y);
    const auto update_anchor = [&] {
        const auto& size = *chart_state.plot_size;
        const auto& origin = *chart_state.plot_origin;
        if (const auto& h = *chart_state.chart_height; h && *h > 0 && size && size->first > 0 && origin)
            *chart_state.zoom_anchor = std::clamp((x - origin->x.value) / size->first, 0.0f, 1.0f);
    };
    last_hover_x = x;
    // Runs before the axis test so that the wheel, which reads zoom_anchor, zooms around the
    // pointer's position over an axis strip too.
    update_anchor();
    if (zone != AxisZone::None) {
        const bool changed = hovered_axis != zone;
        hovered_axis = zone;
        chart_state.cursor.reset();
        hover_point.reset();
        // Moving along the same axis strip needs no repaint; one is asked for when the zone
        // changes.
        if (changed) cx.notify();
        return;
    }
    hovered_axis = AxisZone::None;
    // Over a sub-pane the hover point stays where the pointer left the price pane, so that a
    // placement's preview holds still there.
    if (const auto at = point_to_time_price(x, y); at && !below_price_pane(y)) hover_point = at;
    chart_state.cursor = pui::Point<pui::Pixels>{pui::px(x), pui::px(y)};
    cx.notify();
}

// ---- release ---------------------------------------------------------------------------------

void ChartPanel::finish_drawing_drag(Cx& cx) {
    if (const auto* moving = std::get_if<DrawingMoving>(&pending_drawing)) {
        const auto found = std::find_if(drawings.begin(), drawings.end(), [&](const auto& d) { return d.id == moving->id; });
        // Pressing a selected drawing and letting go without moving it leaves the points equal to
        // those at the press, so the layout is not marked as changed.
        if (found != drawings.end() && found->points != moving->press_points) mark_layout_changed(cx);
        // The new state takes its own copy of the id before the assignment destroys the old state
        // that `moving` points into.
        pending_drawing = DrawingSelected{moving->id};
    } else if (const auto* dragging = std::get_if<DrawingDraggingPoint>(&pending_drawing)) {
        mark_layout_changed(cx);
        pending_drawing = DrawingSelected{dragging->id};
    }
}

void ChartPanel::on_mouse_up(Cx& cx) {
    settings_popup.dragging = false;
    divider_drag_.reset();
    // Must come before axis_drag is cleared, as it reads the drag's kind and whether it moved.
    if (axis_drag.kind == AxisZone::PriceAxis && axis_drag.moved) mark_layout_changed(cx);
    axis_drag = {};
    finish_drawing_drag(cx);
    if (panning_) {
        // Compared before the starting range is reset: a pan marks the layout only if it changed
        // the price range, not for a purely horizontal move.
        if (pan_start_price_range && price_scale_dragged && manual_price_range != pan_start_price_range) mark_layout_changed(cx);
        panning_.reset();
        pan_start_price_range.reset();
    }
    cx.notify();
}

void ChartPanel::on_scroll_wheel(float dx, float dy, float x, float y, Cx& cx) {
    if (settings_popup.dragging || in_settings_popup(x, y)) return;
    const auto n = static_cast<std::uint64_t>(candle_count());
    const float anchor = std::clamp(*chart_state.zoom_anchor, 0.0f, 1.0f);
    // The two factors are reciprocals, 0.85 * 1.1764705 being about 1, so a notch one way and a
    // notch back cancel out apart from rounding and limits.
    if (dy > 0) chart_state.zoom_by_factor(0.85f, n, anchor);
    else if (dy < 0) chart_state.zoom_by_factor(1.1764705f, n, anchor);
    if (std::abs(dx) > 1.0f) {
        // Comes after the zoom, so an event with both directions scrolls by the new bar width. The
        // sign matches panning: a positive dx lowers the offset.
        chart_state.offset = clamp_scroll_offset(chart_state.offset - dx / bar_spacing(), n, chart_state.visible_bars);
        chart_state.follow_live = false;
    }
    cx.notify();
}

void ChartPanel::on_canvas_hover(bool hovered, Cx& cx) {
    // Entering needs no work here, since on_mouse_move sets the hover state.
    if (hovered) return;
    hovered_axis = AxisZone::None;
    if (chart_state.cursor || hover_point) {
        chart_state.cursor.reset();
        hover_point.reset();
        cx.notify();
    }
}

}  // namespace orvane::ui
