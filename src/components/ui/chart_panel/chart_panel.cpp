/*
 * Keeps a chart pane's state in step with its candle feed, its stored layout and the trader's
 * commands. A polling task started in the constructor compares revision marks and repaints only
 * when one moved. Commands change the fields and mark the layout changed, which arms one timer
 * that writes it after a quiet spell. Layout reads and writes run as background jobs whose results
 * come back on the UI thread; a generation number drops overtaken reads, and write tickets show
 * when another chart of the market wrote later. `manual_price_range` and `price_range_adopted`
 * have to change together, since only a range that is not adopted reaches the layout.
 */
#include "src/components/ui/chart_panel/chart_panel.hpp"

#include "platform/log/log.hpp"
#include "platform/os/environment.hpp"
#include "platform/os/folders.hpp"
#include "platform/ui/runtime_join.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/chart/chart_candles.hpp"
#include "src/chart/chart_layout.hpp"
#include "src/chart/chart_time.hpp"
#include "src/chart/persistence.hpp"
#include "src/data/alerts/alert_lines.hpp"
#include "src/data/alerts/shared_alerts.hpp"
#include "src/data/bridge/bridge.hpp"
#include "src/data/feed_watch.hpp"
#include "src/data/market_records_json.hpp"
#include "src/data/trade_store.hpp"
#include "src/klinechart/indicator_list.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kChartPanelLog = "orvane::ui::chart_panel";
constexpr auto kLayoutQuiet = 500ms;
// How long a finished history request holds back the next one while the oldest bar stays the same.
constexpr auto kHistoryRetry = 15s;
// The page asked for when a bar opens must hold the closed bar's final values.
constexpr auto kNewBarDelay = data::kBarSettleDelay;
// Older bars are asked for once the scroll offset is this many bars or fewer from the oldest one
// held.
constexpr double kHistoryEdgeBars = 15.0;
// Counted per oldest bar: the arrival of a different oldest bar sets the count back to zero.
constexpr std::uint8_t kHistoryMaxAttempts = 3;
constexpr std::size_t kSnapshotCandles = 120;

data::ChartWatchMarks watch_marks(const data::CandleFeed& feed, std::int64_t wall_clock_ms) {
    data::ChartWatchMarks marks;
    marks.last_update_ms = feed.last_update_ms();
    // Whole seconds, so several looks within one second compare equal: 1200 ms and 1900 ms both
    // give 1. A clock before the epoch is held at 0.
    marks.wall_second = std::max<std::int64_t>(wall_clock_ms / 1000, 0);
    // The store's lock lasts for this statement only, so it is not held while the alert list is
    // read.
    marks.trade_revision = data::TradeStore::global().lock()->revision();
    marks.alert_revision = data::SharedAlerts::global().version();
    return marks;
}

// Whether the panel repaints for what `seen` was and `now` is: the feed, the trade store and the
// alert list repaint it; the clock's second alone moves only its countdown, through the entity it
// alone reads.
bool chart_changed(ChartPanel& panel, ChartPanel::Cx& cx, std::optional<data::ChartWatchMarks>& seen,
                   const data::ChartWatchMarks& now) {
    // Copied first because `take_if_changed` overwrites `seen`, and the old second is needed
    // below.
    const std::optional<data::ChartWatchMarks> before = seen;
    if (!data::take_if_changed(seen, now)) return false;
    // The first look has nothing to compare with, so it counts as a change.
    if (!before) return true;
    // The new marks with the old second put back: if they now equal the earlier ones, the clock
    // was all that moved. Marks differing in second 41 to 42 alone tick the countdown; a new trade
    // revision as well repaints the panel.
    data::ChartWatchMarks same_second = now;
    same_second.wall_second = before->wall_second;
    if (same_second != *before) return true;
    panel.countdown_tick(now.wall_second, cx);
    return false;
}

}  // namespace

std::optional<std::filesystem::path> chart_layouts_base() {
    auto dir = platform::os::config_dir();
    if (!dir) {
        // The initialiser of a local static runs once, so repeated calls log the missing folder a
        // single time.
        static const bool logged = [] {
            platform::log::warn(kChartPanelLog, "no configuration folder is known: chart layouts are not saved");
            return true;
        }();
        (void)logged;
        return std::nullopt;
    }
    return *dir / "orvane";
}

bool full_chart_view_from_environment() {
    // Read on the first call and kept, so a later change to the environment has no effect while
    // the program runs.
    static const bool set = platform::os::env_is_set("ORVANE_CHART_V2");
    return set;
}

// Members are initialised in the header's order, not this list's: `symbol` reads the member
// `requested_symbol`, which must stay declared before it. `now` may be called this early because
// it uses only `cx` and no field of the panel.
ChartPanel::ChartPanel(ChartPanelOptions options, Cx& cx)
    : candle_feed(std::move(options.feed)),
      requested_symbol(std::move(options.requested_symbol)),
      symbol(chart_symbol_of(requested_symbol)),
      timeframe(std::move(options.timeframe)),
      full_chart_view(options.full_chart_view),
      rest_base_url(std::move(options.rest_base_url)),
      last_change(now(cx)),
      layout_base(std::move(options.layout_base)),
      countdown_(cx.new_entity<ChartCountdown>([](pui::Context<ChartCountdown>&) { return ChartCountdown{}; })) {
    // The closure holds its own share of the feed and the marks last seen, so these persist from
    // one look to the next without being fields of the panel.
    repaint_task_ = cx.spawn([feed = candle_feed](pui::WeakEntity<ChartPanel> self, pui::AsyncApp acx) {
        return data::run_feed_watch(std::move(self), std::move(acx), data::kChartWatchPeriod,
                                    [feed, seen = std::optional<data::ChartWatchMarks>()](ChartPanel& panel, Cx& pcx) mutable {
                                        // Runs on every look, ahead of the change test, so a
                                        // layout written by another chart is noticed even when the
                                        // market is still.
                                        panel.follow_written_layout(pcx);
                                        return chart_changed(panel, pcx, seen, watch_marks(*feed, pcx.app().wall_clock_ms()));
                                    });
    });
    const auto snapshot = candle_feed->snapshot();
    chart_view = quenril::create_chart_view_entity(chart::build_chart_series(snapshot.candles, snapshot.revision),
                                                   quenril::ChartStyle::from_theme(quenril::Theme::global(cx).colors), cx);
    chart_view_events_ = cx.template subscribe<quenril::ChartViewEvent>(
        chart_view, [](ChartPanel& panel, const pui::Entity<quenril::ChartView>&, const quenril::ChartViewEvent& event, Cx& pcx) {
            panel.on_chart_view_event(event, pcx);
        });
    // A chart closed (its pane rebuilt on sign-in, the program quitting) before its quiet half
    // second ended still writes what the trader changed.
    cx.on_release([](ChartPanel& panel, pui::App&) {
        if (panel.layout_dirty && panel.layout_base) chart::spawn_chart_layout_write(*panel.layout_base, panel.layout()).detach();
    });
    // The read finishes later, so the sync after it shows the default settings first;
    // `load_layout` syncs again once the stored layout is applied.
    load_layout(cx);
    sync_chart_view(cx);
}


void ChartPanel::countdown_tick(std::int64_t second, Cx& cx) {
    countdown_.update(cx, [&](ChartCountdown& c, pui::Context<ChartCountdown>& ccx) {
        c.second = second;
        ccx.notify();
    });
}

pui::TimePoint ChartPanel::now(Cx& cx) const { return cx.app().platform().dispatcher().now(); }

void ChartPanel::mark_layout_changed(Cx& cx) {
    layout_dirty = true;
    // Each change restarts the quiet spell, so a run of quick changes ends in one write.
    last_change = now(cx);
    // The write must not wait for the next frame: a still market draws none.
    if (layout_flush_armed_) return;
    // One timer serves all changes: while it is armed, further ones only move `last_change`. It is
    // disarmed in the same update that finds the layout no longer dirty, so the next change arms a
    // new one.
    layout_flush_armed_ = true;
    cx.spawn([](pui::WeakEntity<ChartPanel> self, pui::AsyncApp acx) -> pui::Task<void> {
          for (bool again = true; again;) {
              // Slightly longer than the quiet spell, so a lone change is due at the first check.
              // With changes at 0 and 300 ms, the check at 550 ms sees 250 ms of quiet and waits
              // again; the one at 1100 ms sees 800 ms and writes.
              co_await acx.foreground_executor().timer(kLayoutQuiet + 50ms);
              again = false;
              const bool alive = self.update(acx,
                                             [&](ChartPanel& panel, Cx& pcx) {
                                                 // A save that starts clears `layout_dirty` at once,
                                                 // which ends the loop; one held back leaves it set,
                                                 // and the loop goes round again.
                                                 panel.flush_layout_if_due(pcx);
                                                 again =
                                                     panel.layout_dirty;  // changed again meanwhile, or a read or write was on
                                                 panel.layout_flush_armed_ = again;
                                             })
                                     .has_value();
              // No result from the update means the panel is gone; its release handler has dealt
              // with unsaved changes.
              if (!alive) co_return;
          }
      }).detach();
}

void ChartPanel::release_adopted_price_range() {
    // A range the trader set is left alone; only one taken over from a paint is dropped.
    if (!price_range_adopted) return;
    manual_price_range.reset();
    price_range_adopted = false;
}

std::size_t ChartPanel::candle_count() const { return candle_feed->candle_count(); }

// ---- what the pane grid sets ---------------------------------------------------------------

void ChartPanel::set_market(std::string new_exchange, std::string new_symbol, Cx& cx) {
    if (new_exchange == exchange && new_symbol == symbol) return;
    // What the trader changed on this market is written before the chart moves to the next one.
    if (layout_dirty && layout_base) {
        // Must come before the new names are stored: `layout()` files the settings under the
        // current `exchange` and `symbol`.
        chart::spawn_chart_layout_write(*layout_base, layout()).detach();
        // Otherwise a timer still armed would save under the new market.
        layout_dirty = false;
    }
    exchange = std::move(new_exchange);
    symbol = std::move(new_symbol);
    // The range was this market's; the new market's layout brings its own.
    manual_price_range.reset();
    price_range_adopted = false;
    price_scale_dragged = false;
    pan_start_price_range.reset();
    skip_price_range_adoption = true;
    // Comes after the names are stored, as the read is for the market the fields name. It also
    // overtakes a read still running for the previous market.
    load_layout(cx);
    cx.notify();
}

void ChartPanel::set_style(std::string_view code, std::string zone, Cx& cx) {
    // Style and zone belong to the pane: a change here does not mark the layout, and
    // `apply_layout` does not take them back from one, though `layout()` writes them.
    const auto style = chart_style_index(code);
    if (style == candle_style && zone == timezone) return;
    candle_style = style;
    timezone = std::move(zone);
    cx.notify();
}

void ChartPanel::set_pane_size(float width, float height) {
    // Measured against the stored size, not the last one offered, so tiny steps still add up: from
    // 800, a width of 800.4 is ignored and 800.6 is taken.
    if (std::abs(width - pane_size[0]) >= 0.5f || std::abs(height - pane_size[1]) >= 0.5f) pane_size = {width, height};
}

// ---- commands --------------------------------------------------------------------------------

void ChartPanel::toggle_magnet(Cx& cx) {
    magnet = !magnet;
    mark_layout_changed(cx);
    cx.notify();
}

void ChartPanel::clear_drawings(Cx& cx) {
    drawings.clear();
    // The selection and the pending pointer work can name a drawing by id, so neither may outlast
    // the list.
    selected_drawing.reset();
    pending_drawing = DrawingIdle{};
    mark_layout_changed(cx);
    cx.notify();
}

void ChartPanel::toggle_grid(Cx& cx) {
    show_grid = !show_grid;
    mark_layout_changed(cx);
    cx.notify();
}

void ChartPanel::go_to_latest(Cx& cx) {
    // The canvas and the full chart view each keep their own scroll position, so both are moved.
    chart_state.offset = live_scroll_offset(candle_count(), chart_state.visible_bars);
    chart_state.follow_live = true;
    chart_view.update(cx, [](quenril::ChartView& view, quenril::ChartView::Cx& vcx) { view.jump_to_live(vcx); });
    cx.notify();
}

void ChartPanel::reset_view(Cx& cx) {
    const std::size_t n = candle_count();
    // Shows between 1 and 100 bars: an empty feed gives 1, 40 candles give 40 from offset 0, and
    // 500 give the last 100. The lower bound keeps the bar count from being zero.
    chart_state.visible_bars = std::min<std::uint64_t>(std::max<std::size_t>(n, 1), 100);
    chart_state.offset = n <= 100 ? 0.0 : live_scroll_offset(n, chart_state.visible_bars);
    chart_state.follow_live = true;
    // The price axis goes back to following the candles too, as a double-click on it does.
    if (hand_price_range()) mark_layout_changed(cx);
    // Has to follow the `hand_price_range()` test above: after this reset the trader's range could
    // no longer be seen, and its removal would not be written.
    manual_price_range.reset();
    price_range_adopted = false;
    price_scale_dragged = false;
    pan_start_price_range.reset();
    skip_price_range_adoption = true;
    chart_view.update(cx, [](quenril::ChartView& view, quenril::ChartView::Cx& vcx) { view.reset_chart(vcx); });
    cx.notify();
}

void ChartPanel::set_drawing_color(std::string color, Cx& cx) {
    drawing_color = std::move(color);
    mark_layout_changed(cx);
    cx.notify();
}

void ChartPanel::arm_tool(std::optional<klinechart::DrawingTool> tool, Cx& cx) {
    // Arming, switching or putting down a tool abandons points already placed and the selection.
    // The tool is not part of the layout, so nothing is marked for writing.
    armed_tool = tool;
    pending_drawing = DrawingIdle{};
    selected_drawing.reset();
    cx.notify();
}

std::string ChartPanel::add_indicator(const klinechart::IndicatorKind& kind, Cx& cx) {
    auto id = klinechart::add_indicator(indicators, kind);
    mark_layout_changed(cx);
    cx.notify();
    return id;
}

void ChartPanel::remove_indicator(std::string_view id, Cx& cx) {
    std::erase_if(indicators, [&](const auto& indicator) { return indicator.id == id; });
    // These are positions in `indicators`, and a removal shifts the ones behind it, so they would
    // point at the wrong rows.
    hovered_legend_rows.clear();
    mark_layout_changed(cx);
    cx.notify();
}

void ChartPanel::toggle_indicator_visibility(std::string_view id, Cx& cx) {
    const auto found = std::find_if(indicators.begin(), indicators.end(), [&](const auto& i) { return i.id == id; });
    // An unknown id changes nothing and marks no write.
    if (found != indicators.end()) {
        found->visible = !found->visible;
        mark_layout_changed(cx);
    }
    cx.notify();
}

void ChartPanel::toggle_indicator_kind(const klinechart::IndicatorKind& kind, Cx& cx) {
    klinechart::toggle_indicator(indicators, kind);
    mark_layout_changed(cx);
    cx.notify();
}

std::optional<std::string> ChartPanel::set_indicator_params(std::string_view id, klinechart::IndicatorParams params, Cx& cx) {
    auto set = klinechart::set_indicator_params(indicators, id, std::move(params));
    // The returned text is the reason for a refusal, and none means success. A refusal neither
    // marks the layout nor repaints.
    if (!set) return set.error();
    mark_layout_changed(cx);
    cx.notify();
    return std::nullopt;
}

void ChartPanel::on_key_down(const pui::KeyDownEvent& event, pui::Window& window, Cx& cx) {
    const std::string_view key = event.keystroke.key;
    if (key == "f") return reset_view(cx);
    if (key == "g") return toggle_grid(cx);
    if (key == "l") return go_to_latest(cx);
    if (key == "i") {
        if (open_indicators) open_indicators(window, cx);
        return;
    }
    if (key == "escape") {
        if (armed_tool) {
            arm_tool(std::nullopt, cx);
            // Escape that puts a tool down is used up here; with no tool armed it clears the
            // selection and travels on to other handlers.
            cx.stop_propagation();
        } else {
            selected_drawing.reset();
            cx.notify();
        }
        return;
    }
    if (key == "delete" || key == "backspace") {
        if (selected_drawing) {
            std::erase_if(drawings, [&](const auto& d) { return d.id == *selected_drawing; });
            selected_drawing.reset();
            // The pending pointer work may still refer to the drawing just erased.
            pending_drawing = DrawingIdle{};
            mark_layout_changed(cx);
        }
        cx.notify();
    }
}

// ---- the full chart view -------------------------------------------------------------------

namespace {

// Text for the sync key only, where absent and present values must read differently.
std::string debug_text(const std::optional<data::PrecisionInfo>& p) {
    if (!p) return "None";
    auto part = [](const auto& v) { return v ? fmt::format("Some({})", *v) : std::string("None"); };
    return fmt::format("Some(PrecisionInfo {{ price: {}, amount: {}, tickSize: {} }})", part(p->price), part(p->amount),
                       part(p->tick_size));
}

template <typename T>
std::string debug_text(const std::optional<T>& v) {
    if (!v) return "None";
    if constexpr (std::is_same_v<T, PriceRangePair>) return fmt::format("Some(({}, {}))", (*v)[0], (*v)[1]);
    else return fmt::format("Some({})", *v);
}

std::optional<data::PricePrecision> precision_of(const std::optional<data::PrecisionInfo>& info) {
    if (!info) return std::nullopt;
    data::PricePrecision out;
    // A negative decimal count cannot be held unsigned and is left out; the tick size is passed on
    // regardless.
    if (info->price && *info->price >= 0) out.decimals = static_cast<std::uint32_t>(*info->price);
    out.tick_size = info->tick_size;
    return out;
}

quenril::PriceScaleMode scale_mode_named(std::string_view name) {
    if (name == "inverted") return quenril::PriceScaleMode::Inverted;
    if (name == "percent") return quenril::PriceScaleMode::Percent;
    if (name == "log") return quenril::PriceScaleMode::Log;
    // A name that is not recognised in a stored layout falls back to a linear scale.
    return quenril::PriceScaleMode::Linear;
}

// The reverse of `scale_mode_named`. The two must agree, or a mode would come back from a layout
// as another one, and `on_chart_view_event` would take an unchanged scale for a changed one.
std::string_view scale_mode_name(quenril::PriceScaleMode mode) {
    switch (mode) {
        case quenril::PriceScaleMode::Log: return "log";
        case quenril::PriceScaleMode::Percent: return "percent";
        case quenril::PriceScaleMode::Inverted: return "inverted";
        default: return "linear";
    }
}

bool valid_range(const std::optional<PriceRangePair>& range) {
    // Comparisons with a missing, infinite or NaN bound must not get through, and the strict test
    // also refuses an empty range such as 100 to 100.
    return range && std::isfinite((*range)[0]) && std::isfinite((*range)[1]) && (*range)[1] > (*range)[0];
}

}  // namespace

std::string ChartPanel::chart_view_sync_key(std::uint64_t revision) const {
    // The revision stands in for the candles themselves. The range comes from
    // `hand_price_range()`, so one merely adopted from a paint does not alter the key.
    return fmt::format("{}|{}|{}|{}|{}|{}|{}", debug_text(price_precision), timezone, show_grid, revision, price_scale_mode,
                       debug_text(hand_price_range()), debug_text(percent_anchor));
}

void ChartPanel::sync_chart_view(Cx& cx) {
    const auto snapshot = candle_feed->snapshot();
    quenril::ChartViewOptions options;
    options.show_grid = show_grid;
    options.title = std::make_shared<const std::string>(fmt::format("{} \u00b7 {}", symbol, timeframe));
    // Both formatters carry copies of the precision and the zone, so they never reach back into
    // the panel; a change of either needs a new sync to show.
    options.price_formatter = [precision = precision_of(price_precision)](double x) {
        return data::format_chart_price(x, precision);
    };
    options.time_formatter = [zone = timezone](std::int64_t t) { return chart::format_chart_time(zone, t); };
    const auto mode = scale_mode_named(price_scale_mode);
    const auto manual = hand_price_range();
    double anchor = 0.0;
    // A percent scale is measured from its anchor, so zero cannot serve. A stored non-zero anchor
    // comes first, then the middle of the trader's range (90 to 110 gives 100), then 1.
    if (mode == quenril::PriceScaleMode::Percent) {
        if (percent_anchor && std::isfinite(*percent_anchor) && *percent_anchor != 0.0) anchor = *percent_anchor;
        else if (valid_range(manual)) anchor = ((*manual)[0] + (*manual)[1]) * 0.5;
        else anchor = 1.0;
    }
    std::optional<quenril::PriceRange> range;
    // A NaN low bound passes the infinity test but fails the comparison, so it too leaves the
    // range unset and the scale automatic.
    if (manual && !std::isinf((*manual)[0]) && std::isfinite((*manual)[1]) && (*manual)[1] > (*manual)[0])
        range = quenril::PriceRange{(*manual)[0], (*manual)[1]};
    quenril::sync_chart_view_entity(chart_view, chart::build_chart_series(snapshot.candles, snapshot.revision),
                                    std::move(options), quenril::ChartStyle::from_theme(quenril::Theme::global(cx).colors), mode,
                                    anchor, range, cx);
    // Uses the revision of the snapshot just shown, so candles arriving after it still make the
    // key differ.
    sync_key = chart_view_sync_key(snapshot.revision);
}

void ChartPanel::on_chart_view_event(const quenril::ChartViewEvent& event, Cx& cx) {
    if (event.kind != quenril::ChartViewEvent::Kind::PriceScaleChanged) return;
    std::optional<PriceRangePair> range;
    if (event.range) range = PriceRangePair{event.range->min, event.range->max};
    std::optional<double> anchor;
    if (event.mode == quenril::PriceScaleMode::Percent) anchor = event.anchor;
    // An event repeating what the panel already holds only repaints; marking it would write a
    // layout in which nothing changed.
    if (scale_mode_name(event.mode) == price_scale_mode && range == hand_price_range() && anchor == percent_anchor) {
        cx.notify();
        return;
    }
    price_scale_mode = std::string(scale_mode_name(event.mode));
    manual_price_range = range;
    // The range now counts as the trader's, which lets `hand_price_range()` return it and the
    // layout keep it.
    price_range_adopted = false;
    percent_anchor = anchor;
    mark_layout_changed(cx);
    cx.notify();
}

// ---- layout files ----------------------------------------------------------------------------

chart::ChartLayout ChartPanel::layout() const {
    auto layout = chart::ChartLayout::make(exchange, symbol, timeframe);
    layout.candle_type = std::string(chart_style_layout_name(candle_style));
    layout.show_grid = show_grid;
    layout.timezone = timezone;
    layout.indicators = indicators;
    layout.drawings = drawings;
    layout.price_scale_mode = price_scale_mode;
    layout.manual_price_range = hand_price_range();  // an adopted range stays null: the scale follows the data
    layout.percent_anchor = percent_anchor;
    return layout;
}

void ChartPanel::apply_layout(const chart::ChartLayout& layout, LayoutSource source) {
    if (source == LayoutSource::another_chart) {
        // The market's layout as the other chart left it, no indicator kept that it removed; what
        // the trader has in hand here stays while its drawing does.
        if (indicators != layout.indicators) hovered_legend_rows.clear();
        indicators = layout.indicators;
        drawings = layout.drawings;
        const auto kept = [&](const std::string& id) {
            return std::any_of(drawings.begin(), drawings.end(), [&](const auto& d) { return d.id == id; });
        };
        if (selected_drawing && !kept(*selected_drawing)) selected_drawing.reset();
        if (const auto* selected = std::get_if<DrawingSelected>(&pending_drawing); selected && !kept(selected->id))
            pending_drawing = DrawingIdle{};
    } else {
        // An empty stored list leaves the current indicators in place, unlike the branch above,
        // where empty means the other chart removed them.
        if (!layout.indicators.empty()) indicators = layout.indicators;
        drawings = layout.drawings;
        selected_drawing.reset();
        pending_drawing = DrawingIdle{};
    }
    show_grid = layout.show_grid;
    price_scale_mode = layout.price_scale_mode;
    // A stored range is one the trader set.
    manual_price_range = layout.manual_price_range;
    price_range_adopted = false;
    price_scale_dragged = false;
    pan_start_price_range.reset();
    percent_anchor = layout.percent_anchor;
}

void ChartPanel::load_layout(Cx& cx, LayoutSource source) {
    // Only the newest read may apply its result. If the market changes while read 1 is running,
    // read 2 starts and the answer of read 1 is dropped.
    const std::uint64_t generation = ++layout_generation_;
    if (!layout_base) return;
    // An overtaken read returns before clearing this, so the panel stays busy until the newest one
    // has ended.
    layout_loading_ = true;
    // The read gets this write's layout or a newer one (PendingChartLayouts hands it over).
    layout_ticket_ = chart::PendingChartLayouts::global().newest_ticket(*layout_base, exchange, symbol, timeframe);
    // The market is copied into the task because the panel's own fields may have moved on by the
    // time it runs.
    cx.spawn([generation, source, base = *layout_base, market = std::array{exchange, symbol, timeframe}](
                 pui::WeakEntity<ChartPanel> self, pui::AsyncApp acx) -> pui::Task<void> {
          auto job = chart::spawn_load_chart_layout(base, market[0], market[1], market[2]);
          auto joined = pui::join_on_ui(acx.foreground_executor(), std::move(job));
          auto loaded = co_await joined;
          (void)self.update(acx, [&](ChartPanel& panel, Cx& pcx) {
              if (generation != panel.layout_generation_) return;  // a newer read is on its way
              panel.layout_loading_ = false;
              // Without a result the panel keeps the settings it has.
              if (!loaded) return;
              panel.apply_layout(*loaded, source);
              panel.sync_chart_view(pcx);
              pcx.notify();
          });
      }).detach();
}

void ChartPanel::save_layout(Cx& cx) {
    if (!layout_base) {
        layout_dirty = false;
        return;
    }
    layout_saving_ = true;
    // Cleared before the write runs, not after: a change made meanwhile sets it again and gets a
    // write of its own.
    layout_dirty = false;
    auto layout = this->layout();
    auto job = chart::spawn_chart_layout_write(*layout_base, layout);
    // Taken after the write was queued so that it covers this write; otherwise
    // `follow_written_layout` would mistake it for another chart's and read it back.
    layout_ticket_ = chart::PendingChartLayouts::global().newest_ticket(*layout_base, exchange, symbol, timeframe);
    cx.spawn([layout = std::move(layout), job = std::move(job)](pui::WeakEntity<ChartPanel> self,
                                                                 pui::AsyncApp acx) mutable -> pui::Task<void> {
          auto joined = pui::join_on_ui(acx.foreground_executor(), std::move(job));
          auto saved = co_await joined;
          std::string failure;
          // Two failures are told apart: the job never gave a result, or it ran and the write
          // itself reported an error.
          if (!saved) failure = "the save job did not run";
          else if (!*saved) failure = saved->error();
          (void)self.update(acx, [&](ChartPanel& panel, Cx& pcx) {
              panel.layout_saving_ = false;
              if (failure.empty()) return;
            // Kept marked, without a timer of its own (a folder that cannot be written would wake
            // the window for ever): the next change or drawn frame writes it again once quiet.
              platform::log::warn(kChartPanelLog, "chart layout of {} {} {} not saved: {}", layout.exchange, layout.symbol,
                                  layout.timeframe, failure);
              panel.layout_dirty = true;
              panel.last_change = panel.now(pcx);
          });
      }).detach();
}

void ChartPanel::follow_written_layout(Cx& cx) {
    if (!layout_base) return;
    const auto& pending = chart::PendingChartLayouts::global();
    const std::uint64_t last = pending.last_ticket();
    // A quick test over all markets: no ticket since the last look means there is nothing to
    // compare.
    if (last == tickets_seen_) return;
    // Leaves before `tickets_seen_` is updated, so the same ticket is looked at again on the next
    // poll.
    if (layout_dirty || layout_busy() || std::holds_alternative<DrawingMoving>(pending_drawing) ||
        std::holds_alternative<DrawingDraggingPoint>(pending_drawing))
        return;
    tickets_seen_ = last;
    // With ticket 7 held, a write of this market numbered 9 triggers a read. If 9 belongs to
    // another market, the newest here is still 7 and only `tickets_seen_` moves.
    if (pending.newest_ticket(*layout_base, exchange, symbol, timeframe) > layout_ticket_)
        load_layout(cx, LayoutSource::another_chart);
}

void ChartPanel::flush_layout_if_due(Cx& cx) {
    // Waits for a running read or write, so a panel has at most one save of this kind going at a
    // time.
    if (layout_dirty && !layout_loading_ && !layout_saving_ && now(cx) - last_change >= kLayoutQuiet) save_layout(cx);
}

// ---- live data -------------------------------------------------------------------------------

void ChartPanel::page_history(std::span<const OhlcvCandle> candles, Cx& cx) {
    bool allowed = false;
    if (!candles.empty() && candles.front().timestamp > 0) {
        const std::int64_t t0 = candles.front().timestamp;
        allowed = true;
        if (t0 != oldest_bar_ts) {
            if (oldest_bar_ts > 0) {
                // Counts the bars now in front of the former oldest one. With 1000 as the old
                // front and 700, 800, 900, 1000 held now, k is 3 and an offset of 10 becomes 13,
                // which keeps the same bars in view.
                const auto k = std::find_if(candles.begin(), candles.end(),
                                            [&](const OhlcvCandle& c) { return c.timestamp >= oldest_bar_ts; }) -
                               candles.begin();
                if (k > 0) chart_state.offset += static_cast<double>(k);
            }
            // A different oldest bar settles the outstanding request, so the waiting state, the
            // retry time and the attempt count start afresh.
            oldest_bar_ts = t0;
            history_loading = false;
            history_rx.reset();
            history_retry_at.reset();
            history_attempts = 0;
        }
    }
    if (history_rx) {
        auto message = history_rx->try_recv();
        // An answer and a dropped sender both end the wait; an empty channel leaves it running.
        // The answer's content is not read, as success shows in a new oldest bar, which also
        // cancels the retry delay set here.
        if (message || message.error() == platform::runtime::mpsc::TryRecvError::closed) {
            history_loading = false;
            history_rx.reset();
            history_retry_at = now(cx) + kHistoryRetry;
        }
    }
    // After three requests that bring no different oldest bar, paging stops, which keeps a market
    // with no older history from being asked for ever.
    if (!history_loading && (!history_retry_at || now(cx) >= *history_retry_at) && allowed &&
        history_attempts < kHistoryMaxAttempts && chart_state.offset <= kHistoryEdgeBars && request_history) {
        auto [tx, rx] = platform::runtime::mpsc::channel<HistoryDone>(1);
        history_loading = true;
        history_rx = std::move(rx);
        if (history_attempts < 255) ++history_attempts;
        // Ends just before the oldest bar held, so that bar is not requested twice. The receiver
        // is already stored, so an immediate answer is picked up on the next call.
        request_history(candles.front().timestamp - 1, std::move(tx));
    }
}

void ChartPanel::note_newest_bar(std::span<const OhlcvCandle> candles, Cx& cx) {
    if (candles.empty() || candles.back().timestamp <= 0) return;
    const std::int64_t newest = candles.back().timestamp;
    // The first bar seen is only recorded, and a newest bar that goes back in time, as with other
    // candles in the feed, asks for no reload.
    if (newest_bar_ts > 0 && newest_bar_ts < newest && on_new_bar) {
        // The callback is copied, so the reload still happens if the panel closes during the
        // delay.
        cx.spawn([reload = on_new_bar](pui::WeakEntity<ChartPanel>, pui::AsyncApp acx) -> pui::Task<void> {
              co_await acx.foreground_executor().timer(kNewBarDelay);
              reload();
          }).detach();
    }
    newest_bar_ts = newest;
}

platform::json::Value ChartPanel::snapshot_json() const {
    // Counting rolls the list to the current bucket first, so the revision read after it covers
    // the candles a copy would give.
    const bool loading = candle_feed->candle_count() == 0;
    // The feed's address is part of the key because revisions of two feeds could be equal.
    const std::pair<const data::CandleFeed*, std::uint64_t> mark{candle_feed.get(), candle_feed->revision()};
    std::vector<OhlcvCandle> candles;
    // The candles are copied out only when the cached list is for another revision; on a match the
    // empty vector goes unused.
    if (!snapshot_candles_.holds(mark)) candles = candle_feed->candles();
    // Index of the first candle kept: 500 candles start at 380, and 120 or fewer start at 0.
    const std::size_t first = candles.size() > kSnapshotCandles ? candles.size() - kSnapshotCandles : 0;
    const auto& last = snapshot_candles_.get(mark, std::span<const OhlcvCandle>(candles).subspan(first),
                                             [](const OhlcvCandle& candle) { return platform::json::to_value(candle); });
    platform::json::Object out;
    out.insert("exchange", exchange);
    out.insert("symbol", symbol);
    out.insert("timeframe", timeframe);
    out.insert("candles", last);
    out.insert("last_update_ms", candle_feed->last_update_ms());
    out.insert("loading", loading);
    return out;
}

}  // namespace orvane::ui
