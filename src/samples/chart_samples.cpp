/*
 * Builds hourly candles from a seeded random walk and shows them in two kinds of window: the
 * candlestick element with indicators and trade overlays, and the full chart view fed with a bar
 * series. Both paths start at `sample_candles`, so they draw the same prices. The windows take
 * their colours from the global theme, so `init_chart_sample` comes first on the same context; its
 * bar count should match the market shown, as the clock is set from it. `widen_chart_view` then
 * works on an open chart view through simulated input alone.
 */
#include "src/samples/chart_samples.hpp"

#include "quenril/src/chart/chart_view.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "quenril/src/theme/registry.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/data/trade_store.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orvane::samples {

namespace {

// A small linear congruential generator: the same walk on every machine.
struct Walk {
    std::uint64_t seed = 0x5DEECE66DULL;
    // Multiplication and addition wrap modulo 2^64. The top 53 bits are kept, as many as a
    // double's significand holds, so the division by 2^53 is exact and the result lies in [0, 1),
    // never 1. Every call moves the state on, so the order of calls is part of the sample.
    double next() {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(seed >> 11) / static_cast<double>(1ULL << 53);
    }
};

using Points = std::vector<std::pair<std::int64_t, double>>;

// As the chart panel writes them: the day when labels are a day or more apart, else the time.
std::string sample_time_text(std::int64_t ms, bool with_day, bool with_time) {
    // UTC, so the labels do not depend on the time zone of the machine.
    const std::tm t = fmt::gmtime(static_cast<std::time_t>(ms / 1000));
    if (with_day && with_time) return fmt::format("{:%d %b %H:%M}", t);
    return with_day ? fmt::format("{:%d %b}", t) : fmt::format("{:%H:%M}", t);
}

// Keeps a running sum instead of adding up each window again. The first point belongs to candle n
// - 1, so 10 000 candles and n = 20 give 9981 points, and a list shorter than n gives none. n is
// the divisor and must be at least 1.
Points moving_average(const std::vector<SampleCandle>& c, std::size_t n) {
    Points out;
    double sum = 0.0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        sum += c[i].close;
        // With n = 20, candle 0 leaves the sum at i = 20, which then covers candles 1 to 20.
        if (i >= n) sum -= c[i - n].close;
        if (i + 1 >= n) out.emplace_back(c[i].time, sum / static_cast<double>(n));
    }
    return out;
}

// Each value is weighted by k and the previous average by 1 - k; n = 9 gives k = 0.2. The first
// value seeds the average, so the output is as long as the input and has no gap at its start. An
// empty input gives an empty output.
std::vector<double> ema(const std::vector<double>& values, std::size_t n) {
    std::vector<double> out(values.size());
    const double k = 2.0 / (static_cast<double>(n) + 1.0);
    for (std::size_t i = 0; i < values.size(); ++i) out[i] = i == 0 ? values[0] : values[i] * k + out[i - 1] * (1 - k);
    return out;
}

}  // namespace

// Neither the walk nor the formulas depend on `count`, so a short list equals the beginning of a
// longer one. Adding, removing or reordering a draw changes the candles that follow.
std::shared_ptr<const std::vector<SampleCandle>> sample_candles(std::size_t count) {
    auto list = std::make_shared<std::vector<SampleCandle>>();
    list->reserve(count);
    Walk walk;
    double price = 42000.0;
    for (std::size_t i = 0; i < count; ++i) {
        // A slow swing of at most 0.012% a bar, with a period of 2π · 180, about 1131 bars, so the
        // market has long rises and falls beneath the noise.
        const double drift = 0.00012 * std::sin(static_cast<double>(i) / 180.0);
        const double open = price;
        // The random part lies within 0.6% either way. Together with the drift the factor stays
        // close to 1, so the price cannot reach zero or turn negative.
        const double close = open * (1.0 + drift + (walk.next() - 0.5) * 0.012);
        // Measured from the higher of open and close, and the low from the lower, so each candle
        // keeps low <= open, close <= high. A wick is at most 0.4% long.
        const double high = std::max(open, close) * (1.0 + walk.next() * 0.004);
        const double low = std::min(open, close) * (1.0 - walk.next() * 0.004);
        // The product of two draws favours small values, so high volumes are rare. The last term
        // ties volume to the move: a 0.5% body adds 40 · 0.005 · 1000 = 200.
        const double volume = 120.0 + 900.0 * walk.next() * walk.next() + 40.0 * std::abs(close - open) / open * 1000.0;
        list->push_back({sample_start_ms + static_cast<std::int64_t>(i) * sample_step_ms, open, high, low, close, volume});
        price = close;
    }
    return list;
}

// Splits the candles into two lists that run in parallel: entry i of `times` is the time of entry
// i of `bars`, so both must be filled in step.
quenril::ChartSeries sample_chart_series(std::size_t count) {
    const auto candles = sample_candles(count);
    auto bars = std::make_shared<std::vector<quenril::ChartBar>>();
    auto times = std::make_shared<std::vector<std::int64_t>>();
    for (const SampleCandle& c : *candles) {
        bars->push_back({c.open, c.high, c.low, c.close, c.volume});
        times->push_back(c.time);
    }
    return quenril::ChartSeries::make(bars, times, 1);
}

quenril::CandlestickChart<SampleCandle> sample_candlestick_chart(const std::shared_ptr<const std::vector<SampleCandle>>& candles,
                                                                 const quenril::CandlestickChartState& state,
                                                                 std::uint64_t visible) {
    using quenril::IndicatorSeries;
    // Indicators are computed once per list; a render or a benchmark frame only draws them.
    static std::weak_ptr<const std::vector<SampleCandle>> computed_for;
    // The cache holds the series of one list at a time; switching between two lists computes them
    // anew at each switch. Nothing locks these statics, so calls must not overlap on different
    // threads.
    static std::shared_ptr<std::vector<IndicatorSeries>> series;
    // Once the old list is gone, lock() gives null, so a new list that happens to get the same
    // address is not taken for the old one.
    if (computed_for.lock() != candles) {
        computed_for = candles;
        series = std::make_shared<std::vector<IndicatorSeries>>();
        const auto& c = *candles;
        const auto line = [](Points points, platform::ui::Hsla color, std::optional<std::uint64_t> pane) {
            return IndicatorSeries{std::move(points), color, IndicatorSeries::Line, pane};
        };
        // No pane number puts a line on the candles themselves; the MACD series below name pane 1,
        // counted from zero.
        series->push_back(line(moving_average(c, 20), platform::ui::rgb(0xF5A623), std::nullopt));
        Points upper, lower;
        // Candle 19 is the first with a full window of 20 (0 to 19). A lower start would make the
        // unsigned i - 19 wrap.
        for (std::size_t i = 19; i < c.size(); ++i) {
            double mean = 0.0, square = 0.0;
            for (std::size_t k = i - 19; k <= i; ++k) mean += c[k].close / 20.0;
            // A loop of its own, because the deviations need the finished mean. Dividing by 20,
            // not 19, gives the population variance.
            for (std::size_t k = i - 19; k <= i; ++k) square += (c[k].close - mean) * (c[k].close - mean) / 20.0;
            // Two standard deviations either side: a mean of 42000 with a deviation of 150 gives
            // bands at 42300 and 41700.
            upper.emplace_back(c[i].time, mean + 2.0 * std::sqrt(square));
            lower.emplace_back(c[i].time, mean - 2.0 * std::sqrt(square));
        }
        series->push_back(line(std::move(upper), platform::ui::rgb(0x7E57C2).opacity(0.8f), std::nullopt));
        series->push_back(line(std::move(lower), platform::ui::rgb(0x7E57C2).opacity(0.8f), std::nullopt));
        std::vector<double> closes;
        for (const SampleCandle& one : c) closes.push_back(one.close);
        // Both averages start from the first close, so `dif`, its 9-bar average `dea` and the
        // histogram all begin at 0 and move apart as the prices do.
        const auto fast = ema(closes, 12), slow = ema(closes, 26);
        std::vector<double> dif(closes.size());
        for (std::size_t i = 0; i < closes.size(); ++i) dif[i] = fast[i] - slow[i];
        const auto dea = ema(dif, 9);
        Points dif_points, dea_points, histogram;
        for (std::size_t i = 0; i < c.size(); ++i) {
            dif_points.emplace_back(c[i].time, dif[i]);
            dea_points.emplace_back(c[i].time, dea[i]);
            histogram.emplace_back(c[i].time, dif[i] - dea[i]);
        }
        series->push_back(IndicatorSeries{std::move(histogram), {}, IndicatorSeries::Histogram, 1});
        series->push_back(line(std::move(dif_points), platform::ui::rgb(0x2962FF), 1));
        series->push_back(line(std::move(dea_points), platform::ui::rgb(0xFF6D00), 1));
    }

    quenril::CandlestickChart<SampleCandle> chart;
    chart.candles = candles;
    chart.time = [](const SampleCandle& c) { return c.time; };
    chart.open = [](const SampleCandle& c) { return c.open; };
    chart.high = [](const SampleCandle& c) { return c.high; };
    chart.low = [](const SampleCandle& c) { return c.low; };
    chart.close = [](const SampleCandle& c) { return c.close; };
    chart.volume = [](const SampleCandle& c) { return c.volume; };
    chart.state = state;
    // Set on every call, so the returned chart shows the newest bars whatever range the given
    // state held.
    chart.state->visible_bars = visible;
    const std::size_t total = candles->size();
    // Three bars past the last full window, leaving room after the newest candle: 10 000 candles
    // with 300 visible give min(9703, 9998) = 9703. The comparisons before each subtraction keep
    // the unsigned values from wrapping on short lists.
    chart.state->offset = std::max<double>(std::min<double>(static_cast<double>(total > visible ? total - visible : 0) + 3.0,
                                                            static_cast<double>(total > 2 ? total - 2 : 0)),
                                           0.0);
    chart.timeframe = "1h";
    // No price formatter: prices and indicator values in the element's own formats, as the chart
    // panel shows them.
    // A new day shows its date, a label later on the same day its time.
    chart.time_formatter = [](std::int64_t ms, std::int64_t, std::optional<std::int64_t> previous) {
        // Whole days since the epoch, in UTC like the text itself. 23:00 and the following 00:00
        // fall on different days, so the second label shows its date; so does a first label, which
        // has no previous one.
        const bool same_day = previous && *previous / 86'400'000 == ms / 86'400'000;
        return sample_time_text(ms, !same_day, false);
    };
    chart.series = series;
    chart.sub_pane_count = 2;
    chart.body_ratio = 0.7f;
    chart.show_grid = true;

    // Levels placed from the prices in view, so they sit on the chart whatever the walk did.
    double lo = 1e300, hi = -1e300;
    // For 10 000 candles and 300 visible this starts at 9700; a list shorter than the view starts
    // at 0.
    for (std::size_t i = total - std::min<std::size_t>(total, visible); i < total; ++i) {
        lo = std::min(lo, (*candles)[i].low);
        hi = std::max(hi, (*candles)[i].high);
    }
    // Needs at least one candle: back() on an empty list is undefined.
    const double last = candles->back().close;
    quenril::PositionOverlay position;
    position.id = "pos-1";
    position.symbol = "BTCUSDT";
    // With prices from 40000 to 42000 in view, the entry is 40700, the liquidation level 40160,
    // the order 40400 and the first alert 41640. The second alert, at 1.2 times the high, is 50400
    // and lies above the view.
    position.entry_price = lo + (hi - lo) * 0.35;
    position.quantity = 0.25;
    // The divisor is the leverage, repeated in the next line and in `held`; the three must change
    // together. An entry of 40700 gives 40700 · 0.25 / 10 = 1017.5.
    position.margin = position.entry_price * position.quantity / 10.0;
    position.leverage = 10;
    position.is_long = true;
    // Its P&L at the last close, as the book figures it.
    const orvane::data::TradePosition held{.entry_price = position.entry_price,
                                           .quantity = position.quantity,
                                           .margin = position.margin,
                                           .leverage = 10,
                                           .side = orvane::data::OrderSide::BUY};
    // Without a computed result the position shows 0, and the return on margin below is worked out
    // from that same figure.
    position.unrealised_pnl = orvane::data::unrealised_pnl(held, last).value_or(0.0);
    position.return_percent = orvane::data::return_on_margin(position.unrealised_pnl, position.margin);
    position.liquidation_price = lo + (hi - lo) * 0.08;
    chart.positions = {position};
    chart.orders = {{"ord-1", "BTCUSDT", "LIMIT", "OPEN", lo + (hi - lo) * 0.2, 0.5, true, false}};
    chart.alerts = {
        {std::make_shared<const std::string>("Breakout"), "al-1", lo + (hi - lo) * 0.82, platform::ui::rgb(0xE040FB), true},
        {std::make_shared<const std::string>("ATH"), "al-2", hi * 1.2, platform::ui::rgb(0x00BCD4), true}};
    return chart;
}

namespace {

using namespace platform::ui;

struct CandlestickSample {
    // Kept for the life of the view: the indicator cache compares list pointers, so making the
    // list in `render` would compute the indicators again for every frame.
    std::shared_ptr<const std::vector<SampleCandle>> candles = sample_candles(10000);
    quenril::CandlestickChartState state = quenril::CandlestickChartState::make();

    AnyElement render(Window&, Context<CandlestickSample>& cx) {
        // Put back at each render and before the chart is built from the state, so the crosshair
        // stays in place without any pointer input.
        state.cursor = Point<Pixels>{px(820), px(260)};
        return into_any_element(div()
                                    .size_full()
                                    .bg(quenril::Theme::global(cx).colors.background)
                                    .child(sample_candlestick_chart(candles, state, 300)));
    }
};

// Lets the chart fill the window and keeps its entity, which `open_chart_view_sample` reads back
// for its caller.
struct ChartViewSample {
    Entity<quenril::ChartView> chart;
    AnyElement render(Window&, Context<ChartViewSample>&) { return into_any_element(div().size_full().child(chart)); }
};

}  // namespace

void init_chart_sample(TestAppContext& cx, std::size_t bars) {
    quenril::ThemeRegistry::init_default(cx.app());
    // Comes after the registry's own start, since the theme is taken from it.
    quenril::Theme::init_from_registry(nullptr, cx.app());
    // The newest bar has index bars - 1, so `bars` must be at least 1. For 5000 bars the clock
    // stands 4999.5 hours after the first open.
    cx.set_wall_clock_ms(sample_start_ms + static_cast<std::int64_t>(bars - 1) * sample_step_ms + 1'800'000);
}

WindowId open_candlestick_sample(TestAppContext& cx, Size<Pixels> size) {
    return quenril::open_in_root<CandlestickSample>(cx, size, [](Context<CandlestickSample>&) { return CandlestickSample{}; })
        .first;
}

ChartViewWindow open_chart_view_sample(TestAppContext& cx, Size<Pixels> size, std::size_t bars, quenril::PriceScaleMode mode) {
    const auto [window, sample] = quenril::open_in_root<ChartViewSample>(cx, size, [&](Context<ChartViewSample>& c) {
        quenril::ChartViewOptions options;
        options.title = std::make_shared<const std::string>("BTCUSDT · 1h");
        options.scale_mode = mode;
        options.time_formatter = [](std::int64_t ms) { return sample_time_text(ms, true, true); };
        // Read once, while the view is made, so the theme must be in place by then.
        const auto style = quenril::ChartStyle::from_theme(quenril::Theme::global(c).colors);
        return ChartViewSample{c.new_entity<quenril::ChartView>(
            [&](quenril::ChartView::Cx& vc) { return quenril::ChartView::make(sample_chart_series(bars), options, style, vc); })};
    });
    return {window, sample.read(cx.app()).chart};
}

void widen_chart_view(TestAppContext& cx, WindowId window, double visible) {
    // The press stays under the pointer's bar; a drag right by ln(k) / 0.008 px shows k times
    // as many bars.
    const auto canvas = cx.bounds_of(window, "chart_v2_canvas");
    const float y = canvas.bottom().value - 9.0f;
    const float x = canvas.origin.x.value + 40.0f;
    // The factor is taken against 100 bars, so the view must still show that many when this is
    // called. For 150 bars the drag is ln(1.5) / 0.008, about 50.7 px; 100 or fewer give no
    // movement.
    const auto dx = static_cast<float>(std::log(std::max(visible, 100.0) / 100.0) / 0.008);
    cx.simulate_mouse_move(window, {px(x), px(y)});
    cx.simulate_mouse_down(window, {px(x), px(y)});
    // The held button is passed along so that the move counts as a drag.
    cx.simulate_mouse_move(window, {px(x + dx), px(y)}, MouseButton::Left);
    cx.simulate_mouse_up(window, {px(x + dx), px(y)});
    // Comes last, because the drag keeps the pressed bar in place and so can move the newest one
    // away from the live edge.
    cx.simulate_keystrokes(window, "l");
}

}  // namespace orvane::samples
