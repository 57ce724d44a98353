/*
 * Turns pointer, wheel, key and menu input into changes of the visible bar range, price range,
 * scale mode and crosshair, and draws the result. Handlers change the view's state and call
 * notify(); render() then advances a running glide, takes a snapshot and hands it to the canvas
 * callbacks. Pixels are turned back into bars and prices through paint_, the record of the last
 * paint, so gestures do nothing until a plot with a size exists. The owner pushes data in through
 * sync_chart_view_entity() and hears of gestures through emitted events.
 */
#include "quenril/src/chart/chart_view.hpp"

#include "platform/ui/window.hpp"
#include "quenril/src/menu/context_menu.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>

namespace quenril {

namespace pui = platform::ui;
using Event = ChartViewEvent;

namespace {

// Pixels by which each axis reaches into the plot, so its border can be grabbed from either side.
constexpr float axis_slack = 2.0f;

// Holds only a weak handle, so the loop does not keep the view alive; the first update that fails
// ends the coroutine.
pui::Task<void> tick_loop(pui::WeakEntity<ChartView> view, pui::AsyncApp cx) {
    for (;;) {
        co_await cx.foreground_executor().tick(std::chrono::seconds(1));
        const auto ticked = view.update(cx, [](ChartView& v, ChartView::Cx& vcx) { v.on_tick(vcx); });
        if (!ticked) co_return;
    }
}

// Fills the right-click menu from what the view offers where the press landed.
menu::PopupMenu chart_context_menu(pui::WeakEntity<ChartView> view, menu::PopupMenu popup, pui::App& app) {
    const auto strong = view.upgrade();
    if (!strong) return popup;
    for (const ChartMenuEntry& entry : strong->read(app).context_menu_entries()) {
        if (entry.separator_before) popup = std::move(popup).separator();
        // Copied out of the entry because the click handler outlives the vector this loop walks.
        const auto action = entry.action;
        popup = std::move(popup).item(menu::PopupMenuItem::item(entry.label)
                                          .with_checked(entry.checked)
                                          .on_click([view, action](const pui::ClickEvent&, pui::Window&, pui::App& a) {
                                              (void)view.update(
                                                  a, [&](ChartView& v, ChartView::Cx& vcx) { v.run_menu_entry(action, vcx); });
                                          }));
    }
    return popup;
}

// Linear leaves the switch and shares the final return, so a value outside the listed modes also
// reads as LIN.
const char* mode_code(PriceScaleMode mode) {
    switch (mode) {
        case PriceScaleMode::Log: return "LOG";
        case PriceScaleMode::Percent: return "%";
        case PriceScaleMode::Inverted: return "INV";
        case PriceScaleMode::Linear: break;
    }
    return "LIN";
}

// Compares bit patterns instead of using ==, so a NaN anchor equals itself and does not look like
// a change on every sync. The price is that 0.0 and -0.0 count as different.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Gives back a finite range with min below max, which the price scale is then built on. A range
// with a non-finite end becomes 0..1. An empty or reversed one is opened around min: 100..100 gets
// a pad of 0.1 and becomes 99.9..100.1, while 0.5..0.5 gets the fixed pad of 0.5 and becomes 0..1.
PriceRange made_valid(PriceRange r) {
    if (!std::isfinite(r.min) || !std::isfinite(r.max)) return {0.0, 1.0};
    if (r.min >= r.max) {
        const double pad = std::abs(r.min) > 1.0 ? 0.001 * std::abs(r.min) : 0.5;
        return {r.min - pad, r.min + pad};
    }
    return r;
}

}  // namespace

ChartView ChartView::make(ChartSeries series, ChartViewOptions options, ChartStyle style, Cx& cx) {
    ChartView view;
    view.series_ = std::move(series);
    view.options_ = std::move(options);
    view.style_ = style;
    // Comes after series_ is set, since bar_count() reads it.
    view.viewport_.jump_to_live(view.bar_count(), view.config_);
    view.tick_task_ = cx.spawn(
        [](pui::WeakEntity<ChartView> self, pui::AsyncApp async) { return tick_loop(std::move(self), std::move(async)); });
    return view;
}

// The smaller of the two lengths, so an index below it is good for the bars and for the
// timestamps: 500 bars with 498 timestamps count as 498. Without timestamps the chart counts as
// empty, which is why code that has seen a count above 0 may dereference series_.timestamps.
std::size_t ChartView::bar_count() const {
    return std::min(series_.bar_count(), series_.timestamps ? series_.timestamps->size() : 0);
}

// ---- updates from the owner ----------------------------------------------------------------------

void ChartView::set_series(ChartSeries series, Cx& cx) {
    // Only the version is compared, so new data under an old version number is ignored.
    if (series.version == series_.version) return;
    const std::size_t old_count = bar_count();
    // Measured against the old series, so it must run before series_ is replaced. With 500 bars,
    // 100 visible and a right gap of 5, an offset above 405 counts as past the live edge.
    const bool past_live =
        viewport_.offset > static_cast<double>(old_count) - viewport_.visible_bars + config_.sanitised().right_gap_bars;
    // New bars are told apart by time, not by the difference in length, because one update can add
    // bars at both ends. Appended ones are later than the old last bar; prepended ones are the
    // leading run earlier than the old first bar, which relies on ascending timestamps.
    std::size_t appended = 0, prepended = 0;
    if (old_count > 0 && series.timestamps) {
        const std::int64_t first = series_.timestamps->front();
        const std::int64_t last = (*series_.timestamps)[old_count - 1];
        for (const std::int64_t t : *series.timestamps) appended += t > last;
        while (prepended < series.timestamps->size() && (*series.timestamps)[prepended] < first) ++prepended;
    }
    series_ = std::move(series);
    const std::size_t count = bar_count();
    // Older bars put in front move every index up, so the offset moves with them and the same bars
    // stay on screen: offset 40 with 200 bars prepended becomes 240.
    viewport_.offset += static_cast<double>(prepended);
    // A view scrolled past the live edge by hand moves on with the new bars and keeps its distance
    // to the newest one. A following view is pinned to the edge again, and otherwise the view
    // stays where it is, within its limits.
    if (appended > 0 && past_live && !viewport_.follows_live) {
        viewport_.offset += static_cast<double>(appended);
        viewport_.clamp(count, config_);
    } else if (viewport_.follows_live) {
        viewport_.jump_to_live(count, config_);
    } else {
        viewport_.clamp(count, config_);
    }
    cx.notify();
}

// Scale mode and percent anchor in the incoming options are overwritten with the view's own,
// because the chip and the menu change them here. To change them from outside, call
// set_scale_mode().
void ChartView::set_options(ChartViewOptions options, Cx& cx) {
    options.scale_mode = options_.scale_mode;
    options.percent_anchor = options_.percent_anchor;
    options_ = std::move(options);
    cx.notify();
}

void ChartView::set_palette(const ChartStyle& style, Cx& cx) {
    // An owner may pass the same style on each sync; returning here keeps the shaped texts from
    // being thrown away each time.
    if (style.same_bits(style_)) return;
    style_ = style;
    cache_->clear();  // shaped texts carry their colours
    cx.notify();
}

// An empty range means automatic scaling. An unchanged value returns before the event, so an owner
// that hands back the range it has just been told of does not set off another event.
void ChartView::set_price_range(std::optional<PriceRange> range, Cx& cx) {
    if (!range && !manual_range_) return;
    if (range && manual_range_ && *range == *manual_range_) return;
    manual_range_ = range;
    emit_scale(cx);
    cx.notify();
}

void ChartView::set_scale_mode(PriceScaleMode mode, double anchor, Cx& cx) {
    // The anchor matters only in percent mode, so in the other modes a different anchor alone is
    // no change.
    if (mode == options_.scale_mode && (mode != PriceScaleMode::Percent || same_bits(anchor, options_.percent_anchor))) {
        return;
    }
    options_.scale_mode = mode;
    options_.percent_anchor = anchor;
    emit_scale(cx);
    cx.notify();
}

// Steps Linear, Log, Percent, Inverted and back to Linear. Percent is anchored at the middle of
// the range last painted, so 90..110 gives 100; without a usable painted range the anchor is 1.
// The other steps set the anchor to 0.
void ChartView::cycle_scale_mode(Cx& cx) {
    const PriceRange painted = paint_->painted;
    const bool usable = std::isfinite(painted.min) && std::isfinite(painted.max) && painted.min < painted.max;
    switch (options_.scale_mode) {
        case PriceScaleMode::Linear: options_.scale_mode = PriceScaleMode::Log, options_.percent_anchor = 0.0; break;
        case PriceScaleMode::Log:
            options_.scale_mode = PriceScaleMode::Percent;
            options_.percent_anchor = usable ? (painted.min + painted.max) / 2.0 : 1.0;
            break;
        case PriceScaleMode::Percent: options_.scale_mode = PriceScaleMode::Inverted, options_.percent_anchor = 0.0; break;
        case PriceScaleMode::Inverted: options_.scale_mode = PriceScaleMode::Linear, options_.percent_anchor = 0.0; break;
    }
    emit_scale(cx);
    cx.notify();
}

void ChartView::reset_zoom(Cx& cx) {
    viewport_.reset(bar_count(), config_);
    cx.notify();
}

void ChartView::jump_to_live(Cx& cx) {
    viewport_.jump_to_live(bar_count(), config_);
    cx.notify();
}

// Sets the viewport to the range of bars now being drawn, which drops empty space beside them.
// With no bars, or none in view, there is nothing to fit and the viewport is reset instead.
void ChartView::fit_visible(Cx& cx) {
    const std::size_t count = bar_count();
    const DrawRange range = viewport_.draw_range(count, config_);
    if (count > 0 && range.start < range.end) {
        viewport_.show_range(static_cast<double>(range.start), static_cast<double>(range.end), count, config_);
    } else {
        viewport_.reset(count, config_);
    }
    emit_viewport(cx);
    cx.notify();
}

void ChartView::hide_crosshair(Cx& cx) {
    clear_crosshair();
    cx.notify();
}

void ChartView::toggle_magnet(Cx& cx) {
    magnet_ = !magnet_;
    cx.notify();
}

// The viewport is reset in either case; the scale event goes out only when there was a manual
// range to drop.
void ChartView::reset_chart(Cx& cx) {
    viewport_.reset(bar_count(), config_);
    cx.notify();
    if (!manual_range_) return;
    manual_range_.reset();
    emit_scale(cx);
    cx.notify();
}

void ChartView::on_tick(Cx& cx) {
    // The countdown shows only in a drawn view: one not rendered since the last tick is not woken.
    if (!std::exchange(rendered_since_tick_, false)) return;
    const std::size_t count = bar_count();
    // With no bar or no positive interval there is nothing to count down.
    if (count == 0 || series_.interval_ms <= 0) return;
    const auto newest = static_cast<double>(count - 1);
    // A redraw is worth it only while the newest bar is in view, with half a bar of margin on each
    // side. With 500 bars the newest is 499; at offset 400 with 100 visible the test runs from
    // 399.5 to 500.5 and passes.
    if (newest >= viewport_.offset - 0.5 && newest <= viewport_.offset + viewport_.visible_bars + 0.5) cx.notify();
}

// Reads the viewport as it stands, so call it after the change, clamping included.
void ChartView::emit_viewport(Cx& cx) {
    Event e;
    e.kind = Event::Kind::ViewportChanged;
    e.follows_live = viewport_.follows_live;
    e.offset = viewport_.offset;
    e.visible_bars = viewport_.visible_bars;
    cx.emit(e);
}

// Sends mode, anchor and manual range together, so set all of them before the call. An empty range
// tells the owner that scaling is automatic.
void ChartView::emit_scale(Cx& cx) {
    Event e;
    e.kind = Event::Kind::PriceScaleChanged;
    e.mode = options_.scale_mode;
    e.anchor = options_.percent_anchor;
    e.range = manual_range_;
    cx.emit(e);
}

// Joins mode and range state, for instance "LOG MANUAL" or "LIN AUTO".
std::string ChartView::scale_chip_text() const {
    return std::string(mode_code(options_.scale_mode)) + (manual_range_ ? " MANUAL" : " AUTO");
}

// ---- geometry of the last paint --------------------------------------------------------------------

PriceRange ChartView::valid_painted_range() const { return made_valid(paint_->painted); }

// Takes mode and anchor from the last paint rather than from options_, which may have changed
// since. A y on screen therefore maps to the price the user sees there.
PriceScale ChartView::scale_of_last_paint() const {
    const PriceRange r = valid_painted_range();
    return {paint_->mode, paint_->anchor, r.min, r.max, paint_->layout.plot};
}

// Pixels per bar: a plot 800 wide showing 100 bars gives 8. It is 0 when no bars are visible, so
// code that divides by it has to test it first.
double ChartView::spacing() const {
    return viewport_.visible_bars > 0.0 ? paint_->layout.plot.width / viewport_.visible_bars : 0.0;
}

// Tells which axis a point belongs to. The price axis is tested first and so owns the corner where
// the two meet. The axes overlap the plot by axis_slack: with a plot from 0,0 to 800,400, the
// point 799,100 is on the price axis although in_plot() also accepts it. Callers therefore ask for
// the zone before they ask in_plot().
ChartZone ChartView::zone_at(float x, float y) const {
    const PlotRect& p = paint_->layout.plot;
    const float right = p.x + p.width, bottom = p.y + p.height;
    if (x >= right - axis_slack && y <= bottom + paint_->layout.time_axis.height) return ChartZone::PriceAxis;
    if (x <= right && y >= bottom - axis_slack) return ChartZone::TimeAxis;
    return ChartZone::None;
}

bool ChartView::in_plot(float x, float y) const {
    const PlotRect& p = paint_->layout.plot;
    return x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
}

// Builds the crosshair for a bar position that may be fractional or lie outside the data. The bar
// is set only when the rounded position is a real index: with 500 bars, 499.4 gives bar 499 and
// 499.6 gives none. The time is filled in for any finite position as long as there are bars.
CrosshairState ChartView::crosshair_at_bar(double position, float y, bool magnet) const {
    const PriceScale scale = scale_of_last_paint();
    const PlotRect& p = paint_->layout.plot;
    const std::size_t count = bar_count();
    CrosshairState c;
    c.position = position;
    const double n = std::round(position);
    if (n >= 0.0 && n < static_cast<double>(count)) c.bar = static_cast<std::size_t>(n);
    if (count > 0 && std::isfinite(position)) {
        c.time = bar_index_to_timestamp(std::span(series_.timestamps->data(), count), position, "",
                                        std::max<std::int64_t>(series_.interval_ms, 1));
    }
    c.price = scale.price_at_y(y);
    c.y = y;
    if (magnet && c.bar) {
        // When the magnet finds a price, y is recomputed from it so that the line and its price
        // agree. When it finds none, the price under y stays.
        if (const auto snapped = magnet_price((*series_.bars)[*c.bar], c.price)) {
            c.price = *snapped;
            c.y = scale.y_of(*snapped);
        }
    }
    const double s = spacing();
    // A bar is one spacing wide and the half moves x to its middle: at offset 400 and 8 pixels per
    // bar, position 405 lies 44 pixels into the plot.
    const auto x = static_cast<float>(s * (position - viewport_.offset + 0.5) + p.x);
    // Keeps the line just inside the right edge, since in_plot() excludes the edge itself. The
    // inner max keeps the upper bound from falling below the lower one in a very narrow plot,
    // which std::clamp requires.
    c.x = std::clamp(x, p.x, std::max(p.x + p.width - 0.01f, p.x));
    return c;
}

CrosshairState ChartView::crosshair_at_pointer(float x, float y, bool magnet) const {
    const double s = spacing();
    // The inverse of the x formula in crosshair_at_bar(): 44 pixels into the plot at 8 per bar and
    // offset 400 gives 405. With practically no spacing the division is skipped and the left edge
    // is used.
    const double position = s < 1e-45 ? viewport_.offset : viewport_.offset + (x - paint_->layout.plot.x) / s - 0.5;
    CrosshairState c = crosshair_at_bar(position, y, magnet);
    // Puts back the pointer's own x in place of the one computed, and perhaps clamped, from the
    // position.
    c.x = x;
    return c;
}

// Keeps hovered_bar_ and crosshair_ in step; set and clear them only through this and
// clear_crosshair().
void ChartView::set_crosshair(CrosshairState state, Cx& cx) {
    hovered_bar_ = state.bar;
    Event e;
    e.kind = Event::Kind::CrosshairMoved;
    e.price = state.price;
    e.bar = state.bar;
    e.time = state.time;
    crosshair_ = state;
    cx.emit(e);
    cx.notify();
}

// Only drops the state; asking for the redraw is left to the caller.
void ChartView::clear_crosshair() {
    crosshair_.reset();
    hovered_bar_.reset();
}

double ChartView::seconds_since(pui::TimePoint since, pui::Window& window) const {
    return std::chrono::duration<double>(window.now() - since).count();
}

// ---- gestures ------------------------------------------------------------------------------------------

void ChartView::on_mouse_down(float x, float y, std::uint32_t clicks, pui::Window& window, Cx& cx) {
    const PlotRect& p = paint_->layout.plot;
    if (!(p.width > 0.0f && p.height > 0.0f && std::isfinite(p.width) && std::isfinite(p.height))) return;
    // A press takes the viewport back from a running glide, so what it does next lasts.
    kinetic_.running = false;
    const ChartZone zone = zone_at(x, y);
    // The first press of a double click has already gone through the single-press code below. This
    // one undoes a setting of the zone it hits and returns, so it starts no drag.
    if (clicks >= 2) {
        if (zone == ChartZone::PriceAxis) {
            if (!manual_range_) return;
            manual_range_.reset();
            emit_scale(cx);
            cx.notify();
        } else if (zone == ChartZone::TimeAxis) {
            viewport_.reset(bar_count(), config_);
            emit_viewport(cx);
            cx.notify();
        } else if (in_plot(x, y)) {
            fit_visible(cx);
        }
        return;
    }
    if (zone == ChartZone::PriceAxis) {
        hover_zone_ = zone;
        const PriceRange r = valid_painted_range();
        // The start_a_, start_b_ and anchor_ fields mean different things for each drag. Here they
        // hold the lowest price, the highest price and the price under the press. Moves are
        // computed from these starting values, not from the previous move, so rounding does not
        // build up and returning to the press point undoes the zoom.
        start_a_ = r.min, start_b_ = r.max;
        PriceScale scale = scale_of_last_paint();
        // zoom_price_range() will work in the current mode, so the anchor price has to be read in
        // that mode too, even if the last paint used another.
        scale.mode = options_.scale_mode;
        anchor_ = scale.price_at_y(y);
        press_coordinate_ = y;
        drag_ = zone, moved_ = false;
        cx.notify();
    } else if (zone == ChartZone::TimeAxis) {
        hover_zone_ = zone;
        const double s = spacing();
        // For a time axis drag the fields hold the visible bar count, the bar position under the
        // press and the press point as a fraction of the width. With offset 400, 8 pixels per bar
        // and a press 200 pixels into a plot 800 wide, these are 100, 425 and 0.25.
        start_a_ = viewport_.visible_bars;
        start_b_ = s > 0.0 ? viewport_.offset + (x - p.x) / s : viewport_.offset;
        anchor_ = std::clamp(static_cast<double>((x - p.x) / p.width), 0.0, 1.0);
        press_coordinate_ = x;
        drag_ = zone, moved_ = false;
        cx.notify();
    } else if (in_plot(x, y)) {
        press_point_ = {x, y};
        // A press in the plot is only armed here; the pan starts in on_mouse_move() once the
        // pointer has gone far enough.
        pan_started_ = false;
        offset_at_press_ = viewport_.offset;
        plot_pressed_ = true;
        // Velocity samples are timed in seconds since press_clock_, so the old ones go and the
        // press itself is the sample at time 0.
        velocity_.clear();
        velocity_.push(0.0, x);
        press_clock_ = window.now();
        cx.notify();
    }
}

void ChartView::on_mouse_move(float x, float y, bool alt, pui::Window& window, Cx& cx) {
    const PlotRect& p = paint_->layout.plot;
    if (!(p.width > 0.0f && p.height > 0.0f)) return;
    const ChartZone drag = drag_;
    // Taken out here and put back below once the move turns out to be an axis drag; the returns in
    // between are reached only when no axis drag was on.
    drag_ = ChartZone::None;
    const std::size_t count = bar_count();
    if (drag == ChartZone::None && !plot_pressed_) {
        const ChartZone zone = zone_at(x, y);
        if (zone != ChartZone::None) {
            const bool changed = hover_zone_ != zone;
            const bool shown = crosshair_.has_value();
            hover_zone_ = zone;
            clear_crosshair();
            // Moving along an axis changes nothing on screen, so a redraw is asked for only on
            // entering the zone or when a crosshair has just been removed.
            if (changed || shown) cx.notify();
            return;
        }
        hover_zone_ = ChartZone::None;
        if (in_plot(x, y)) {
            // Holding Alt works as the magnet for as long as it is down, without changing magnet_.
            set_crosshair(crosshair_at_pointer(x, y, magnet_ || alt), cx);
        } else if (crosshair_) {
            clear_crosshair();
            cx.notify();
        }
        return;
    }
    if (drag == ChartZone::None) {
        if (!pan_started_) {
            // Keeps the small shake of a click from moving the chart. Once past the threshold the
            // pan stays started, even if the pointer comes back near the press point.
            if (std::hypot(x - press_point_[0], y - press_point_[1]) < pan_threshold_) return;
            pan_started_ = true;
        }
        const double s = spacing();
        if (!(s > 0.0)) return;
        // Counted from the press, not from the last move. Dragging right shows older bars: 80
        // pixels at 8 per bar lowers the offset by 10.
        double offset = offset_at_press_ - (x - press_point_[0]) / s;
        const ScrollLimits limits = viewport_.scroll_limits(count, config_);
        // Beyond a scroll limit only 35 percent of the overshoot is applied, so the chart seems to
        // stretch: with a maximum of 405, a wanted offset of 425 becomes 412. The offset is
        // deliberately not clamped here; on_mouse_up() brings it back.
        if (offset < limits.min) offset = limits.min - (limits.min - offset) * 0.35;
        if (offset > limits.max) offset = limits.max + (offset - limits.max) * 0.35;
        if (!std::isfinite(offset)) return;
        viewport_.offset = offset;
        // Without this the next set_series() would pull the view back to the live edge during the
        // pan.
        viewport_.follows_live = false;
        velocity_.push(seconds_since(press_clock_, window), x);
        emit_viewport(cx);
        cx.notify();
        return;
    }
    drag_ = drag;
    if (drag == ChartZone::TimeAxis) {
        const float dx = x - press_coordinate_;
        // The first two pixels are ignored. After that moved_ stays set, and it also decides
        // whether the release reports a change to the owner.
        if (!moved_ && std::abs(dx) < 2.0f) return;
        // The zoom grows exponentially with distance, so equal movements multiply the bar count
        // equally: 100 pixels to the right shows about 2.23 times as many bars, 100 to the left
        // about 0.45 times.
        const double k = std::clamp(std::exp(std::clamp<double>(dx, -1200.0, 1200.0) * 0.008), 0.01, 100.0);
        const ViewportConfig c = config_.sanitised();
        const double least = std::max(c.min_visible_bars, 1.0);
        // The inner max keeps the upper bound at or above the lower one, as std::clamp requires.
        const double visible = std::clamp(k * start_a_, least, std::max(c.max_visible_bars, least));
        // Keeps the pressed bar under the same pixel: with bar position 425 at a quarter of the
        // width, going from 100 to 50 visible bars gives 425 - 12.5 = 412.5.
        const double offset = start_b_ - visible * anchor_;
        if (std::isfinite(visible) && std::isfinite(offset)) {
            viewport_.visible_bars = visible;
            viewport_.offset = offset;
            viewport_.follows_live = false;
            viewport_.clamp(count, config_);
        }
        moved_ = true;
        cx.notify();
    } else {
        const float dy = y - press_coordinate_;
        if (!moved_ && std::abs(dy) < 2.0f) return;
        if (std::isfinite(start_a_) && std::isfinite(start_b_) && std::isfinite(anchor_) && start_b_ > start_a_) {
            PriceRange next = zoom_price_range(options_.scale_mode, start_a_, start_b_, anchor_, dy);
            // A zoom that breaks down numerically falls back to the range at the press, so
            // manual_range_ receives a finite, increasing range.
            if (!(std::isfinite(next.min) && std::isfinite(next.max) && next.min < next.max)) next = {start_a_, start_b_};
            manual_range_ = next;
        }
        moved_ = true;
        cx.notify();
    }
}

// Also called for a left release outside the canvas, so a gesture cannot stay open after the
// button is up. If nothing was pressed it does nothing.
void ChartView::on_mouse_up(pui::Window& window, Cx& cx) {
    const ChartZone drag = drag_;
    drag_ = ChartZone::None;
    if (plot_pressed_) {
        plot_pressed_ = false;
        pan_started_ = false;
        const double v = velocity_.velocity();
        const double s = spacing();
        const ScrollLimits limits = viewport_.scroll_limits(bar_count(), config_);
        if (std::abs(v) > 60.0 && s > 0.0) {
            // Converts pixels per second to bars per second, with the sign turned because dragging
            // right lowers the offset. A release at 800 pixels per second with 8 per bar gives
            // -100 bars per second, and the glide aims 25 bars back. The target is clamped, so a
            // glide that starts in the stretched area ends within the limits.
            const double w = -v / s;
            const double target = std::clamp(viewport_.offset + 0.25 * w, limits.min, limits.max);
            if (std::isfinite(viewport_.offset)) kinetic_.value = static_cast<float>(viewport_.offset);
            if (std::isfinite(w)) kinetic_.velocity = static_cast<float>(w);
            if (std::isfinite(target)) kinetic_.target = static_cast<float>(target);
            kinetic_.running = true;
            // The first step measures its time from the release; an old clock value would make the
            // glide jump.
            animation_clock_ = window.now();
        } else {
            // Too slow to glide: a stretched offset goes back to its limit at once.
            viewport_.offset = std::clamp(viewport_.offset, limits.min, limits.max);
        }
        emit_viewport(cx);
        cx.notify();
        return;
    }
    if (drag == ChartZone::TimeAxis) {
        // The owner hears of an axis drag only here, once it has ended; the moves themselves just
        // redraw.
        if (moved_) emit_viewport(cx);
        cx.notify();
    } else if (drag == ChartZone::PriceAxis) {
        if (moved_) emit_scale(cx);
        cx.notify();
    }
}

void ChartView::on_scroll_wheel(float dx, float dy, float x, float y, Cx& cx) {
    const PlotRect& p = paint_->layout.plot;
    if (!(p.width > 0.0f && p.height > 0.0f && std::isfinite(p.width) && std::isfinite(p.height))) return;
    const ChartZone zone = zone_at(x, y);
    const std::size_t count = bar_count();
    // A wheel turn over the price axis side or outside the plot still needs an anchor point within
    // the plot for the zoom.
    const float pointer_x = std::clamp(x, p.x, p.x + p.width - 0.5f);
    if (zone == ChartZone::PriceAxis) {
        if (std::abs(dy) < 0.5f) return;
        const PriceRange r = valid_painted_range();
        PriceScale scale = scale_of_last_paint();
        scale.mode = options_.scale_mode;
        // One wheel event acts like an axis drag of 14 pixels about the price under the pointer,
        // whatever the size of dy.
        const PriceRange next = zoom_price_range(options_.scale_mode, r.min, r.max, scale.price_at_y(y), dy > 0 ? -14.0 : 14.0);
        if (std::isfinite(next.min) && std::isfinite(next.max) && next.min < next.max) manual_range_ = next;
        emit_scale(cx);
        cx.notify();
        return;
    }
    kinetic_.running = false;  // the zoom must last
    if (zone == ChartZone::TimeAxis) {
        if (std::abs(dy) < 0.5f) return;
        viewport_.zoom_at(dy > 0 ? 0.92 : 1.08, pointer_x, p, count, config_);
    } else {
        if (dy > 0) viewport_.zoom_at(0.9, pointer_x, p, count, config_);
        if (dy < 0) viewport_.zoom_at(1.1, pointer_x, p, count, config_);
        // Read after the zoom, because zooming changes visible_bars and with it the pixels per bar
        // that the sideways scroll is divided by. One event may do both.
        const double s = spacing();
        if (std::abs(dx) > 0.5f && s > 0.0) {
            viewport_.offset -= dx / s;
            viewport_.follows_live = false;
            viewport_.clamp(count, config_);
        }
    }
    emit_viewport(cx);
    cx.notify();
}

void ChartView::on_key_down(std::string_view key, Cx& cx) {
    const PlotRect& p = paint_->layout.plot;
    const std::size_t count = bar_count();
    // The longest key name handled is "escape" with six letters, so longer ones leave early.
    if (count == 0 || key.size() > 6 || !(p.width > 0.0f && p.height > 0.0f)) return;
    const auto zoom = [&](double factor) {
        kinetic_.running = false;
        viewport_.zoom_at(factor, p.x + p.width / 2.0f, p, count, config_);
        emit_viewport(cx);
        cx.notify();
    };
    // On common layouts "=" is the plus key without Shift, so both zoom in.
    if (key == "+" || key == "=") return zoom(0.9);
    if (key == "-") return zoom(1.1);
    if (key == "f" || key == "l") {
        kinetic_.running = false;
        if (key == "f") viewport_.reset(count, config_);
        else viewport_.jump_to_live(count, config_);
        cx.notify();
        return;
    }
    if (key == "escape") return hide_crosshair(cx);
    if (key != "left" && key != "right") return;
    kinetic_.running = false;
    const DrawRange range = viewport_.draw_range(count, config_);
    // Arrow keys move on from the crosshair, or from the last drawn bar if none is shown: with a
    // drawn range ending at 480 the start is 479, and left goes to 478.
    const double start = crosshair_ ? crosshair_->position : range.end > 0 ? static_cast<double>(range.end - 1) : 0.0;
    const ScrollLimits limits = viewport_.scroll_limits(count, config_);
    // The offset limits concern the left edge of the view, so the right bound adds the visible
    // bars to reach the far side of the last allowed view.
    const double target = std::clamp(start + (key == "left" ? -1.0 : 1.0), limits.min, limits.max + viewport_.visible_bars);
    // The view scrolls before the crosshair reaches its edge, two bars ahead or a quarter of the
    // view if that is less. With offset 400, 100 visible and a margin of 2, a target of 498 is
    // past 497 and moves the offset to 401.
    const double margin = std::min(0.25 * viewport_.visible_bars, 2.0);
    if (target < viewport_.offset + margin) {
        viewport_.offset = target - margin;
        viewport_.follows_live = false;
        viewport_.clamp(count, config_);
    } else if (target > viewport_.offset + viewport_.visible_bars - 1.0 - margin) {
        viewport_.offset = target - viewport_.visible_bars + 1.0 + margin;
        viewport_.follows_live = false;
        viewport_.clamp(count, config_);
    }
    const float y = crosshair_ ? crosshair_->y : p.y + p.height / 2.0f;
    set_crosshair(crosshair_at_bar(target, y, magnet_), cx);
}

// Only leaving matters, since the next move sets the state on entering. A drag or pan in progress
// is left alone, so it can go on outside the canvas.
void ChartView::on_canvas_hover(bool hovered, Cx& cx) {
    if (hovered) return;
    if (!crosshair_ && !hovered_bar_ && hover_zone_ == ChartZone::None) return;
    clear_crosshair();
    hover_zone_ = ChartZone::None;
    cx.notify();
}

// ---- context menu ----------------------------------------------------------------------------------------

void ChartView::record_menu_point(float x, float y, Cx& cx) {
    menu_point_ = {x, y};
    cx.notify();
}

ContextMenuZone ChartView::context_menu_zone() const {
    // Without a painted plot there are no axes to tell apart, so the plot's menu is offered.
    const PlotRect& p = paint_->layout.plot;
    if (!(p.width > 0.0f && p.height > 0.0f && std::isfinite(p.width) && std::isfinite(p.height))) {
        return ContextMenuZone::Plot;
    }
    const auto [x, y] = menu_point_.value_or(std::array<float, 2>{0.0f, 0.0f});
    switch (zone_at(x, y)) {
        case ChartZone::PriceAxis: return ContextMenuZone::PriceAxis;
        case ChartZone::TimeAxis: return x <= p.x + p.width ? ContextMenuZone::TimeAxis : ContextMenuZone::Plot;
        case ChartZone::None: break;
    }
    return ContextMenuZone::Plot;
}

// Built afresh on each call, so the check mark on Magnet shows the current state. The third value
// of an entry is its check mark, the fourth asks for a separator before it.
std::vector<ChartMenuEntry> ChartView::context_menu_entries() const {
    using A = ChartMenuEntry::Action;
    // On the price axis the range entry stands apart; in the plot the scale group does.
    const auto scales = [](std::vector<ChartMenuEntry>& out, bool in_plot) {
        out.push_back({"Auto price range", A::AutoRange, false, in_plot});
        out.push_back({"Linear scale", A::Linear, false, !in_plot});
        out.push_back({"Log scale", A::Log});
        out.push_back({"Percent scale", A::Percent});
        out.push_back({"Invert scale", A::Invert});
    };
    std::vector<ChartMenuEntry> entries;
    switch (context_menu_zone()) {
        case ContextMenuZone::PriceAxis: scales(entries, false); break;
        case ContextMenuZone::TimeAxis:
            entries = {{"Fit visible data", A::FitVisible}, {"Reset zoom", A::ResetZoom}, {"Jump to live", A::JumpToLive}};
            break;
        case ContextMenuZone::Plot:
            entries = {{"Fit visible data", A::FitVisible}, {"Reset chart", A::ResetChart}, {"Magnet", A::Magnet, magnet_}};
            scales(entries, true);
            break;
    }
    return entries;
}

void ChartView::run_menu_entry(ChartMenuEntry::Action action, Cx& cx) {
    using A = ChartMenuEntry::Action;
    switch (action) {
        case A::FitVisible: return fit_visible(cx);
        case A::ResetChart: return reset_chart(cx);
        case A::ResetZoom: return reset_zoom(cx);
        case A::JumpToLive: return jump_to_live(cx);
        case A::Magnet: return toggle_magnet(cx);
        // The numbers are private codes of apply_menu_scale(): 0 is the automatic range, 1 to 4
        // are the scale modes. Change both places together.
        case A::AutoRange: return apply_menu_scale(0, cx);
        case A::Linear: return apply_menu_scale(1, cx);
        case A::Log: return apply_menu_scale(2, cx);
        case A::Percent: return apply_menu_scale(3, cx);
        case A::Invert: return apply_menu_scale(4, cx);
    }
}

// Choosing a mode keeps a manual range, and choosing the automatic range keeps the mode.
void ChartView::apply_menu_scale(int choice, Cx& cx) {
    if (choice == 0) {
        if (!manual_range_) return;
        manual_range_.reset();
        emit_scale(cx);
        cx.notify();
        return;
    }
    if (choice == 3) {
        const PriceRange r = paint_->painted;
        // Choosing Percent again while it is on moves the anchor to the middle of the range now
        // painted, 100 for 90..110. Only an identical anchor makes the choice do nothing.
        const double anchor = std::isfinite(r.min) && std::isfinite(r.max) && r.min < r.max ? (r.min + r.max) / 2.0 : 1.0;
        if (options_.scale_mode == PriceScaleMode::Percent && same_bits(options_.percent_anchor, anchor)) return;
        options_.scale_mode = PriceScaleMode::Percent;
        options_.percent_anchor = anchor;
    } else {
        const PriceScaleMode mode = choice == 1   ? PriceScaleMode::Linear
                                    : choice == 2 ? PriceScaleMode::Log
                                                  : PriceScaleMode::Inverted;
        if (options_.scale_mode == mode) return;
        options_.scale_mode = mode;
    }
    emit_scale(cx);
    cx.notify();
}

// ---- render -------------------------------------------------------------------------------------------------

void ChartView::step_kinetic(pui::Window& window) {
    if (!kinetic_.running) return;
    const pui::TimePoint now = window.now();
    const auto dt = static_cast<float>(std::chrono::duration<double>(now - animation_clock_).count());
    animation_clock_ = now;
    kinetic_.step(dt);
    viewport_.offset = static_cast<double>(kinetic_.value);
    viewport_.clamp(bar_count(), config_);
    if (kinetic_.running) window.request_animation_frame();
}

pui::AnyElement ChartView::rail(Cx& cx) {
    struct Button {
        const char* id;
        const char* glyph;
        void (ChartView::*click)(Cx&);
    };
    static constexpr Button buttons[] = {{"chart_rail_cursor", "✥", &ChartView::hide_crosshair},
                                         {"chart_rail_magnet", "M", &ChartView::toggle_magnet},
                                         {"chart_rail_fit", "F", &ChartView::fit_visible},
                                         {"chart_rail_reset", "↺", &ChartView::reset_chart}};
    auto column = pui::div()
                      .id("chart_v2_rail")
                      .w(pui::px(34))
                      .h_full()
                      .flex()
                      .flex_col()
                      .items_center()
                      .gap(pui::px(4))
                      .pt(pui::px(34))
                      .bg(style_.plot_background)
                      .border_r(pui::px(1))
                      .border_color(style_.border);
    for (const Button& b : buttons) {
        // Of these buttons only the magnet has an on state, recognised by comparing member
        // pointers.
        const bool active = b.click == &ChartView::toggle_magnet && magnet_;
        auto button = pui::div()
                          .id(b.id)
                          .size(pui::px(24))
                          .flex()
                          .items_center()
                          .justify_center()
                          .rounded(pui::px(4))
                          .text_size(pui::px(11))
                          .text_color(active ? style_.text : style_.axis_text)
                          .cursor_pointer()
                          .hover(pui::StyleRefinement{}.bg(style_.label_background))
                          .on_click(cx.listener([click = b.click](ChartView& v, const pui::ClickEvent&, pui::Window&, Cx& vcx) {
                              (v.*click)(vcx);
                          }))
                          .child(b.glyph);
        if (active) button.bg(style_.label_background.opacity(0.9f));
        column.child(std::move(button));
    }
    return pui::into_any_element(std::move(column));
}

pui::AnyElement ChartView::scale_chip(Cx& cx) {
    return pui::into_any_element(
        pui::div()
            .id("chart_scale_chip")
            .absolute()
            .top(pui::px(4))
            .right(pui::px(4))
            .p_y(pui::px(2))
            .p_x(pui::px(6))
            .rounded(pui::px(3))
            .border_1()
            .border_color(style_.border)
            .bg(style_.label_background.opacity(0.92f))
            .text_size(pui::px(9))
            .text_color(style_.text)
            .cursor_pointer()
            // The canvas under the chip starts no drag and no double-click reset.
            .on_mouse_down(pui::MouseButton::Left,
                           [](const pui::MouseDownEvent&, pui::Window&, pui::App& app) { app.stop_propagation(); })
            .on_click(cx.listener([](ChartView& v, const pui::ClickEvent&, pui::Window&, Cx& vcx) { v.cycle_scale_mode(vcx); }))
            .child(scale_chip_text()));
}

pui::AnyElement ChartView::render(pui::Window& window, Cx& cx) {
    // Lets the next on_tick() ask for a redraw; a view that is no longer rendered stops being
    // woken after one tick.
    rendered_since_tick_ = true;
    // Before the snapshot, so that this frame already shows the new offset.
    step_kinetic(window);

    // Gives the canvas callback what it needs without a handle to the view. The values are matched
    // to the snapshot's fields by position, so keep their order. The paint record and the text
    // cache go to both callbacks.
    ChartFrameSnapshot snapshot{manual_range_, options_, series_,
                                viewport_,     config_,  crosshair_,
                                hovered_bar_,  style_,   pui::Font{window.text_style().font_family, 400, {}},
                                panes_,        magnet_,  cx.app().wall_clock_ms(),
                                paint_,        cache_};
    auto canvas_element =
        pui::canvas(
            [snapshot = std::move(snapshot)](pui::Bounds<pui::Pixels> bounds, pui::Window& w, pui::App&) {
                build_frame(snapshot,
                            {bounds.origin.x.value, bounds.origin.y.value, bounds.size.width.value, bounds.size.height.value}, w);
            },
            [paint = paint_, cache = cache_](pui::Bounds<pui::Pixels>, pui::Window& w, pui::App&) {
                // The font is built the same way as in the snapshot. It is part of the text cache
                // key, so another weight or family would cause labels to be shaped again.
                paint_frame(*paint, pui::Font{w.text_style().font_family, 400, {}}, *cache, w);
            })
            .size_full();

    pui::CursorStyle cursor = pui::CursorStyle::Crosshair;
    // During an axis drag the cursor stays that of the dragged axis, wherever the pointer is.
    const ChartZone zone = drag_ != ChartZone::None ? drag_ : hover_zone_;
    if (zone == ChartZone::PriceAxis) cursor = pui::CursorStyle::ResizeUpDown;
    if (zone == ChartZone::TimeAxis) cursor = pui::CursorStyle::ResizeLeftRight;

    auto canvas = pui::div()
                      .id("chart_v2_canvas")
                      .flex_grow()
                      .flex_shrink()
                      .flex_basis(pui::px(0))
                      .min_w(pui::px(0))
                      .h_full()
                      .relative()
                      .track_focus(focus_)
                      .cursor(cursor)
                      .on_mouse_move(cx.listener([](ChartView& v, const pui::MouseMoveEvent& e, pui::Window& w, Cx& vcx) {
                          v.on_mouse_move(e.position.x.value, e.position.y.value, e.modifiers.alt, w, vcx);
                      }))
                      .on_mouse_down(pui::MouseButton::Left,
                                     cx.listener([](ChartView& v, const pui::MouseDownEvent& e, pui::Window& w, Cx& vcx) {
                                         v.on_mouse_down(e.position.x.value, e.position.y.value, e.click_count, w, vcx);
                                         // Focus brings the arrow, zoom and escape keys to this
                                         // canvas after a click.
                                         w.focus(v.focus_);
                                     }))
                      .on_mouse_up(pui::MouseButton::Left, cx.listener([](ChartView& v, const pui::MouseUpEvent&, pui::Window& w,
                                                                          Cx& vcx) { v.on_mouse_up(w, vcx); }))
                      .on_mouse_up_out(cx.listener([](ChartView& v, const pui::MouseUpEvent& e, pui::Window& w, Cx& vcx) {
                          // This handler is not bound to one button, so other buttons are filtered
                          // out; without the test a right release outside would end a left drag.
                          if (e.button == pui::MouseButton::Left) v.on_mouse_up(w, vcx);
                      }))
                      .on_mouse_down(pui::MouseButton::Right,
                                     cx.listener([](ChartView& v, const pui::MouseDownEvent& e, pui::Window&, Cx& vcx) {
                                         v.record_menu_point(e.position.x.value, e.position.y.value, vcx);
                                     }))
                      .on_hover(cx.listener(
                          [](ChartView& v, const bool& hovered, pui::Window&, Cx& vcx) { v.on_canvas_hover(hovered, vcx); }))
                      .on_key_down(cx.listener([](ChartView& v, const pui::KeyDownEvent& e, pui::Window&, Cx& vcx) {
                          v.on_key_down(e.keystroke.key, vcx);
                      }))
                      .on_scroll_wheel(cx.listener([](ChartView& v, const pui::ScrollWheelEvent& e, pui::Window& w, Cx& vcx) {
                          // The thresholds in on_scroll_wheel() are in pixels, so the delta is
                          // converted first.
                          const auto delta = e.delta.pixel_delta(w.line_height());
                          v.on_scroll_wheel(delta.x.value, delta.y.value, e.position.x.value, e.position.y.value, vcx);
                      }))
                      .child(std::move(canvas_element))
                      .child(scale_chip(cx));

    // A weak handle keeps the menu from prolonging the view's life; if the view is gone, the popup
    // comes back unfilled.
    auto menu_builder = [view = cx.weak_entity()](menu::PopupMenu popup, pui::Window&, pui::Context<menu::PopupMenu>& mcx) {
        return chart_context_menu(view, std::move(popup), mcx.app());
    };
    return pui::into_any_element(pui::div().size_full().flex().flex_row().child(rail(cx)).child(
        pui::div().flex_1().min_w(pui::px(0)).h_full().child(menu::context_menu(std::move(canvas), menu_builder))));
}

// ---- the chart panel's side -----------------------------------------------------------------------------------

pui::Entity<ChartView> create_chart_view_entity(ChartSeries series, const ChartStyle& style, pui::App& app) {
    return app.new_entity<ChartView>(
        [&](ChartView::Cx& cx) { return ChartView::make(std::move(series), ChartViewOptions{}, style, cx); });
}

// Safe to repeat with the same values as far as events go: unchanged mode, anchor and range are
// skipped. set_options() notifies regardless, so each call leads to a redraw. Mode and anchor are
// passed separately because set_options() ignores those inside the options.
void sync_chart_view_entity(const pui::Entity<ChartView>& view, ChartSeries series, ChartViewOptions options,
                            const ChartStyle& style, PriceScaleMode mode, double anchor, std::optional<PriceRange> manual_range,
                            pui::App& app) {
    view.update(app, [&](ChartView& v, ChartView::Cx& cx) {
        v.set_series(std::move(series), cx);
        v.set_options(std::move(options), cx);
        v.set_palette(style, cx);
        if (mode != v.scale_mode() || (mode == PriceScaleMode::Percent && !same_bits(anchor, v.percent_anchor()))) {
            v.set_scale_mode(mode, anchor, cx);
        }
        if (manual_range != v.manual_range()) v.set_price_range(manual_range, cx);
    });
}

// Changes colours alone, for a theme switch that comes without new data.
void update_chart_view_palette(const pui::Entity<ChartView>& view, const ChartStyle& style, pui::App& app) {
    view.update(app, [&](ChartView& v, ChartView::Cx& cx) { v.set_palette(style, cx); });
}

}  // namespace quenril
