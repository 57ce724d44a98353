/*
 * Shows one chart request as a card with a heading and a body of fixed height. Building the card
 * normalises the request and then either records an error or starts a load in the background. The
 * load's result comes back on the UI executor and is stored as candles or as an error text,
 * followed by a redraw. Rendering only reads that state and picks the loading text, the error or
 * the chart. The label functions write their times in UTC.
 */
#include "src/components/ui/agent_chart.hpp"

#include "platform/text/unicode.hpp"
#include "platform/ui/runtime_join.hpp"
#include "quenril/src/chart/candlestick_chart.hpp"
#include "quenril/src/chart/candlestick_labels.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/agent_panel/agent_services.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using pui::px;

namespace {

constexpr std::int64_t kDayMs = 86'400'000;
// A month counts as a flat 30 days, 2,592,000,000 ms; it is only a threshold for choosing a label
// format, not calendar arithmetic.
constexpr std::int64_t kMonthMs = 30 * kDayMs;
// Times the calendar can write; anything else is written as the epoch.
constexpr std::int64_t kLatestWritableMs = 253'402'300'799'999;  // 9999-12-31T23:59:59.999Z

// Both limits are themselves accepted. A time outside them becomes 0, so its label reads as
// 1970-01-01 00:00 instead of reaching the formatter.
std::int64_t writable(std::int64_t ms) { return ms < -62'135'596'800'000 || ms > kLatestWritableMs ? 0 : ms; }

// The comparison is exact and case-sensitive. No style, an empty one or an unknown name gives
// solid candles.
quenril::CandleStyle candle_style_of(const std::optional<std::string>& style) {
    const std::string_view s = style ? std::string_view(*style) : std::string_view();
    if (s == "area") return quenril::CandleStyle::Area;
    if (s == "ohlc") return quenril::CandleStyle::Ohlc;
    if (s == "hollow") return quenril::CandleStyle::Stroke;
    if (s == "heikin_ashi") return quenril::CandleStyle::HeikinAshi;
    return quenril::CandleStyle::Solid;
}

// The parameters are taken by value because the coroutine frame must own them across the wait. The
// card is held weakly, so a running load does not keep it alive, and the result of the final
// update is ignored.
pui::Task<void> agent_chart_load_task(pui::WeakEntity<AgentChart> card, pui::AsyncApp cx, data::ChartRequest request,
                                      std::shared_ptr<data::agent::ChartCandleSource> source) {
    auto job = data::agent::spawn_load_chart_candles(std::move(request), std::move(source));
    auto joined = co_await pui::join_on_ui(cx.foreground_executor(), std::move(job));
    // Two kinds of failure end up in one error text: the job itself failing, which has a message
    // to convert, and the load reporting an error, which already is a string and passes through
    // unchanged.
    tl::expected<std::vector<data::OhlcvCandle>, std::string> outcome =
        joined ? std::move(*joined) : tl::unexpected(joined.error().message);
    (void)card.update(cx, [&](AgentChart& c, AgentChart::Cx& ccx) { c.apply_load_result(std::move(outcome), ccx); });
}

// The number of candles to name while none are loaded: the default if the request gives none, 1
// for a request of 0, and the maximum for anything above it.
std::uint64_t requested_candles(const data::ChartRequest& request) {
    return std::clamp<std::uint64_t>(request.candles.value_or(data::agent::kDefaultChartCandles), 1,
                                     data::agent::kMaxChartCandles);
}

}  // namespace

// Chooses the label's format from the distance between labels: year and month from 30 days, month
// and day from one day, otherwise a time of day. The distance uses the raw times; only the text
// uses the limited ones.
std::string chart_axis_time_label(std::int64_t time_ms, std::int64_t spacing_ms, std::optional<std::int64_t> previous) {
    const std::int64_t t = writable(time_ms);
    // The element's step can be longer than its labels really are apart; the distance to the label
    // before wins, so labels within one day keep their hours.
    if (previous && time_ms > *previous) spacing_ms = time_ms - *previous;
    // Example: with a step of one day but the label before only an hour earlier, the spacing
    // becomes 3,600,000 ms, so both date formats are skipped and the hour is written.
    if (spacing_ms >= kMonthMs) return platform::time::format_utc(t, "%Y-%m");
    if (spacing_ms >= kDayMs) return platform::time::format_utc(t, "%m-%d");
    // The first label has nothing before it to give the date, so it carries both. After that,
    // 23:00 followed by 00:00 writes the new day as month and day, and 01:00 writes just the time.
    if (!previous) return platform::time::format_utc(t, "%m-%d %H:%M");
    const bool same_day =
        platform::time::format_utc(t, "%Y-%m-%d") == platform::time::format_utc(writable(*previous), "%Y-%m-%d");
    return platform::time::format_utc(t, same_day ? "%H:%M" : "%m-%d");
}

std::string chart_cursor_time_label(std::int64_t time_ms) {
    return platform::time::format_utc(writable(time_ms), "%b %d %H:%M UTC");
}

std::string agent_chart_price(double price) { return quenril::format_price_label(price); }

// `services` must not be null, as it is read without a check; its URL function and its candle
// source may be unset. A bad request is reported before a missing service, and in both cases no
// load starts and `loading` is cleared here.
pui::Entity<AgentChart> new_agent_chart_view(const data::ChartRequest& request, const std::shared_ptr<AgentServices>& services,
                                             pui::App& app) {
    return app.new_entity<AgentChart>([&](AgentChart::Cx& cx) {
        AgentChart card;
        card.request = data::agent::normalize_chart_request(request);
        if (card.request.error) {
            card.loading = false;
            card.error = card.request.error;
        } else if (platform::text::trim(services->rest_base_url ? services->rest_base_url() : std::string()).empty() ||
                   !services->candles) {
            card.loading = false;
            card.error = std::string(kNoServiceForCharts);
        } else {
            // The task is kept in the card's `load_`. Its lambda owns copies of the request and
            // the candle source, so it does not depend on this function's arguments.
            card.load_ = cx.spawn([request = card.request, source = services->candles](pui::WeakEntity<AgentChart> weak,
                                                                                       pui::AsyncApp acx) mutable {
                return agent_chart_load_task(std::move(weak), std::move(acx), std::move(request), std::move(source));
            });
        }
        return card;
    });
}

// Ends the loading state in every case. A successful load with no candles is treated as an error,
// so the chart is only drawn from a list that has some.
void AgentChart::apply_load_result(tl::expected<std::vector<data::OhlcvCandle>, std::string> outcome, Cx& cx) {
    loading = false;
    if (!outcome) {
        error = std::move(outcome.error());
    } else if (outcome->empty()) {
        error = std::string(kNoCandlesReturned);
    } else {
        chart_state = quenril::CandlestickChartState::make();
        // The size must be read before the list is moved away below. The view starts with all
        // loaded candles visible, at offset 0 and following the newest.
        chart_state.visible_bars = outcome->size();
        chart_state.offset = 0;
        chart_state.follow_live = true;
        candles = std::make_shared<const std::vector<data::OhlcvCandle>>(std::move(*outcome));
        error.reset();
    }
    cx.notify();
}

pui::AnyElement AgentChart::render(pui::Window&, Cx& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    const std::string title =
        request.title ? *request.title : fmt::format("{} · {}", request.symbol, request.timeframe.value_or("1h"));
    // Names the requested count while loading and after a failure, then the number that really
    // arrived, so the subtitle can change once the load is done.
    const std::uint64_t count = candles->empty() ? requested_candles(request) : candles->size();
    const auto range = data::agent::chart_range_label(request);
    const std::string subtitle =
        range ? fmt::format("{} · {} candles", *range, count) : fmt::format("Snapshot · {} candles", count);

    auto header = pui::div()
                      .w_full()
                      .flex()
                      .flex_row()
                      .items_center()
                      .justify_between()
                      .gap(px(8))
                      .p_y(px(7))
                      .p_x(px(10))
                      .border_b(px(1))
                      .border_color(c.border.opacity(0.4f))
                      .child(pui::div()
                                 .id("agent-chart-title")
                                 .min_w(px(0))
                                 .truncate()
                                 .text_xs()
                                 .font_weight(600)
                                 .text_color(c.foreground)
                                 .child(title))
                      .child(pui::div().id("agent-chart-subtitle").text_xs().text_color(c.muted_foreground).child(subtitle));

    auto body = pui::div().id("agent-chart-body").w_full().h(px(220)).relative().overflow_hidden();
    const auto centred = [&](std::string text, pui::Hsla color) {
        return pui::div().size_full().flex().items_center().justify_center().p_x(px(14)).text_xs().text_color(color).child(
            std::move(text));
    };
    // Loading is tested first, then the error; the chart is reached only after a load that brought
    // candles.
    if (loading) {
        body.child(centred("Loading requested data…", c.muted_foreground));
    } else if (error) {
        body.child(centred(*error, c.bearish));
    } else {
        quenril::CandlestickChart<data::OhlcvCandle> element;
        element.candles = candles;
        // The chart is generic over the candle type, so it reads each value through these
        // accessors.
        element.time = [](const data::OhlcvCandle& k) { return k.timestamp; };
        element.open = [](const data::OhlcvCandle& k) { return k.open; };
        element.high = [](const data::OhlcvCandle& k) { return k.high; };
        element.low = [](const data::OhlcvCandle& k) { return k.low; };
        element.close = [](const data::OhlcvCandle& k) { return k.close; };
        element.volume = [](const data::OhlcvCandle& k) { return k.volume; };
        element.timeframe = request.timeframe;
        element.state = chart_state;
        element.candle_style = candle_style_of(request.style);
        element.price_formatter = [](double x) { return agent_chart_price(x); };
        element.time_formatter = [](std::int64_t t, std::int64_t step, std::optional<std::int64_t> previous) {
            return chart_axis_time_label(t, step, previous);
        };
        body.child(std::move(element));
    }

    return pui::into_any_element(pui::div()
                                     .w_full()
                                     .min_w(px(0))
                                     .flex()
                                     .flex_col()
                                     .rounded(px(8))
                                     .border_1()
                                     .border_color(c.border.opacity(0.5f))
                                     .bg(c.muted.opacity(0.12f))
                                     .overflow_hidden()
                                     .child(std::move(header))
                                     .child(std::move(body)));
}

}  // namespace orvane::ui
