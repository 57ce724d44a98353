// The chart panel's frame: the view switch, the candle list as drawn, the status screens and the
// canvas with its overlays, legends and settings popup.
#include "platform/ui/window.hpp"
#include "src/components/ui/chart_panel/chart_drawing_layer.hpp"
#include "src/components/ui/chart_panel/chart_panel.hpp"

#include "quenril/src/chart/candlestick_chart.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/chart/chart_candles.hpp"
#include "src/chart/chart_time.hpp"
#include "src/data/alerts/alert_lines.hpp"
#include "src/data/alerts/shared_alerts.hpp"
#include "src/data/trade_overlays.hpp"
#include "src/data/trade_store.hpp"

#include "platform/text/unicode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using pui::px;
using pui::rems;
using namespace std::chrono_literals;

namespace {

// A sub-pane's legend starts 8 px below the separator over its pane (2 px above the pane).
constexpr float kSubPaneLegendInset = 6.0f;

// Each legend row stands on a ground of the chart's background, so that no wick or body drawn
// under a figure makes it read as another. The ground reaches this far past the row's texts; the
// columns stand as far out and close their gaps as much, so the texts keep their places.
constexpr float kLegendGroundX = 4.0f;
constexpr float kLegendGroundY = 1.0f;

// Finishes a legend row and is applied last, so the padding surrounds whatever the row already
// holds. The ground is 85 percent opaque: the chart still shows faintly through it. The row is
// taken by value and moved on, so callers must not use theirs afterwards.
pui::Div on_legend_ground(pui::Div row, const quenril::ThemeColor& colors) {
    return std::move(row).p_x(px(kLegendGroundX)).p_y(px(kLegendGroundY)).rounded(px(3)).bg(colors.background.opacity(0.85f));
}

// Gives the formatters their precision. No info gives no precision at all, which is not the same
// as a precision with default fields. A negative decimal count is skipped and the default stays,
// because the cast to an unsigned type would turn -1 into 4294967295. The tick size is copied
// whether or not the decimals were usable.
std::optional<data::PricePrecision> legend_precision(const std::optional<data::PrecisionInfo>& info) {
    if (!info) return std::nullopt;
    data::PricePrecision out;
    if (info->price && *info->price >= 0) out.decimals = static_cast<std::uint32_t>(*info->price);
    out.tick_size = info->tick_size;
    return out;
}

// Compares two exchange names without regard to case or outer blanks, so " Abc" matches "ABC ". A
// blank name matches nothing, not even another blank one. The size check also keeps std::equal in
// bounds, since it is given no end for the second range. The casts matter because std::tolower is
// undefined for negative char values.
bool same_exchange(std::string_view a, std::string_view b) {
    a = platform::text::trim(a);
    b = platform::text::trim(b);
    if (a.empty() || a.size() != b.size()) return false;
    return std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The values are passed by position, and several neighbours are plain numbers, so two of them
// swapped may still compile. Any change to the overlay's fields has to be matched here in the same
// order.
quenril::PositionOverlay to_element(const data::ChartPositionOverlay& p) {
    return {p.liquidation_price, p.id,       p.symbol,  p.entry_price, p.quantity, p.margin, p.unrealised_pnl,
            p.return_percent,    p.leverage, p.is_long, p.is_live};
}

// Passed by position as well: price comes before quantity, and is_buy before is_live.
quenril::OrderOverlay to_element(const data::ChartOrderOverlay& o) {
    return {o.id, o.symbol, o.kind, o.status, o.price, o.quantity, o.is_buy, o.is_live};
}

// Builds the icon without any action; callers chain their own on_mouse_down onto it. Icons that
// repeat per indicator need an id that differs for each, which is why those callers format the
// indicator's id into it.
pui::Div icon(std::string id, std::string_view path, pui::Hsla color, pui::Hsla hover_color) {
    return pui::div()
        .id(std::move(id))
        .size(px(14))
        .cursor_pointer()
        .text_color(color)
        .hover(pui::StyleRefinement{}.text_color(hover_color))
        .child(pui::svg().path(std::string(path)).size(px(14)).text_color(color));
}

}  // namespace

// ---- the candles as drawn --------------------------------------------------------------------

const ChartPanel::Prepared& ChartPanel::prepare_candles(Cx&) {
    // The returned reference is to the member prepared_, so it holds the new lists after the next
    // rebuild. A rebuild happens only when the feed's revision or the candle style has changed; a
    // null raw marks the state before the first one. Asking for the revision first spares taking a
    // snapshot on frames where nothing moved.
    const std::uint64_t revision = candle_feed->revision();
    if (prepared_.raw && prepared_.revision == revision && prepared_.style == candle_style) return prepared_;
    auto snapshot = candle_feed->snapshot();
    chart::sanitize_chart_candles_in_place(snapshot.candles);
    auto raw = std::make_shared<const std::vector<OhlcvCandle>>(std::move(snapshot.candles));
    // The revision stored is the snapshot's own, not the one read at the top. Should the feed
    // advance between the two calls, the key still describes the candles really held, and the next
    // call compares against that.
    prepared_.revision = snapshot.revision;
    prepared_.history = snapshot.history;
    prepared_.style = candle_style;
    // Outside the Heikin-Ashi style, drawn and raw are the same list under two pointers, with no
    // second copy. In that style the derived list is computed from the sanitised candles. Both are
    // const, so an element holding an older list is not disturbed by a rebuild.
    prepared_.drawn =
        candle_style == kHeikinAshiStyle ? std::make_shared<const std::vector<OhlcvCandle>>(heikin_ashi_candles(*raw)) : raw;
    // Moved last, because the choice of the drawn list above still reads raw.
    prepared_.raw = std::move(raw);
    return prepared_;
}

// ---- render ----------------------------------------------------------------------------------

pui::AnyElement ChartPanel::render(pui::Window&, Cx& cx) {
    // Read, so that its tick redraws this panel; the canvas takes the countdown from the clock.
    (void)countdown_.read(cx);
    if (title_bar_view_) {
        // Everything the title bar has to follow is gathered into one value and compared with that
        // of the previous render. Its view is notified only on a difference, so redraws caused by
        // candles or the countdown leave it alone. The first render has nothing to compare with
        // and just records the state.
        TitleBarState now{candle_style, indicators.size(), armed_tool, magnet, show_grid, drawing_color};
        if (title_bar_shown_ && *title_bar_shown_ != now) cx.app().notify(*title_bar_view_);
        title_bar_shown_ = std::move(now);
    }
    // The full view takes none of the steps below: no candles are prepared here, no history is
    // paged and the price range is left as it was. The layout flush is the one step both paths
    // share, so each has its own call.
    if (full_chart_view) {
        flush_layout_if_due(cx);
        return full_view(cx);
    }
    // The plot size is what an earlier paint left behind, so it is absent before the first one. A
    // zero width is ignored and the last usable width stays.
    if (const auto& size = *chart_state.plot_size; size && size->first > 0) last_plot_width = size->first;
    flush_layout_if_due(cx);

    const Prepared& prepared = prepare_candles(cx);
    // Paging and the newest-bar check work on the raw candles, not the Heikin-Ashi ones, and come
    // before the test for an empty list. Both are therefore also called with no candles at all.
    page_history(*prepared.raw, cx);
    note_newest_bar(*prepared.raw, cx);
    if (prepared.drawn->empty()) return status_screen(cx);

    const std::size_t n = prepared.drawn->size();
    // While following the live bar, the offset is worked out anew each frame, so a new bar moves
    // the view along. Otherwise the existing offset is kept, but clamped, because the list may
    // have become shorter or the number of visible bars may have changed.
    chart_state.offset = chart_state.follow_live ? live_scroll_offset(n, chart_state.visible_bars)
                                                 : clamp_scroll_offset(chart_state.offset, n, chart_state.visible_bars);
    // A range taken over from the painted one keeps the axis still while the candles move inside
    // it, and no longer: it is let go when other bars are shown (the series replaced, a zoom, a
    // scroll, the next bar while following the live one), or when the last paint found candles
    // outside it (and so painted the candles' own range). Held over other bars, it would keep the
    // axis wide for extremes no longer shown.
    const auto& span = *chart_state.price_span;
    // These three values decide whether two frames show the same bars. The history number is among
    // them because a replaced series can be shown at the same offset and zoom, and would otherwise
    // pass for the old one.
    const ShownBars shown{prepared.history, chart_state.offset, chart_state.visible_bars};
    if (price_range_adopted) {
        // Exact comparison of the numbers works because the range was copied from a painted span.
        // A paint that kept the range reports the same two numbers; any other pair means it used a
        // range of its own.
        const bool held =
            manual_price_range && span && span->first == (*manual_price_range)[0] && span->second == (*manual_price_range)[1];
        // Let go for other bars, the last paint's range (that of the bars before) is not taken
        // over again below: it was not painted for the bars shown now.
        if (shown != adopted_for_ || !held) release_adopted_price_range();
    }
    // Works for one render only: the flag is cleared as it is read, and adoption is considered
    // again from the next frame.
    if (skip_price_range_adoption) {
        skip_price_range_adoption = false;
    } else if (!price_range_adopted && !manual_price_range && painting_ == shown) {
        // Takes over the last painted range, but only if that paint showed these same bars. For
        // example, the first frame at a new offset finds painting_ different and adopts nothing;
        // the second finds it equal and takes the span the first painted, say 100 to 110.
        // Infinite, NaN and flat spans are refused, as 100 to 100 would leave the axis no height
        // to divide.
        if (span && std::isfinite(span->first) && std::isfinite(span->second) && span->second > span->first) {
            manual_price_range = PriceRangePair{span->first, span->second};
            price_range_adopted = true;
            adopted_for_ = shown;
        }
    }
    // Has to follow the comparison above, which needs the bars of the previous frame. Set earlier,
    // it would always be equal, and a span painted for other bars would be adopted.
    painting_ = shown;
    return canvas(prepared, cx);
}

pui::AnyElement ChartPanel::full_view(Cx& cx) {
    // The key is built with the feed's revision, and the chart view is synchronised only when it
    // differs from the one stored. The palette is passed on every render instead, so a theme
    // change shows without waiting for new candles.
    if (chart_view_sync_key(candle_feed->revision()) != sync_key) sync_chart_view(cx);
    quenril::update_chart_view_palette(chart_view, quenril::ChartStyle::from_theme(quenril::Theme::global(cx).colors), cx);
    return pui::into_any_element(
        pui::div()
            .id("chart_panel_root")
            .flex()
            .flex_col()
            .size_full()
            .bg(quenril::Theme::global(cx).colors.background)
            .track_focus(focus_handle)
            .on_key_down(cx.listener(
                [](ChartPanel& panel, const pui::KeyDownEvent& e, pui::Window& w, Cx& pcx) { panel.on_key_down(e, w, pcx); }))
            .child(pui::div().flex_grow().flex_shrink().flex_basis(px(0)).w_full().min_h(px(0)).child(chart_view)));
}

// Shown when there is no candle to draw. A feed error takes precedence, then a configured service
// URL means loading, and a blank URL means a guest session. With a URL and no error, an empty list
// keeps reading as loading for as long as it stays empty. The 10000 px maximum width in effect
// leaves the detail unlimited, while error texts are wrapped at 300 px.
pui::AnyElement ChartPanel::status_screen(Cx& cx) const {
    const auto& colors = quenril::Theme::global(cx).colors;
    const auto error = candle_feed->error_text();
    pui::Hsla bar = colors.primary, title_color = colors.muted_foreground;
    std::string title, detail;
    if (error) {
        bar = title_color = colors.bearish;
        title = "CONNECTION ERROR";
        detail = *error;
    } else if (!platform::text::trim(rest_base_url).empty()) {
        title = "LOADING MARKET DATA";
        detail = fmt::format("{} \u00b7 {}", requested_symbol, timeframe);
    } else {
        bar = colors.muted_foreground.opacity(0.4f);
        title_color = colors.warning;
        title = "NO DATA FETCHED";
        detail = "Guest session: no API service URL configured. Configure in Settings to stream candles.";
    }
    return pui::into_any_element(pui::div()
                                     .id("chart_status")
                                     .flex()
                                     .flex_col()
                                     .size_full()
                                     .bg(colors.background)
                                     .child(pui::div()
                                                .flex()
                                                .flex_col()
                                                .size_full()
                                                .items_center()
                                                .justify_center()
                                                .gap(rems(0.75f))
                                                .child(pui::div().w(px(40)).h(px(2)).bg(bar))
                                                .child(pui::div()
                                                           .id("chart_status_title")
                                                           .text_size(rems(0.875f))
                                                           .font_weight(500)
                                                           .text_color(title_color)
                                                           .child(std::move(title)))
                                                .child(pui::div()
                                                           .id("chart_status_detail")
                                                           .max_w(px(error ? 300.0f : 10000.0f))
                                                           .text_center()
                                                           .text_size(rems(0.75f))
                                                           .text_color(colors.muted_foreground)
                                                           .child(std::move(detail)))));
}

// The first match wins, so the order is the priority: axes, then pane dividers, then drawings, and
// the crosshair when nothing else applies. Drags in progress are tested before the hover of the
// same kind, so the cursor keeps its shape when the pointer runs ahead of what it drags.
pui::CursorStyle ChartPanel::canvas_cursor() const {
    using chart::AxisZone;
    // An axis drag outranks the hovered axis: a drag begun on the price axis keeps its cursor even
    // after the pointer has moved over the time axis or the plot.
    const AxisZone zone = axis_drag.kind != AxisZone::None ? axis_drag.kind : hovered_axis;
    if (zone == AxisZone::PriceAxis) return pui::CursorStyle::ResizeUpDown;
    if (zone == AxisZone::TimeAxis) return pui::CursorStyle::ResizeLeftRight;
    if (divider_drag_) return pui::CursorStyle::ResizeUpDown;
    // A divider is caught within 10 px on either side, the limit itself excluded: one at y 300
    // answers from 291 to 309 in whole pixels, but not at 290 or 310. The positions are those left
    // by an earlier paint.
    if (chart_state.cursor) {
        const float y = chart_state.cursor->y.value;
        for (const auto& [key, divider_y] : *chart_state.separator_ys)
            if (std::abs(y - divider_y) < 10.0f) return pui::CursorStyle::ResizeUpDown;
    }
    if (std::holds_alternative<DrawingMoving>(pending_drawing) || std::holds_alternative<DrawingDraggingPoint>(pending_drawing))
        return pui::CursorStyle::ClosedHand;
    // The open hand appears only over the drawing already selected; over any other one the
    // crosshair stays. The test that something is selected comes first, since finding no drawing
    // could otherwise compare equal to having none selected. Points below the price pane are ruled
    // out before the hit test.
    if (chart_state.cursor && selected_drawing && !below_price_pane(chart_state.cursor->y.value) &&
        drawing_at(chart_state.cursor->x.value, chart_state.cursor->y.value) == selected_drawing)
        return pui::CursorStyle::OpenHand;
    return pui::CursorStyle::Crosshair;
}

// Builds the frame in a fixed flow: indicator lines from the drawn candles, then the chart element
// with its formatters, range and overlays, then the interactive area that stacks element,
// drawings, legends and popup. The lines are computed once and serve both the element's series and
// the legends, so figures and curves agree.
pui::AnyElement ChartPanel::canvas(const Prepared& prepared, Cx& cx) {
    const auto& colors = quenril::Theme::global(cx).colors;
    const auto& candles = *prepared.drawn;

    // The style enters the data version: Heikin-Ashi candles give other lines. Sanitising and the
    // Heikin-Ashi form keep a candle list's older candles when the feed's do, so the feed's
    // history (with the style, and never 0) is the drawn list's.
    const std::uint64_t data_version = prepared.revision * 8 + prepared.style;
    // Multiplying by 8 leaves room for the style in the low part: revision 5 with style 2 gives
    // 42, and revision 6 with style 0 gives 48. This holds only while styles stay below 8; a
    // larger one would run into the next revision's numbers. Adding 1 to the history makes even
    // history 0 with style 0 give 8.
    const klinechart::CandleVersion version{data_version, (prepared.history + 1) * 8 + prepared.style};
    auto lines = build_indicator_lines(indicators, indicator_cache, version, candles);

    quenril::CandlestickChart<OhlcvCandle> element;
    // Only the pointer is shared, so handing the list over costs the same for any length of
    // history.
    element.candles = prepared.drawn;
    element.time = [](const OhlcvCandle& c) { return c.timestamp; };
    element.open = [](const OhlcvCandle& c) { return c.open; };
    element.high = [](const OhlcvCandle& c) { return c.high; };
    element.low = [](const OhlcvCandle& c) { return c.low; };
    element.close = [](const OhlcvCandle& c) { return c.close; };
    element.volume = [](const OhlcvCandle& c) { return c.volume; };
    element.timeframe = timeframe;
    // The step between two labels is the one they are really apart when there is a previous one:
    // the element's label interval can be longer than its tick spacing. Its intervals start at a
    // minute: the first label and the crosshair's tag of bars under a minute take the bar's.
    const std::int64_t bar_ms = data::candle_timeframe_ms(timeframe);
    // The time zone and bar length are captured by value, because the element calls this when it
    // draws, after this method has returned. With a previous label 900000 ms earlier, the distance
    // used is 900000 whatever the step says. The first label of 1000 ms bars uses 1000, and that
    // of longer bars uses the step. A previous time that is not earlier counts as none.
    element.time_formatter = [zone = timezone, bar_ms](std::int64_t t, std::int64_t step, std::optional<std::int64_t> previous) {
        const double apart = previous && t > *previous ? static_cast<double>(t - *previous)
                             : bar_ms > 0 && bar_ms < 60000 ? static_cast<double>(bar_ms)
                                                            : static_cast<double>(step);
        return chart::format_time_tick(zone, t, apart, previous);
    };
    // The precision is captured by value too, and is worked out once per frame rather than once
    // per label.
    element.price_formatter = [precision = legend_precision(price_precision)](double x) {
        return data::format_chart_price(x, precision);
    };
    element.show_grid = show_grid;
    // The list is already in Heikin-Ashi form in that style; the element draws it as solid candles.
    element.candle_style =
        candle_style == kHeikinAshiStyle ? quenril::CandleStyle::Solid : static_cast<quenril::CandleStyle>(candle_style);
    element.show_main = show_main_series;
    element.show_volume = lines.volume;
    element.sub_pane_count = lines.sub_pane_count;
    // This must receive the combined version and not the bare feed revision: a change of style
    // alone leaves the revision as it is, and the cached series would then be taken for current.
    element.series = element_series(lines, data_version, candles);
    // The copy is taken after the offset for this frame has been settled in render. What painting
    // reports back, such as the plot size and the price span, is read through chart_state's cells
    // in the next frame.
    element.state = chart_state;
    // A range set by the user goes out as manual, an adopted one as held, and only one of the two
    // fields is filled. The difference matters in render, which checks after each paint whether a
    // held range was really kept.
    if (manual_price_range) {
        const std::pair range{(*manual_price_range)[0], (*manual_price_range)[1]};
        (price_range_adopted ? element.held_price_range : element.manual_price_range) = range;
    }
    element.body_ratio = 0.8f;

    // The trade store gets the traded close, never a Heikin-Ashi one.
    const double last_close = prepared.raw->empty() ? 0.0 : prepared.raw->back().close;
    // A close of zero, which also stands for an empty list, is not passed on, so it cannot
    // overwrite a price the store already has.
    if (last_close > 0) (void)data::TradeStore::global().lock()->update_chart_price(symbol, last_close);
    {
        // The lock of the statement above belonged to a temporary and was released at its end;
        // keeping it in a variable would mean locking the store a second time here while it is
        // still held. This lock covers both overlay lists, so positions and orders come from the
        // same state of the store.
        auto store = data::TradeStore::global().lock();
        // Without a traded close, the store's last price for the symbol is used, and 0.0 if it has
        // none either.
        const double price = last_close > 0 ? last_close : store->last_price(symbol).value_or(0.0);
        for (const auto& p : data::build_position_overlays(store->positions(), *store, symbol, price))
            element.positions.push_back(to_element(p));
        for (const auto& o : data::build_order_overlays(store->orders(), symbol)) element.orders.push_back(to_element(o));
    }
    {
        const data::AlertLineColors alert_colors{colors.muted_foreground, colors.bullish, colors.bearish};
        // Declared outside the block below so that the matching alerts are copied under the lock
        // while their lines are built after it has been released. An alert must match in both
        // symbol and exchange; one with a blank exchange is not drawn.
        std::vector<data::Alert> market_alerts;
        {
            auto shared = data::SharedAlerts::global().lock();
            for (const auto& alert : shared.alerts())
                if (data::symbols_match(alert.symbol, symbol) && same_exchange(alert.exchange, exchange))
                    market_alerts.push_back(alert);
        }
        // The built lines belong to this loop, so their label and id are moved out instead of
        // copied. The label goes into a shared string.
        for (auto& line : data::build_alert_lines(market_alerts, alert_colors, legend_precision(price_precision)))
            element.alerts.push_back({std::make_shared<const std::string>(std::move(line.label)), std::move(line.alert_id),
                                      line.price, line.color, line.active});
    }

    std::optional<klinechart::DrawingInstance> preview;
    // While a drawing is being placed, the points set so far and the one under the pointer make a
    // temporary drawing. With one point set, the preview has two, so the shape follows the pointer
    // before the next click. It is not added to drawings and is built anew each frame; without a
    // hover point there is no preview.
    if (const auto* placing = std::get_if<DrawingPlacing>(&pending_drawing); placing && hover_point) {
        preview = klinechart::DrawingInstance::make("preview", placing->tool);
        preview->points = placing->points;
        preview->points.push_back({hover_point->first, hover_point->second});
        preview->style.color = drawing_color;
    }

    // The children are added from the chart upwards: candles, drawings, legends and the popup
    // last, so that it lies over the rest. Since legends and popup sit inside this area, a press
    // on them would go on to the chart's own mouse handlers unless they stop it, and theirs do.
    auto area =
        pui::div()
            .id("chart_interactive_area")
            .relative()
            .w_full()
            .flex_grow()
            .flex_shrink()
            .flex_basis(px(0))
            .min_h(px(0))
            .overflow_hidden()
            .cursor(canvas_cursor())
            .track_focus(focus_handle)
            .on_hover(
                cx.listener([](ChartPanel& p, const bool& hovered, pui::Window&, Cx& pcx) { p.on_canvas_hover(hovered, pcx); }))
            .on_mouse_move(cx.listener([](ChartPanel& p, const pui::MouseMoveEvent& e, pui::Window&, Cx& pcx) {
                p.on_mouse_move(e.position.x.value, e.position.y.value, pcx);
            }))
            .on_mouse_down(pui::MouseButton::Left,
                           cx.listener([](ChartPanel& p, const pui::MouseDownEvent& e, pui::Window& w, Cx& pcx) {
                               // Focus is taken before the press is handled, since the key handler
                               // below is bound to this focus handle. Without it, keys would not
                               // reach the panel after a click on the chart.
                               w.focus(p.focus_handle);
                               p.on_mouse_down(e.position.x.value, e.position.y.value, e.click_count, pcx);
                           }))
            .on_mouse_up(pui::MouseButton::Left,
                         cx.listener([](ChartPanel& p, const pui::MouseUpEvent&, pui::Window&, Cx& pcx) { p.on_mouse_up(pcx); }))
            .on_mouse_up_out(cx.listener([](ChartPanel& p, const pui::MouseUpEvent& e, pui::Window&, Cx& pcx) {
                // This handler is called for any button, unlike the one above, so the button is
                // tested here. It lets a drag end when the left button is released outside the
                // area; otherwise the drag would still be on when the pointer came back.
                if (e.button == pui::MouseButton::Left) p.on_mouse_up(pcx);
            }))
            .on_scroll_wheel(cx.listener([](ChartPanel& p, const pui::ScrollWheelEvent& e, pui::Window& w, Cx& pcx) {
                // Wheels may report lines instead of pixels. The window's line height converts
                // them, so on_scroll_wheel deals in pixels only.
                const auto delta = e.delta.pixel_delta(w.line_height());
                p.on_scroll_wheel(delta.x.value, delta.y.value, e.position.x.value, e.position.y.value, pcx);
            }))
            .on_key_down(
                cx.listener([](ChartPanel& p, const pui::KeyDownEvent& e, pui::Window& w, Cx& pcx) { p.on_key_down(e, w, pcx); }))
            .child(std::move(element))
            .child(drawing_layer(drawings, selected_drawing, std::move(preview), chart_state))
            .child(legends(prepared, lines, cx))
            .child(popup(cx));

    return pui::into_any_element(pui::div()
                                     .id("chart_panel_root")
                                     .flex()
                                     .flex_col()
                                     .size_full()
                                     .bg(colors.background)
                                     .on_hover(cx.listener([](ChartPanel& p, const bool& hovered, pui::Window&, Cx& pcx) {
                                         // The area inside reports its hover to the same method,
                                         // so one crossing of the pointer can call it twice with
                                         // the same value.
                                         p.on_canvas_hover(hovered, pcx);
                                     }))
                                     .child(std::move(area)));
}

// Cuts each indicator line down to the drawn bars by binary search on time, which needs both
// candles and points in ascending order of timestamp. The revision passed in already includes the
// candle style.
std::shared_ptr<const std::vector<quenril::IndicatorSeries>> ChartPanel::element_series(const IndicatorLines& lines,
                                                                                        std::uint64_t revision,
                                                                                        std::span<const OhlcvCandle> candles) {
    // The element draws the points of its drawn bars only: those are copied, once per feed
    // revision, indicator list and drawn range, not every frame and never the whole history.
    const auto [first, end] = quenril::drawn_candle_range(chart_state, candles.size());
    const std::array<std::size_t, 2> range{first, end};
    // All four parts have to match. The range changes with scroll and zoom, and the indicator list
    // is compared by value, so an edit to an indicator's settings also rebuilds the series. On a
    // match the lines are not looked at.
    if (element_series_ && element_series_revision_ == revision && element_series_range_ == range &&
        element_series_indicators_ == indicators)
        return element_series_;
    auto out = std::make_shared<std::vector<quenril::IndicatorSeries>>();
    out->reserve(lines.lines.size());
    for (const auto& line : lines.lines) {
        quenril::IndicatorSeries series;
        // The range is half open, so an empty one must be skipped: with end at 0, end - 1 would
        // wrap round and index far outside the candles. The series is still added without points,
        // which keeps one entry for each line.
        if (first < end) {
            const auto& points = line.points();
            const auto before = [](const klinechart::IndicatorPoint& p, std::int64_t t) { return p.timestamp < t; };
            const auto after = [](std::int64_t t, const klinechart::IndicatorPoint& p) { return t < p.timestamp; };
            // Matching is by time rather than by index, because an indicator may have fewer points
            // than there are candles. With bars at 1000, 2000, 3000 and 4000 and the range 1 to 3,
            // the points from 2000 to 3000 are taken, both included. The second search starts
            // where the first ended, so the count below cannot be negative.
            const auto from = std::lower_bound(points.begin(), points.end(), candles[first].timestamp, before);
            const auto to = std::upper_bound(from, points.end(), candles[end - 1].timestamp, after);
            series.points.reserve(static_cast<std::size_t>(to - from));
            for (auto p = from; p != to; ++p) series.points.emplace_back(p->timestamp, p->value);
        }
        series.color = line.color;
        series.kind = line.histogram ? quenril::IndicatorSeries::Histogram : quenril::IndicatorSeries::Line;
        series.pane = line.pane;
        out->push_back(std::move(series));
    }
    // The new list replaces the pointer, not the contents. An element still holding the previous
    // list keeps it unchanged until it lets go.
    element_series_ = std::move(out);
    element_series_revision_ = revision;
    element_series_range_ = range;
    // Kept as a copy, because the panel's own list is edited in place, for example when an
    // indicator is removed. A reference would always compare equal to itself.
    element_series_indicators_ = indicators;
    return element_series_;
}

// ---- legends and the settings popup ----------------------------------------------------------

pui::AnyElement ChartPanel::legends(const Prepared& prepared, const IndicatorLines& lines, Cx& cx) {
    const auto& candles = *prepared.drawn;
    const OhlcvCandle* bar = candles.empty() ? nullptr : &candles.back();
    // The figures are those of the hovered bar, or of the newest one when nothing is hovered. The
    // index comes from an earlier paint and may lie past the end of a list that has since become
    // shorter; then no legend is shown, rather than the figures of another bar.
    if (const auto& hovered = *chart_state.hovered_bar; hovered) bar = *hovered < candles.size() ? &candles[*hovered] : nullptr;
    auto layer = pui::div().absolute().top(px(0)).left(px(0)).size_full();
    if (!bar) return pui::into_any_element(std::move(layer));

    // Legends wrap within their pane's width rather than run over the price axis.
    const auto& painted_plot = *chart_state.plot_size;
    // A painted plot 800 px wide gives 784. Before the first paint, 60 px are set aside for the
    // price axis, so a pane of 800 gives 724. The result never falls below 40, which keeps the
    // width positive in a tiny pane.
    const float legend_width =
        std::max((painted_plot && painted_plot->first > 0 ? painted_plot->first : pane_size[0] - 60.0f) - 16.0f, 40.0f);
    // With the ground's reach taken off, the column stands at 8 across and 7 down, and the row's
    // padding brings its text to 12 and 8. The gap of 4 plus 1 px of padding on each side leaves 6
    // between rows. The bounds recorder is a child here so that it measures the whole column.
    auto main_column = pui::div()
                           .absolute()
                           .top(px(8 - kLegendGroundY))
                           .left(px(12 - kLegendGroundX))
                           .max_w(px(legend_width + 2 * kLegendGroundX))
                           .flex()
                           .flex_col()
                           .items_start()
                           .gap(px(6 - 2 * kLegendGroundY))
                           .child(legend_bounds_recorder())
                           .child(main_legend_row(*bar, legend_width, cx));

    // One row per visible indicator with lines; sub-pane rows go to their pane's column.
    std::vector<std::pair<std::uint64_t, pui::Div>> pane_columns;
    for (std::size_t position = 0; position < indicators.size(); ++position) {
        const auto& indicator = indicators[position];
        // A hidden indicator has no row, so the eye in a row can only hide; showing it again has
        // to happen elsewhere. Volume is left out because volume_legend draws its row.
        if (!indicator.visible || indicator.kind.id == klinechart::IndicatorKindId::Vol) continue;
        // These pointers lead into lines.lines, which the caller keeps alive and unchanged while
        // the rows are built.
        std::vector<const IndicatorLine*> own;
        for (const auto& line : lines.lines)
            if (line.indicator_id == indicator.id) own.push_back(&line);
        if (own.empty()) continue;
        auto row = indicator_legend_row(position, own, bar->timestamp, legend_width, cx);
        // The first line's pane decides for the whole row, so an indicator with several lines
        // still gets a single row. A line without a pane belongs to the price chart, and its row
        // goes below the main one.
        if (const auto pane = own.front()->pane) {
            auto column = std::find_if(pane_columns.begin(), pane_columns.end(), [&](const auto& c) { return c.first == *pane; });
            if (column == pane_columns.end()) {
                pane_columns.emplace_back(*pane, pui::div()
                                                     .max_w(px(legend_width + 2 * kLegendGroundX))
                                                     .flex()
                                                     .flex_col()
                                                     .items_start()
                                                     .gap(px(4 - 2 * kLegendGroundY)));
                // Adding to the vector may move its elements, which makes the iterator from the
                // search unusable. It is fetched again from the end, where the new column now is.
                column = std::prev(pane_columns.end());
            }
            column->second.child(std::move(row));
        } else {
            main_column.child(std::move(row));
        }
    }
    layer.child(std::move(main_column));

    // The canvas's own split of the panes, for the height it was last painted at (the pane's
    // before the first paint; the paint asks for another frame when its size changes).
    const auto& painted = *chart_state.frame_bounds;
    const float height = painted ? painted->size.height.value : pane_size[1];
    const auto panes = quenril::candlestick_panes(height, lines.sub_pane_count, chart_state.pane_ratios.get());
    // A pane that starts at 300 gets its legend texts at 306. A pane number beyond the current
    // split falls back to the bottom of the price pane instead of reading past the list.
    auto top_of = [&](std::uint64_t pane) {
        return pane < panes.sub_panes.size() ? panes.sub_panes[pane].top + kSubPaneLegendInset : panes.main_height;
    };

    // Volume is taken to be in the first sub-pane whenever it is shown.
    if (lines.volume) layer.child(volume_legend(*bar, top_of(0), cx));
    std::sort(pane_columns.begin(), pane_columns.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [pane, column] : pane_columns)
        layer.child(std::move(column).absolute().left(px(12 - kLegendGroundX)).top(px(top_of(pane) - kLegendGroundY)));
    return pui::into_any_element(std::move(layer));
}

// The canvas paints after the legend is laid out: told where it stands, its high and low labels
// keep off it.
pui::AnyElement ChartPanel::legend_bounds_recorder() const {
    // The work is done in the first callback, which receives the laid-out bounds; the second draws
    // nothing. The cell is captured by value, since the callback runs after this method has
    // returned. Being absolute, the recorder spans the column without taking up a row or a gap in
    // it.
    return pui::into_any_element(pui::canvas([cell = chart_state.legend_bounds](pui::Bounds<pui::Pixels> bounds, pui::Window&,
                                                                                pui::App&) { *cell = bounds; },
                                             [](pui::Bounds<pui::Pixels>, pui::Window&, pui::App&) {})
                                     .absolute()
                                     .size_full());
}

// Builds the symbol with its hover icons, then the four prices and the change. It has two forms:
// one styled text when every piece surely fits the width, separate pieces otherwise. The width is
// that of the texts alone; the ground's padding comes on top of it.
pui::Div ChartPanel::main_legend_row(const OhlcvCandle& bar, float width, Cx& cx) {
    const auto& colors = quenril::Theme::global(cx).colors;
    const auto precision = legend_precision(price_precision);
    // A bar that closes where it opened counts as rising.
    const pui::Hsla direction = bar.open <= bar.close ? colors.bullish : colors.bearish;
    const float font_size = legend_font_size(pane_size[0], pane_size[1]);
    auto symbol_group = pui::div().flex().flex_row().items_center().gap(px(4)).child(
        pui::div().font_weight(700).text_color(colors.muted_foreground).child(requested_symbol));
    // The icons are children of the row that reports the hover, so moving the pointer onto them
    // does not end the hover that shows them.
    if (main_legend_hovered)
        symbol_group.child(
            pui::div()
                .flex()
                .flex_row()
                .gap(px(4))
                .ml(px(4))
                .child(icon("main_legend_eye", show_main_series ? "icons/eye.svg" : "icons/eye-off.svg", colors.muted_foreground,
                            colors.foreground)
                           .on_mouse_down(pui::MouseButton::Left,
                                          cx.listener([](ChartPanel& p, const pui::MouseDownEvent&, pui::Window&, Cx& pcx) {
                                              p.on_main_legend_eye(pcx);
                                          })))
                .child(icon("main_legend_settings", "icons/settings.svg", colors.muted_foreground, colors.foreground)
                           .on_mouse_down(pui::MouseButton::Left,
                                          cx.listener([](ChartPanel& p, const pui::MouseDownEvent& e, pui::Window&, Cx& pcx) {
                                              p.on_main_legend_settings(e.position, pcx);
                                          }))));
    auto main_row = pui::div()
                        .id("main_legend_row")
                        .flex()
                        .flex_row()
                        .flex_wrap()
                        .items_center()
                        .gap(px(8))
                        .text_size(px(font_size))
                        .on_hover(cx.listener([](ChartPanel& p, const bool& hovered, pui::Window&, Cx& pcx) {
                            p.on_main_legend_hover(hovered, pcx);
                        }))
                        .child(std::move(symbol_group));
    const std::pair<const char*, double> values[] = {{"O", bar.open}, {"H", bar.high}, {"L", bar.low}, {"C", bar.close}};
    std::string figures[4];
    for (std::size_t i = 0; i < 4; ++i) figures[i] = data::format_chart_price(values[i].second, precision);
    const auto change = legend_change_text(bar.open, bar.close);

    // Whether every piece the line may wrap at ("O 62177.38", "+671.30", "(+1.08%)") surely fits
    // a row of the legend: a generous 0.7 em for each character, more than any digit or capital
    // of the interface's faces takes.
    std::size_t longest = 0;
    // The 2 stands for the letter and the no-break space before each figure: "62177.38" counts as
    // 10 characters. At a font size of 12 px that asks for 10 * 0.7 * 12 = 84 px.
    for (const auto& figure : figures) longest = std::max(longest, figure.size() + 2);
    // Measures each part between spaces. For "+671.30 (+1.08%)" the parts are 7 and 8 characters
    // long. At the last part find returns npos, which std::min turns into the text's size; begin
    // then lies one past the end and the loop stops.
    for (std::size_t begin = 0; begin < change.size();) {
        const auto end = std::min(change.find(' ', begin), change.size());
        longest = std::max(longest, end - begin);
        begin = end + 1;
    }
    if (static_cast<float>(longest) * 0.7f * font_size <= width) {
        // Letters and values as one line of coloured runs: a legend redrawn every frame stays
        // cheap. A letter is held to its value by a no-break space, so that a narrow pane wraps
        // the line between the pairs, never between a letter and its figure.
        std::string values_text;
        std::vector<std::pair<pui::ByteRange, pui::HighlightStyle>> runs;
        // Runs are byte ranges, and each is recorded before its text is added, while the size is
        // still the run's start. The no-break space takes two bytes in UTF-8: "O" covers 0 to 1,
        // an eight-digit figure 3 to 11, and "H" begins at 13. Separators are added outside the
        // runs and carry no colour of their own.
        auto append = [&](std::string_view text, pui::Hsla color) {
            runs.push_back({{values_text.size(), values_text.size() + text.size()}, {.color = color}});
            values_text += text;
        };
        for (std::size_t i = 0; i < 4; ++i) {
            append(values[i].first, colors.muted_foreground);
            values_text += "\u00A0";
            append(figures[i], direction);
            values_text += "  ";
        }
        append(change, direction);
        main_row.child(pui::StyledText(std::move(values_text)).with_highlights(std::move(runs)));
        return on_legend_ground(std::move(main_row), colors);
    }
    // A legend that narrow may not have a row as wide as one figure: each pair and each half of
    // the change is a piece of its own, wrapped whole onto the next row, and one with no room
    // even alone ends in "…".
    auto piece = [&](std::string letter, const std::string& figure) {
        std::vector<std::pair<pui::ByteRange, pui::HighlightStyle>> runs;
        if (!letter.empty()) {
            runs.push_back({{0, letter.size()}, {.color = colors.muted_foreground}});
            letter += "\u00A0";
        }
        runs.push_back({{letter.size(), letter.size() + figure.size()}, {.color = direction}});
        return pui::div().min_w(px(0)).truncate().child(pui::StyledText(letter + figure).with_highlights(std::move(runs)));
    };
    for (std::size_t i = 0; i < 4; ++i) main_row.child(piece(values[i].first, figures[i]));
    // If the change has no space, the first substr returns all of it and the second piece is left
    // out.
    const auto space = change.find(' ');
    main_row.child(piece("", change.substr(0, space)));
    if (space != std::string::npos) main_row.child(piece("", change.substr(space + 1)));
    return on_legend_ground(std::move(main_row), colors);
}

// An indicator row's text, 0.75 rem at the interface's 16 px rem.
constexpr float kLegendRowText = 12.0f;

// The caller makes sure that position is within indicators and that own is not empty. The
// timestamp selects the value shown for each line, so all rows speak of the same bar as the main
// legend.
pui::Div ChartPanel::indicator_legend_row(std::size_t position, std::span<const IndicatorLine* const> own, std::int64_t timestamp,
                                          float width,
                                          Cx& cx) {
    const auto& colors = quenril::Theme::global(cx).colors;
    const auto& indicator = indicators[position];
    // Hover is tracked by the position in the list, while the icons' handlers capture the
    // indicator's id. The id still names the right indicator if the list changes between drawing
    // and pressing.
    const bool hovered = std::find(hovered_legend_rows.begin(), hovered_legend_rows.end(), position) != hovered_legend_rows.end();
    auto label = pui::div().flex().flex_row().items_center().gap(px(4)).child(
        pui::div().font_weight(700).text_color(colors.muted_foreground).child(klinechart::indicator_display_label(indicator)));
    if (hovered)
        label.child(
            pui::div()
                .flex()
                .flex_row()
                .gap(px(4))
                .ml(px(4))
                .child(
                    icon(fmt::format("legend_eye_{}", indicator.id), "icons/eye.svg", colors.muted_foreground, colors.foreground)
                        .on_mouse_down(pui::MouseButton::Left,
                                       cx.listener([id = indicator.id](ChartPanel& p, const pui::MouseDownEvent&, pui::Window&,
                                                                       Cx& pcx) { p.on_legend_eye(id, pcx); })))
                .child(icon(fmt::format("legend_settings_{}", indicator.id), "icons/settings.svg", colors.muted_foreground,
                            colors.foreground)
                           .on_mouse_down(pui::MouseButton::Left,
                                          cx.listener([](ChartPanel& p, const pui::MouseDownEvent&, pui::Window& w, Cx& pcx) {
                                              p.on_legend_settings(w, pcx);
                                          })))
                .child(icon(fmt::format("legend_close_{}", indicator.id), "icons/close.svg", colors.bearish,
                            colors.bearish.opacity(0.8f))
                           .on_mouse_down(pui::MouseButton::Left,
                                          cx.listener([id = indicator.id](ChartPanel& p, const pui::MouseDownEvent&, pui::Window&,
                                                                          Cx& pcx) { p.on_legend_close(id, pcx); }))));
    auto row = pui::div()
                   .id(fmt::format("legend_row_{}", indicator.id))
                   .flex()
                   .flex_row()
                   .flex_wrap()
                   .items_center()
                   .gap(px(8))
                   .text_size(rems(0.75f))
                   .on_hover(cx.listener([position](ChartPanel& p, const bool& over, pui::Window&, Cx& pcx) {
                       p.on_legend_row_hover(position, over, pcx);
                   }))
                   .child(std::move(label));
    std::vector<std::pair<std::string, std::string>> texts;  // each line's "{name}:" and value
    std::size_t longest = 0;
    for (const IndicatorLine* line : own) {
        // The entry at each index belongs to the line at the same index in own, which the
        // colouring below depends on. The references bound here last only until the next entry is
        // added, so the lengths are taken at once. Sizes are in bytes: a name with non-ASCII
        // letters counts as longer and switches to separate pieces sooner.
        auto& [name, value] = texts.emplace_back(fmt::format("{}:", line->name), legend_value_text(line->points(), timestamp));
        longest = std::max({longest, name.size(), value.size()});
    }
    // As the main row: a row of the legend surely as wide as each piece keeps the one line of
    // runs; a narrower one shows the pieces on their own, whole or ending in "…".
    if (static_cast<float>(longest) * 0.7f * kLegendRowText <= width) {
        std::string line_text;
        std::vector<std::pair<pui::ByteRange, pui::HighlightStyle>> line_runs;
        for (std::size_t i = 0; i < own.size(); ++i) {
            if (!line_text.empty()) line_text += "  ";
            // The start is taken after the separator, so the gap stays outside the run. For "K:
            // 71.20" the run is 0 to 8, and the next line's begins at 10.
            const std::size_t start = line_text.size();
            line_text += fmt::format("{} {}", texts[i].first, texts[i].second);
            line_runs.push_back({{start, line_text.size()}, {.color = own[i]->color}});
        }
        row.child(pui::StyledText(std::move(line_text)).with_highlights(std::move(line_runs)));
        return on_legend_ground(std::move(row), colors);
    }
    // Name and value become pieces of their own here, both in the line's colour. The strings are
    // moved out, so texts is spent after this loop.
    for (std::size_t i = 0; i < own.size(); ++i)
        for (auto* text : {&texts[i].first, &texts[i].second})
            row.child(pui::div().min_w(px(0)).truncate().text_color(own[i]->color).child(std::move(*text)));
    return on_legend_ground(std::move(row), colors);
}

// Unlike the indicator rows, this one places itself and needs no column. The top passed in is
// where the text should stand; the ground's reach is taken off here.
pui::Div ChartPanel::volume_legend(const OhlcvCandle& bar, float top, Cx& cx) {
    const auto& colors = quenril::Theme::global(cx).colors;
    auto name = pui::div().flex().flex_row().items_center().gap(px(4)).child(
        pui::div().font_weight(700).text_color(colors.muted_foreground).child("Vol"));
    if (volume_legend_hovered)
        name.child(pui::div()
                       .flex()
                       .flex_row()
                       .gap(px(4))
                       .ml(px(4))
                       .child(icon("vol_legend_eye", "icons/eye.svg", colors.muted_foreground, colors.foreground)
                                  .on_mouse_down(pui::MouseButton::Left,
                                                 cx.listener([](ChartPanel& p, const pui::MouseDownEvent&, pui::Window&,
                                                                Cx& pcx) { p.on_volume_legend_eye(pcx); })))
                       .child(icon("vol_legend_close", "icons/close.svg", colors.muted_foreground, colors.bearish)
                                  .on_mouse_down(pui::MouseButton::Left,
                                                 cx.listener([](ChartPanel& p, const pui::MouseDownEvent&, pui::Window&,
                                                                Cx& pcx) { p.on_volume_legend_close(pcx); }))));
    auto row = pui::div()
                   .id("vol_legend_row")
                   .absolute()
                   .left(px(12 - kLegendGroundX))
                   .top(px(top - kLegendGroundY))
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(px(8))
                   .text_size(rems(0.875f))
                   .on_hover(cx.listener(
                       [](ChartPanel& p, const bool& hovered, pui::Window&, Cx& pcx) { p.on_volume_legend_hover(hovered, pcx); }))
                   .child(std::move(name))
                   .child(pui::div().text_color(pui::rgb(0xB185D2)).child(legend_volume_text(bar.volume)));
    return on_legend_ground(std::move(row), colors);
}

// The flag is read when the next frame's element is built, and also picks the open or crossed-out
// eye. Stopping the event keeps the press from reaching the chart area, where it would count as a
// press on the chart.
void ChartPanel::on_main_legend_eye(Cx& cx) {
    show_main_series = !show_main_series;
    cx.stop_propagation();
    cx.notify();
}

// The popup opens 12 px right of and below the pointer: a press at 100, 40 places it at 112, 52.
// If it was open for something else, it changes its target and moves there.
void ChartPanel::on_main_legend_settings(pui::Point<pui::Pixels> position, Cx& cx) {
    settings_popup.target = SettingsPopup::Target::Main;
    settings_popup.x = position.x.value + 12.0f;
    settings_popup.y = position.y.value + 12.0f;
    cx.stop_propagation();
    cx.notify();
}

// Returning on an unchanged value spares a redraw when the same state is reported again.
void ChartPanel::on_main_legend_hover(bool hovered, Cx& cx) {
    if (main_legend_hovered == hovered) return;
    main_legend_hovered = hovered;
    cx.notify();
}

// Hiding the indicator also takes its legend row away in the next frame, since legends skips
// hidden ones.
void ChartPanel::on_legend_eye(std::string_view id, Cx& cx) {
    cx.stop_propagation();
    toggle_indicator_visibility(id, cx);
}

// Opens the indicator settings through the callback, without saying which row was pressed. When no
// callback is set, the press is still swallowed and nothing else happens.
void ChartPanel::on_legend_settings(pui::Window& window, Cx& cx) {
    cx.stop_propagation();
    if (open_indicators) open_indicators(window, cx);
}

void ChartPanel::on_legend_close(std::string_view id, Cx& cx) {
    cx.stop_propagation();
    remove_indicator(id, cx);
}

// The position is removed before it may be added again, so repeated reports leave it in the list
// once at most. Several rows can be listed at a time, which covers entering one row before the
// other has reported being left.
void ChartPanel::on_legend_row_hover(std::size_t position, bool hovered, Cx& cx) {
    std::erase(hovered_legend_rows, position);
    if (hovered) hovered_legend_rows.push_back(position);
    cx.notify();
}

// Works on the kind rather than an id, as the volume row is not tied to one entry of the list.
void ChartPanel::on_volume_legend_eye(Cx& cx) {
    cx.stop_propagation();
    toggle_indicator_kind(klinechart::IndicatorKindId::Vol, cx);
}

void ChartPanel::on_volume_legend_close(Cx& cx) {
    cx.stop_propagation();
    // Removes each volume entry, not just the first. The list is changed directly here, so the
    // layout has to be marked as changed as well; a redraw alone would not do that.
    std::erase_if(indicators, [](const auto& i) { return i.kind.id == klinechart::IndicatorKindId::Vol; });
    mark_layout_changed(cx);
    cx.notify();
}

void ChartPanel::on_volume_legend_hover(bool hovered, Cx& cx) {
    if (volume_legend_hovered == hovered) return;
    volume_legend_hovered = hovered;
    cx.notify();
}

// Leaves 24 px of the pane free within limits: a pane of 250 gives 226, one of 800 gives 260.
// Below 204 the width stays at 180, even if the pane is narrower than the popup.
float ChartPanel::popup_width() const { return std::clamp(pane_size[0] - 24.0f, 180.0f, 260.0f); }

pui::AnyElement ChartPanel::popup(Cx& cx) {
    // An empty div fills the child's place in the canvas while the popup is closed.
    if (settings_popup.target == SettingsPopup::Target::None) return pui::into_any_element(pui::div());
    const auto& colors = quenril::Theme::global(cx).colors;
    std::string title;
    switch (settings_popup.target) {
        case SettingsPopup::Target::Main: title = requested_symbol; break;
        case SettingsPopup::Target::Volume: title = "Vol"; break;
        default:
            // The index may point past the list if indicators were removed while the popup was
            // open. The title then stays empty instead of reading outside the list.
            if (settings_popup.indicator < indicators.size())
                title = klinechart::indicator_display_label(indicators[settings_popup.indicator]);
    }
    const pui::Point<pui::Pixels> origin = {px(0), px(0)};
    (void)origin;
    // Presses anywhere on the popup end here, so the chart below neither pans nor places a point.
    auto swallow = [](ChartPanel&, const pui::MouseDownEvent&, pui::Window&, Cx& pcx) { pcx.stop_propagation(); };
    return pui::into_any_element(
        pui::div()
            .id("chart_settings_popup")
            .absolute()
            .left(px(settings_popup.x))
            .top(px(settings_popup.y))
            .w(px(popup_width()))
            .p(px(10))
            .border_1()
            .border_color(colors.border)
            .bg(colors.background)
            .shadow({{pui::rgb(0x000000).opacity(0.1f), {px(0), px(4)}, px(6), px(-1)},
                     {pui::rgb(0x000000).opacity(0.1f), {px(0), px(2)}, px(4), px(-2)}})
            .text_size(rems(0.875f))
            .cursor(pui::CursorStyle::Arrow)
            .on_any_mouse_down(cx.listener(swallow))
            .on_mouse_move(cx.listener([](ChartPanel& p, const pui::MouseMoveEvent&, pui::Window&, Cx& pcx) {
                // During a drag the move is let through, because nothing in the popup itself
                // changes its position; that is left to the chart area's move handler. At other
                // times the move is stopped and the crosshair hidden, as the chart would no longer
                // hear that the pointer has left it.
                if (p.settings_popup.dragging) return;
                pcx.stop_propagation();
                p.hide_crosshair(pcx);
            }))
            .on_scroll_wheel(
                cx.listener([](ChartPanel&, const pui::ScrollWheelEvent&, pui::Window&, Cx& pcx) { pcx.stop_propagation(); }))
            .child(pui::div()
                       .id("chart_settings_header")
                       .flex()
                       .flex_row()
                       .justify_between()
                       .items_center()
                       .pb(px(8))
                       .cursor(pui::CursorStyle::OpenHand)
                       .on_mouse_down(pui::MouseButton::Left,
                                      cx.listener([](ChartPanel& p, const pui::MouseDownEvent& e, pui::Window&, Cx& pcx) {
                                          // Records where both the pointer and the popup stood
                                          // when the drag began. Measured from that start, a
                                          // pointer that goes from 300 to 320 takes a popup at 112
                                          // to 132, without errors adding up from move to move.
                                          auto& popup = p.settings_popup;
                                          popup.dragging = true;
                                          popup.drag_pointer_x = e.position.x.value;
                                          popup.drag_pointer_y = e.position.y.value;
                                          popup.drag_popup_x = popup.x;
                                          popup.drag_popup_y = popup.y;
                                          pcx.stop_propagation();
                                          pcx.notify();
                                      }))
                       .child(pui::div().font_weight(700).text_color(colors.foreground).child(fmt::format("{} Settings", title)))
                       .child(pui::div()
                                  .id("chart_settings_close")
                                  .cursor_pointer()
                                  .text_color(colors.muted_foreground)
                                  .hover(pui::StyleRefinement{}.text_color(colors.foreground))
                                  .on_mouse_down(pui::MouseButton::Left, cx.listener([](ChartPanel& p, const pui::MouseDownEvent&,
                                                                                        pui::Window&, Cx& pcx) {
                                      // The close sign lies inside the header, so stopping the
                                      // press also keeps the header from starting a drag with it.
                                      // The drag flag is cleared along with the target, so that
                                      // the popup does not reopen in the middle of a drag.
                                      p.settings_popup.target = SettingsPopup::Target::None;
                                      p.settings_popup.dragging = false;
                                      pcx.stop_propagation();
                                      pcx.notify();
                                  }))
                                  .child("\u00d7")))
            .child(pui::div()
                       .pt(px(6))
                       .text_color(colors.muted_foreground)
                       .child(settings_popup.target == SettingsPopup::Target::Main ? "Component: main price series"
                                                                                   : "Indicator element")));
}

}  // namespace orvane::ui
