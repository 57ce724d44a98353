/*
 * Paints candlestick charts into test windows and checks what comes out: the quads, paths and
 * texts of the recorded scene, and the geometry the paint writes into the cells of the chart's
 * state. A test builds candles and options, a window's ChartHost builds the chart from them, and
 * the scene is read back through helpers such as all_of() and texts(). The options are copied on
 * the way, but the cells in their state are shared, so a test reads them from its own copy after
 * drawing. A cursor has to be set before draw().
 */
#include "quenril/src/chart/candlestick_chart.hpp"
#include "quenril/src/chart/candlestick_labels.hpp"

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/theme/registry.hpp"
#include "quenril/src/theme/theme.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quenril {
namespace {

using platform::ui::GlyphRun;
using platform::ui::PathPrimitive;
using platform::ui::Pixels;
using platform::ui::Quad;

struct Candle {
    std::int64_t time = 0;
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
};

using Candles = std::shared_ptr<const std::vector<Candle>>;

// 20 one-minute bars rising from 100 to about 110; the last closes at 109.5.
Candles rising_candles(std::size_t count = 20) {
    auto list = std::make_shared<std::vector<Candle>>();
    for (std::size_t i = 0; i < count; ++i) {
        // The ramp starts again after 20 bars. Bar 0 has its low at 99.5; bar 19 opens at 109.5,
        // tops at 110.5 and closes at 109.9. Tests that look for 99.5 and 110.5 lean on these
        // extremes.
        const double base = 100.0 + 0.5 * static_cast<double>(i % 20);
        // Bar i starts i whole minutes after 1'700'000'040'000. The time formatters further down
        // turn a time back into its bar with the same base, so the two have to change together.
        list->push_back({1'700'000'040'000 + static_cast<std::int64_t>(i) * 60000, base, base + 1.0, base - 0.5, base + 0.4,
                         10.0 + static_cast<double>(i)});
    }
    return list;
}

// The chart fills a child of the window at `inset`, so clipping can be seen.
struct ChartHost {
    Candles candles;
    CandlestickChartOptions options;
    float inset = 0.0f;
    platform::ui::AnyElement render(platform::ui::Window&, platform::ui::Context<ChartHost>&) {
        CandlestickChart<Candle> chart;
        // Assigns just the base part of the chart, by copy, so the host can be rendered again with
        // the same options. The state's cells are shared by that copy, which is how a test sees
        // what the paint writes.
        static_cast<CandlestickChartOptions&>(chart) = options;
        chart.candles = candles;
        chart.time = [](const Candle& c) { return c.time; };
        chart.open = [](const Candle& c) { return c.open; };
        chart.high = [](const Candle& c) { return c.high; };
        chart.low = [](const Candle& c) { return c.low; };
        chart.close = [](const Candle& c) { return c.close; };
        chart.volume = [](const Candle& c) { return c.volume; };
        // The outer padding moves the chart in on each side: an inset of 150 in a 600 px window
        // leaves it 300 px wide.
        return platform::ui::into_any_element(platform::ui::div()
                                                  .size_full()
                                                  .p(platform::ui::px(inset))
                                                  .child(platform::ui::div().size_full().child(std::move(chart))));
    }
};

// Copies the primitives of one type in painting order. Tests lean on that order to tell which
// body, tag or label is which, and the copies do not depend on the scene once made.
template <class P>
std::vector<P> all_of(const platform::ui::Scene& scene) {
    std::vector<P> out;
    for (const auto& p : scene.primitives()) {
        if (const auto* found = std::get_if<P>(&p)) out.push_back(*found);
    }
    return out;
}

// Level lines differ by dash: 6-4 for the last price and the crosshair, 6-3 for a position's entry
// and 4-4 for an order. The size is checked first, so that a pattern with fewer than two entries
// is not indexed.
bool has_dash(const PathPrimitive& p, float dash, float gap) {
    return p.dash_pattern.size() == 2 && p.dash_pattern[0] == Pixels{dash} && p.dash_pattern[1] == Pixels{gap};
}

std::vector<std::string> texts(const platform::ui::Scene& scene) {
    std::vector<std::string> out;
    for (const auto& run : all_of<GlyphRun>(scene)) out.push_back(run.text);
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

class CandlestickChartTest : public ::testing::Test {
protected:
    CandlestickChartTest() {
        ThemeRegistry::init_default(cx.app());
        Theme::init_from_registry(nullptr, cx.app());
        // This is 1'700'001'215'000, and bar 19 of rising_candles() starts at 1'700'001'180'000:
        // the newest candle is 35 s old and its minute has 25 s to run.
        cx.set_wall_clock_ms(1'700'000'000'000 + 20 * 60000 + 15000);
    }
    // Opens another window on each call and returns the scene painted there. Two draws with the
    // same options write the same state cells, so what the first published has to be read or
    // copied before the second.
    const platform::ui::Scene& draw(Candles candles, CandlestickChartOptions options, float inset = 0.0f,
                                    float width = 600.0f, float height = 400.0f) {
        auto [window, view] = cx.open_window<ChartHost>(
            {platform::ui::px(width), platform::ui::px(height)},
            [&](platform::ui::Context<ChartHost>&) { return ChartHost{std::move(candles), std::move(options), inset}; });
        return cx.scene(window);
    }
    // Fills the plain fields the paint reads: how many bar slots span the plot, and the index of
    // the bar at its left edge, which may be fractional or negative. Options without a state, as
    // in the doji test, have no cells to read back.
    static CandlestickChartOptions with_state(std::uint64_t visible, double offset) {
        CandlestickChartOptions options;
        options.state = CandlestickChartState::make();
        options.state->visible_bars = visible;
        options.state->offset = offset;
        return options;
    }
    // The main pane's y of a price, from the geometry the paint published.
    static float y_of(const CandlestickChartState& state, double price) {
        // The first star opens the shared cell, the second the optional inside it, which stays
        // empty until a chart with usable data has been painted. Calling this before such a draw
        // is undefined behaviour.
        const auto [lo, hi] = **state.price_span;
        const float m = state.plot_size->value().second;
        // The span's lowest price sits on the pane's bottom edge and the highest 10 px below its
        // top. With a pane 310 px high and a span of 90 to 130, a price of 100 is a quarter of the
        // way up: 310 - 300 * 0.25 = 235.
        return static_cast<float>(m + (10.0 - m) * (price - lo) / (hi - lo));
    }
    const platform::ui::Hsla& up() { return Theme::global(cx.app()).colors.bullish; }
    const platform::ui::Hsla& down() { return Theme::global(cx.app()).colors.bearish; }
    platform::ui::TestAppContext cx;
};

// The published time slots put every candle's time on its wick, whatever the times between:
// uneven months, and minutes with a hole of an hour in them, also scrolled between two bars. A
// list painted in place of another of the same length is read again.
TEST_F(CandlestickChartTest, TheTimeSlotsPlaceTimesOnTheirCandles) {
    // Lengths of eighteen months in a row, beginning with the January of a leap year, so the steps
    // run from 28 to 31 days. Slots placed by even time steps would miss the wicks.
    const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 31, 28, 31, 30, 31, 30};
    const auto list_of = [](auto&& step_after, std::size_t count) {
        auto list = std::make_shared<std::vector<Candle>>();
        std::int64_t t = 1'704'067'200'000;
        for (std::size_t i = 0; i < count; ++i) {
            const double base = 100.0 + static_cast<double>(i % 5);
            list->push_back({t, base, base + 1.0, base - 1.0, base + 0.5, 10.0});
            t += step_after(i);
        }
        return list;
    };
    const auto months = list_of([&](std::size_t i) { return month_days[i] * 86'400'000LL; }, std::size(month_days));
    // The step after bar 6 is an hour instead of a minute, so bars 6 and 7 stand side by side on
    // screen with 60 minutes between their times. The list has as many candles as the months list,
    // which the last check needs.
    const auto holed = list_of([](std::size_t i) { return i == 6 ? 3'600'000LL : 60'000LL; }, std::size(month_days));
    struct Case {
        const char* what;
        Candles list;
        const char* timeframe;
    };
    for (const Case& c : {Case{"months", months, "1M"}, Case{"a hole", holed, "1m"}}) {
        // At 3.4 the plot starts inside bar 3, which still counts as shown; at -2 two empty slots
        // come before bar 0.
        for (const double offset : {0.0, 3.4, -2.0}) {
            SCOPED_TRACE(fmt::format("{} at {}", c.what, offset));
            auto options = with_state(20, offset);
            options.timeframe = c.timeframe;
            const auto& scene = draw(c.list, options);
            std::vector<float> wicks;
            for (const auto& path : all_of<PathPrimitive>(scene)) {
                if (!(path.color == up() || path.color == down())) continue;
                // Commands are read two at a time as the ends of a segment. Equal x at both ends
                // means a vertical stroke, a wick, and one path may hold many of them.
                for (std::size_t i = 0; i + 1 < path.commands.size(); i += 2)
                    if (const auto x = path.commands[i].points[0].x; x == path.commands[i + 1].points[0].x)
                        wicks.push_back(x.value);
            }
            // Sorted by x, wick i belongs to candle first + i. The count is checked before the
            // pairing: 18 candles at offset 3.4 leave 18 - 3 = 15 wicks, and at -2 there are 18.
            std::sort(wicks.begin(), wicks.end());
            const std::size_t first = offset > 0 ? static_cast<std::size_t>(offset) : 0;
            ASSERT_EQ(wicks.size(), c.list->size() - first);
            const auto& slots = **options.state->time_slots;
            for (std::size_t i = 0; i < wicks.size(); ++i)
                EXPECT_NEAR(*slots.x_of((*c.list)[first + i].time), wicks[i], 0.01f) << i;
        }
    }
    // Both lists hold 18 candles and are drawn with the same state, so a cache that looked at the
    // length alone would keep the months' times. After the second draw the cell has to hold the
    // second list's times.
    auto options = with_state(20, 0);
    draw(months, options);
    draw(holed, options);
    std::vector<std::int64_t> times;
    for (const Candle& candle : *holed) times.push_back(candle.time);
    EXPECT_EQ(*(*options.state->time_slots)->times, times);
}

TEST_F(CandlestickChartTest, FlatOrMissingDataPaintsNothingAndWritesNoCell) {
    // With high equal to low in each candle the price span is zero, and mapping a price to a
    // height would divide by it. Nothing is painted then, and the geometry cells stay empty, so a
    // reader can tell that there is no plot.
    auto flat = std::make_shared<std::vector<Candle>>(5, Candle{60000, 100, 100, 100, 100, 1});
    const auto options = with_state(100, 0);
    EXPECT_EQ(draw(flat, options).size(), 0u);
    EXPECT_FALSE(options.state->plot_size->has_value());
    EXPECT_FALSE(options.state->frame_bounds->has_value());
    EXPECT_EQ(draw(std::make_shared<std::vector<Candle>>(), options).size(), 0u);
}

TEST_F(CandlestickChartTest, CandlesAreColouredByDirectionAndADojiIsAOnePixelUpBody) {
    auto list = std::make_shared<std::vector<Candle>>(*rising_candles(4));
    (*list)[1] = {(*list)[1].time, 102, 103, 99, 100, 5};    // falling
    (*list)[2] = {(*list)[2].time, 101, 102, 100, 101, 5};   // close equals open
    CandlestickChartOptions options;
    options.show_volume = false;
    // The last price's tag is painted in a candle colour too; with it off, a quad in the full up
    // or down colour is a candle's body.
    options.show_last_price = false;
    const auto& scene = draw(list, options);
    std::vector<Quad> bodies;
    for (const Quad& q : all_of<Quad>(scene)) {
        if (q.background == up() || q.background == down()) bodies.push_back(q);
    }
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_EQ(bodies[1].background, down());
    EXPECT_EQ(bodies[2].background, up());
    // A body from 101 to 101 would have no height and vanish, so it is drawn 1 px high.
    EXPECT_EQ(bodies[2].bounds.size.height, Pixels{1});
    // Without a state 100 slots span the plot: the bars sit at (i + 0.5) of a spacing.
    const float spacing = (bodies[1].bounds.center().x - bodies[0].bounds.center().x).value;
    // A plot of 546 px over 100 slots gives 5.46 px a bar, with bar 0 centred at 2.73.
    EXPECT_NEAR(bodies[0].bounds.center().x.value, spacing * 0.5f, 1e-3);
    EXPECT_NEAR(spacing * 100.0f, 600.0f - 54.0f, 1e-2);  // the plot: the window less a 54 px price axis
}

TEST_F(CandlestickChartTest, MainPaneSeriesSitOnTheirCandles) {
    const auto candles = rising_candles();
    auto options = with_state(20, 0);
    options.manual_price_range = std::pair{90.0, 130.0};
    IndicatorSeries closes;
    closes.color = platform::ui::rgb(0x3366ff);
    for (const Candle& c : *candles) closes.points.push_back({c.time, c.close});
    options.series = std::make_shared<std::vector<IndicatorSeries>>(std::vector{closes});
    const auto& scene = draw(candles, options);
    const auto paths = all_of<PathPrimitive>(scene);
    const auto line = std::find_if(paths.begin(), paths.end(), [&](const PathPrimitive& p) { return p.color == closes.color; });
    ASSERT_NE(line, paths.end());
    // One command for each candle means that no point was dropped or merged. The loop below needs
    // this, since it takes command i as the point of candle i.
    ASSERT_EQ(line->commands.size(), candles->size());
    for (std::size_t i : {std::size_t{0}, std::size_t{7}, std::size_t{19}}) {
        EXPECT_NEAR(line->commands[i].points[0].y.value, y_of(*options.state, (*candles)[i].close), 1e-3) << i;
    }
}

TEST_F(CandlestickChartTest, VolumeNeedsASubPane) {
    const auto candles = rising_candles();
    struct Case {
        std::uint64_t sub_panes;
        std::size_t bars;
        bool separator;
    };
    // With one sub-pane the volume goes there, giving 20 bars for 20 candles and a separator under
    // key 0; with none there is no band and the key stays absent.
    for (const Case c : {Case{0, 0, false}, Case{1, 20, true}}) {
        auto options = with_state(20, 0);
        options.sub_pane_count = c.sub_panes;
        const auto& scene = draw(candles, options);
        std::size_t bars = 0;
        for (const Quad& q : all_of<Quad>(scene)) {
            // Volume bars take the candle colours at half opacity, which keeps them apart from the
            // bodies painted at full.
            if (q.background == up().opacity(0.5f) || q.background == down().opacity(0.5f)) ++bars;
        }
        EXPECT_EQ(bars, c.bars) << c.sub_panes;
        EXPECT_EQ(options.state->separator_ys->contains(0), c.separator) << c.sub_panes;
        // The crosshair over the volume band reads a volume only when the band is drawn.
    }
}

TEST_F(CandlestickChartTest, EverythingIsClippedToTheElementAndEveryCoordinateIsFinite) {
    // The bad values sit on bars 5, 6 and 7, inside the twelve slots that start at 3.5, so the
    // paint meets them on screen instead of passing them over with the bars scrolled out.
    auto list = std::make_shared<std::vector<Candle>>(*rising_candles());
    (*list)[5].high = std::nan("");
    (*list)[6].close = std::numeric_limits<double>::quiet_NaN();
    (*list)[7].volume = std::numeric_limits<double>::infinity();
    auto options = with_state(12, 3.5);
    options.sub_pane_count = 1;
    // 1e308 minus -1e308 is beyond the range of a double and becomes infinity, so the span of this
    // series cannot be used as it stands, even though two of its three values are finite.
    options.series = std::make_shared<std::vector<IndicatorSeries>>(
        std::vector<IndicatorSeries>{{{{(*list)[4].time, std::nan("")}, {(*list)[5].time, 1e308}, {(*list)[6].time, -1e308}},
                                      platform::ui::rgb(0xff00ff),
                                      IndicatorSeries::Line,
                                      0}});
    PositionOverlay nan_position;
    nan_position.entry_price = std::nan("");
    nan_position.liquidation_price = std::numeric_limits<double>::infinity();
    nan_position.leverage = 5;
    options.positions = {nan_position};
    options.alerts = {{std::make_shared<std::string>("x"), "a", std::numeric_limits<double>::infinity(), {}, true}};
    options.state->cursor = platform::ui::Point<Pixels>{Pixels{200}, Pixels{150}};
    // An inset of 30 px keeps the chart's edges apart from the window's; at 0 a mask as wide as
    // the window would pass unnoticed.
    const auto& scene = draw(list, options, 30.0f);
    ASSERT_GT(scene.size(), 0u);
    const platform::ui::Bounds<Pixels> bounds = **options.state->frame_bounds;
    EXPECT_EQ(bounds.origin.x, Pixels{30});
    const auto finite = [](platform::ui::Point<Pixels> p) { return std::isfinite(p.x.value) && std::isfinite(p.y.value); };
    for (const auto& primitive : scene.primitives()) {
        // The mask is checked on each primitive whatever its type, the coordinates by type: quads,
        // paths and texts keep their positions in different members, so each kind has a branch of
        // its own.
        std::visit(
            [&](const auto& p) {
                const auto& mask = p.content_mask.bounds;
                EXPECT_GE(mask.origin.x, bounds.origin.x);
                EXPECT_LE(mask.right(), bounds.right());
                EXPECT_LE(mask.bottom(), bounds.bottom());
                using T = std::decay_t<decltype(p)>;
                if constexpr (std::is_same_v<T, Quad>) {
                    EXPECT_TRUE(finite(p.bounds.origin) && std::isfinite(p.bounds.size.height.value));
                } else if constexpr (std::is_same_v<T, PathPrimitive>) {
                    for (const auto& command : p.commands) {
                        // A Close goes back to the start of the figure and has no point of its own
                        // to check.
                        if (command.verb != PathPrimitive::Verb::Close) {
                            EXPECT_TRUE(finite(command.points[0]));
                        }
                    }
                } else if constexpr (std::is_same_v<T, GlyphRun>) {
                    EXPECT_TRUE(finite(p.baseline_origin)) << p.text;
                }
            },
            primitive);
    }
}

TEST_F(CandlestickChartTest, LastPriceLineOnlyWhileTheLastCloseIsInRange) {
    // 40 bars: the first 20 around 100..110, the newest near 300.
    auto list = std::make_shared<std::vector<Candle>>(*rising_candles(40));
    // Shifting the newest 20 bars by 200 puts the last close at 309.9. The twelve bars from offset
    // 0 lie between 99.5 and 106.5, so that level is out of range there; from offset 28 the plot
    // ends with bar 39 and shows it.
    for (std::size_t i = 20; i < 40; ++i) {
        auto& c = (*list)[i];
        c.open += 200, c.high += 200, c.low += 200, c.close += 200;
    }
    struct Case {
        const char* name;
        double offset;
        bool line;
    };
    for (const Case c : {Case{"scrolled back", 0.0, false}, Case{"at the live edge", 28.0, true}}) {
        auto options = with_state(12, c.offset);
        const auto& scene = draw(list, options);
        const auto paths = all_of<PathPrimitive>(scene);
        // The crosshair has the same 6-4 dash, so the stroke width is part of the test, and no
        // cursor is set here.
        const bool line = std::any_of(paths.begin(), paths.end(), [](const PathPrimitive& p) {
            return has_dash(p, 6, 4) && p.stroke_width == std::optional(Pixels{1.5f});
        });
        EXPECT_EQ(line, c.line) << c.name;
        EXPECT_EQ(contains(texts(scene), format_price_label(list->back().close)), c.line) << c.name;
    }
}

TEST(CandlestickOverlayTexts, LabelsOfPositionsAndOrders) {
    struct Case {
        const char* name;
        PositionOverlay position;
        std::string expected;
    };
    // The P&L figures come from the book (its own tests cover the arithmetic); the label writes them.
    PositionOverlay paper_long;
    paper_long.entry_price = 100, paper_long.quantity = 0.5, paper_long.margin = 5, paper_long.unrealised_pnl = 5;
    paper_long.return_percent = 100, paper_long.leverage = 10;
    PositionOverlay live_short = paper_long;
    live_short.is_long = false, live_short.is_live = true, live_short.quantity = 1, live_short.margin = 300;
    live_short.unrealised_pnl = -12.3, live_short.return_percent = -4.1;
    PositionOverlay small = paper_long;
    // Quantities take more decimals as they shrink: 1 is written 1.00, 0.5 as 0.5000 and 0.0000152
    // as 0.000015. With four decimals the last would read as 0.0000.
    small.quantity = 0.0000152, small.margin = 1, small.leverage = 1, small.unrealised_pnl = 0, small.return_percent = 0;
    PositionOverlay flat = paper_long;
    // -0.001 rounds to zero at two decimals, and the label then writes the plus it gives an exact
    // zero instead of $-0.00. The return of -0.01 % goes the same way at one decimal.
    flat.unrealised_pnl = -0.001, flat.return_percent = -0.01, flat.quantity = 0.99, flat.margin = 0;
    const Case cases[] = {
        {"a paper long in profit", paper_long, "PAPER LONG 10x 0.5000 @ 100.0000 | +$5.00 (+100.0%)"},
        {"a loss carries its own minus", live_short, "LIVE SHORT 10x 1.00 @ 100.0000 | $-12.30 (-4.1%)"},
        {"a $1 position keeps its figures", small, "PAPER LONG 1x 0.000015 @ 100.0000 | +$0.00 (+0.0%)"},
        {"a loss under a cent reads as no P&L", flat, "PAPER LONG 10x 0.9900 @ 100.0000 | +$0.00 (+0.0%)"},
    };
    for (const auto& c : cases) EXPECT_EQ(position_label_text(c.position, nullptr), c.expected) << c.name;
    // The last two flags are the side and the account: false gives SELL and true gives LIVE, where
    // the orders further down with true, false read PAPER and BUY.
    OrderOverlay order{"o1", "BTCUSDT", "LIMIT", "OPEN", 99.5, 2.0, false, true};
    EXPECT_EQ(order_label_text(order, nullptr), "LIVE LIMIT SELL 2.00 @ 99.5000");
    order.quantity = 0.0015632;
    EXPECT_EQ(order_label_text(order, nullptr), "LIVE LIMIT SELL 0.001563 @ 99.5000") << "not 0.0016";
}

TEST_F(CandlestickChartTest, PositionAndOrderAtOnePriceShareTheLevelButNotTheTag) {
    auto options = with_state(20, 0);
    PositionOverlay position;
    position.id = "p1", position.entry_price = 104, position.quantity = 1, position.margin = 10;
    position.unrealised_pnl = 1, position.return_percent = 10, position.leverage = 1, position.liquidation_price = 90.0;
    options.positions = {position};
    options.orders = {{"o1", "BTCUSDT", "LIMIT", "OPEN", 104, 1, true, false}};
    const auto& scene = draw(rising_candles(), options);

    const float y = y_of(*options.state, 104);
    const float plot_width = options.state->plot_size->value().first;
    std::size_t axis_tags = 0;
    // A tag on the price axis starts exactly at the plot's right edge, and a tag for 104 is
    // centred on that price's height. The position and the order both ask for that place, and one
    // of them gets it.
    for (const Quad& q : all_of<Quad>(scene)) {
        if (q.bounds.origin.x == Pixels{plot_width} && std::abs(q.bounds.center().y.value - y) < 0.01f) ++axis_tags;
    }
    EXPECT_EQ(axis_tags, 1u);
    EXPECT_TRUE(contains(texts(scene), "PAPER LIMIT BUY 1.00 @ 104.0000"));
    EXPECT_TRUE(contains(texts(scene), "PAPER LONG 1x 1.00 @ 104.0000 | +$1.00 (+10.0%)"));
    const auto paths = all_of<PathPrimitive>(scene);
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [](const PathPrimitive& p) { return has_dash(p, 6, 3); }), 1);
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [](const PathPrimitive& p) { return has_dash(p, 4, 4); }), 1)
        << "the order's level only: leverage 1 draws no liquidation line";

    // A reference to the shared vector, in painting order: the position's close button, then the
    // order's cancel button. hit_at() relies on this order when regions overlap, taking the one
    // painted last as the one on top.
    const auto& hits = *options.state->hit_regions;
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].kind, HitRegion::ClosePosition);
    EXPECT_EQ(hits[0].id, "p1");
    EXPECT_EQ(hits[0].rect.size.width, Pixels{16});
    EXPECT_EQ(hits[1].kind, HitRegion::CancelOrder);
    EXPECT_EQ(hits[1].id, "o1");

    // The second draw uses the same cells, so the two buttons from the first are still in
    // hit_regions when it starts. They have to be cleared even though no level is painted, or a
    // press could reach a button that is no longer shown.
    options.show_main = false;
    const auto& hidden = draw(rising_candles(), options);
    EXPECT_TRUE(options.state->hit_regions->empty());
    EXPECT_FALSE(contains(texts(hidden), "PAPER LIMIT BUY 1.00 @ 104.0000"));
}

// A chart narrowed by a side panel or a dashboard cell: the position's and the order's labels,
// texts and buttons stay inside the plot, and so do the edge tags of those beyond the visible
// range, each giving up parts whole to keep its figure; a wide chart shows them whole.
TEST_F(CandlestickChartTest, LevelLabelsFitAPlotNarrowerThanThem) {
    // The three charts are 600, 300 and 180 px wide, price axis included. The first has room for
    // the whole texts, the other two do not.
    for (const auto& [inset, width] : {std::pair{0.0f, 600.0f}, {150.0f, 600.0f}, {150.0f, 480.0f}}) {
        SCOPED_TRACE(testing::Message() << inset << " in " << width);
        auto options = with_state(20, 0);
        PositionOverlay position;
        position.id = "p1", position.entry_price = 106, position.quantity = 0.0031, position.margin = 100;
        position.unrealised_pnl = 0.12, position.return_percent = 0.1, position.leverage = 2;
        PositionOverlay above = position;
        above.id = "p2", above.entry_price = 900;
        options.positions = {position, above};
        options.orders = {{"o1", "BTCUSDT", "LIMIT", "OPEN", 102, 0.0015, true, false},
                          {"o2", "BTCUSDT", "LIMIT", "OPEN", 1, 0.0015, true, false}};
        // As tall as a dashboard cell, so that each label and tag has a row of its own.
        const auto& scene = draw(rising_candles(), options, inset, width, 500.0f);
        ASSERT_TRUE(options.state->plot_size->has_value()) << "painted";
        const float left = inset, right = inset + options.state->plot_size->value().first;
        // The position's label asks for 6.5 px a byte + 40 = 358.5 px.
        ASSERT_LT(right - left, inset > 0 ? 358.5f : 1000.0f) << "the plot is narrower than the label";

        std::vector<std::string> labels;
        for (const GlyphRun& run : all_of<GlyphRun>(scene)) {
            // The filter picks the level texts by how they start. The "+$" is there because a
            // position's label or tag may be down to its profit alone, with account and side gone.
            if (!run.text.starts_with("PAPER") && !run.text.starts_with("▲ ") && !run.text.starts_with("▼ ") &&
                !run.text.starts_with("+$"))
                continue;
            labels.push_back(run.text);
            // baseline_origin gives just the left end of a text; the right end is found by shaping
            // the text again with the run's own font and size.
            const platform::ui::TextRun style{run.text.size(), run.font, run.color};
            const float width = cx.app().text_system().shape_line(run.text, run.font_size, std::span(&style, 1)).width.value;
            EXPECT_GE(run.baseline_origin.x.value, left) << run.text;
            EXPECT_LE(run.baseline_origin.x.value + width, right) << run.text << " runs past the plot";
        }
        ASSERT_EQ(labels.size(), 4u) << testing::PrintToString(labels);
        const bool cut = inset > 0;
        const std::string whole = "PAPER LONG 2x 0.003100 @ 106.0000 | +$0.12 (+0.1%)";
        const std::string edge_tag = "▲ PAPER LONG @ 900.0000 (+$0.12 (+0.1%))";
        if (cut) {
            EXPECT_FALSE(contains(labels, whole));
            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const std::string& l) { return l.ends_with("+$0.12 (+0.1%)"); }))
                << "the position's label keeps its P&L whole: " << testing::PrintToString(labels);
        } else {
            EXPECT_TRUE(contains(labels, whole));
            EXPECT_TRUE(contains(labels, edge_tag));
            EXPECT_TRUE(contains(labels, "PAPER LIMIT BUY 0.001500 @ 102.0000"));
            EXPECT_TRUE(contains(labels, "▼ PAPER LIMIT BUY @ 1.0000"));
        }
        for (const auto& hit : *options.state->hit_regions) {
            EXPECT_GE(hit.rect.origin.x.value, left);
            EXPECT_LE(hit.rect.origin.x.value + hit.rect.size.width.value, right) << hit.id << "'s button inside the plot";
        }
        // Two buttons for four levels: the edge tags of the levels out of range, p2 and o2, have
        // none.
        EXPECT_EQ(options.state->hit_regions->size(), 2u);
    }
}

// As the plot narrows, a level's label and an edge tag give up their parts whole, those that
// matter less first, and keep their figure (a position's P&L with its sign, an order's price);
// with no room for it they show no text. Nothing is ever cut with "…".
TEST_F(CandlestickChartTest, LevelLabelsAndEdgeTagsGiveUpTheirPartsWholeAndKeepTheirFigure) {
    PositionOverlay position;
    position.id = "p1", position.entry_price = 106, position.quantity = 0.0031, position.margin = 100;
    position.unrealised_pnl = 0.12, position.return_percent = 0.1, position.leverage = 2;
    PositionOverlay above = position;
    above.entry_price = 900;
    const OrderOverlay order{"o1", "BTCUSDT", "LIMIT", "OPEN", 102, 0.0015, true, false};
    OrderOverlay below = order;
    below.price = 1;
    struct Case {
        const char* name;
        std::vector<PositionOverlay> positions;
        std::vector<OrderOverlay> orders;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"position label",
         {position},
         {},
         {
             "PAPER LONG 2x 0.003100 @ 106.0000 | +$0.12 (+0.1%)",
             "PAPER LONG 2x 0.003100 | +$0.12 (+0.1%)",
             "PAPER LONG 2x | +$0.12 (+0.1%)",
             "PAPER LONG | +$0.12 (+0.1%)",
             "PAPER | +$0.12 (+0.1%)",  // the side's colour stays in the label's strip
             "+$0.12 (+0.1%)",
             "+$0.12",
         }},
        {"order label",
         {},
         {order},
         {"PAPER LIMIT BUY 0.001500 @ 102.0000", "PAPER BUY 0.001500 @ 102.0000", "PAPER BUY @ 102.0000", "PAPER @ 102.0000",
          "102.0000"}},
        {"position edge tag",
         {above},
         {},
         {"▲ PAPER LONG @ 900.0000 (+$0.12 (+0.1%))", "▲ PAPER @ 900.0000 (+$0.12 (+0.1%))", "▲ PAPER (+$0.12 (+0.1%))",
          "▲ (+$0.12 (+0.1%))", "▲ (+$0.12)", "+$0.12"}},
        {"order edge tag",
         {},
         {below},
         {"▼ PAPER LIMIT BUY @ 1.0000", "▼ PAPER BUY @ 1.0000", "▼ PAPER @ 1.0000", "▼ 1.0000", "1.0000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> seen;  // the step shown at each width, widest first
        // From 480 down to 64 px in steps of 4 makes 105 widths. The step has to be fine enough
        // that each shortened text shows at one of them at least, or the last loop reports it
        // missing; reworded texts may need a smaller step.
        for (float width = 480.0f; width >= 64.0f; width -= 4.0f) {
            auto options = with_state(20, 0);
            options.positions = c.positions, options.orders = c.orders;
            const auto& scene = draw(rising_candles(), options, 0.0f, width, 300.0f);
            const float plot_right = options.state->plot_size->value().first;
            std::vector<std::string> shown;  // inside the plot: the axis tags show the price too
            for (const GlyphRun& run : all_of<GlyphRun>(scene)) {
                EXPECT_FALSE(run.text.ends_with("\xE2\x80\xA6")) << width << " px cuts " << run.text;
                if (run.baseline_origin.x.value < plot_right &&
                    std::find(c.steps.begin(), c.steps.end(), run.text) != c.steps.end())
                    shown.push_back(run.text);
            }
            ASSERT_LE(shown.size(), 1u) << width;
            // This becomes the index of the text in c.steps, with steps.size() standing for no
            // text. A higher index means less is shown, so the list has to rise or stay level as
            // the width falls.
            const auto step = shown.empty() ? c.steps.end() : std::find(c.steps.begin(), c.steps.end(), shown.front());
            seen.push_back(static_cast<std::size_t>(step - c.steps.begin()));
        }
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "a narrower plot never shows more";
        // The bound is inclusive: k == steps.size() asks that at some width no text is shown.
        // Together with the sorted order this pins the whole sequence, with no step skipped.
        for (std::size_t k = 0; k <= c.steps.size(); ++k)
            EXPECT_NE(std::find(seen.begin(), seen.end(), k), seen.end())
                << (k < c.steps.size() ? c.steps[k] : "no text") << " at some width";
    }
}

// The candles beside the high's and the low's bars run under their price labels (here the
// labels flip towards the candles, the pane's edges being too near): each label stands on a
// ground of the chart's background painted after them.
TEST_F(CandlestickChartTest, TheExtremesLabelsStandOnAGroundOverTheCandles) {
    auto options = with_state(20, 0);
    const auto& scene = draw(rising_candles(), options, 0.0f, 600.0f, 300.0f);
    const float plot_right = options.state->plot_size->value().first;
    const auto& primitives = scene.primitives();
    const auto& background = Theme::global(cx.app()).colors.background;
    std::size_t labels = 0;
    // The ground is looked up as the primitive just before the text, hence the start at 1. 110.5
    // is bar 19's high and 99.5 bar 0's low; the same text right of plot_right would stand on the
    // axis and is passed over.
    for (std::size_t i = 1; i < primitives.size(); ++i) {
        const auto* run = std::get_if<GlyphRun>(&primitives[i]);
        if (!run || (run->text != "110.5000" && run->text != "99.5000") || !(run->baseline_origin.x.value < plot_right)) continue;
        SCOPED_TRACE(run->text);
        ++labels;
        const auto* ground = std::get_if<Quad>(&primitives[i - 1]);
        ASSERT_NE(ground, nullptr) << "painted just before its text";
        EXPECT_EQ(ground->background, background.opacity(0.85f));
        const auto& box = ground->bounds;
        EXPECT_LE(box.origin.x, run->baseline_origin.x);
        EXPECT_LE(box.origin.y.value, run->baseline_origin.y.value - 8.0f);
        EXPECT_GE(box.origin.y.value + box.size.height.value, run->baseline_origin.y.value);
        // The fixture's point: a candle's body stands where the label is.
        bool candle_under = false;
        // j stops short of i - 1, which is the ground itself; it would overlap its own box and
        // could make the check pass without a candle.
        for (std::size_t j = 0; j + 1 < i; ++j) {
            const auto* body = std::get_if<Quad>(&primitives[j]);
            if (!body || body->bounds.size.width.value > 40.0f) continue;  // the chart's own grounds
            const auto& b = body->bounds;
            // Two boxes overlap when each starts before the other ends, on both axes. With 20
            // slots in a plot under 600 px a body is narrower than 30 px, so the 40 px limit above
            // lets it through.
            candle_under |= b.origin.x < box.origin.x + box.size.width && box.origin.x < b.origin.x + b.size.width &&
                            b.origin.y < box.origin.y + box.size.height && box.origin.y < b.origin.y + b.size.height;
        }
        EXPECT_TRUE(candle_under);
    }
    // Without this count the loop would also pass when neither label is painted.
    EXPECT_EQ(labels, 2u);
}

TEST_F(CandlestickChartTest, AlertsAboveTheRangeStackThreeEdgeTagsAndCountTheRest) {
    auto options = with_state(20, 0);
    for (int i = 0; i < 5; ++i) {
        // The five alerts lie at 200 to 204, above the candles' 110.5. Three get a tag of their
        // own and "▲ +2" stands for the other 5 - 3 = 2; the one added below at price 0 is neither
        // tagged nor counted.
        options.alerts.push_back(
            {std::make_shared<std::string>("a" + std::to_string(i)), "id", 200.0 + i, platform::ui::rgb(0xffaa00), true});
    }
    options.alerts.push_back({std::make_shared<std::string>("zero"), "id", 0.0, platform::ui::rgb(0xffaa00), true});
    const auto& scene = draw(rising_candles(), options);
    std::vector<std::pair<std::string, float>> edge;
    for (const GlyphRun& run : all_of<GlyphRun>(scene)) {
        if (run.text.starts_with("▲")) edge.emplace_back(run.text, run.baseline_origin.y.value);
    }
    ASSERT_EQ(edge.size(), 4u);
    const char* expected[] = {"▲ ALERT a0", "▲ ALERT a1", "▲ ALERT a2", "▲ +2"};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(edge[k].first, expected[k]);
    // The tags' boxes stack 18 px apart from 4 px below the top, stepping 2 px past the high's
    // price label (its 12 px box at 40.9) rather than over it.
    std::vector<float> tops;
    for (const Quad& q : all_of<Quad>(scene)) {
        if (q.bounds.size.height == Pixels{18}) tops.push_back(q.bounds.origin.y.value);
    }
    // The first two tops are 4 and 4 + 18. A third at 40 would run over the price label, so it
    // moves to 40.909 + 12 + 2 = 54.909, and the last follows 18 px on.
    const float expected_tops[] = {4, 22, 54.909f, 72.909f};
    ASSERT_EQ(tops.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(tops[k], expected_tops[k], 0.01f) << k;
}

// A legend over most of the pane: the top's tags start below it, and where the rows run out (at
// the bottom's tag) the last row shown counts every alert above that has no tag of its own.
TEST_F(CandlestickChartTest, EdgeTagsKeepOffTheLegendAndTheLastRowCountsTheRest) {
    auto options = with_state(20, 0);
    for (int i = 0; i < 5; ++i) {
        options.alerts.push_back(
            {std::make_shared<std::string>("a" + std::to_string(i)), "id", 200.0 + i, platform::ui::rgb(0xffaa00), true});
    }
    options.alerts.push_back({std::make_shared<std::string>("low"), "id", 1.0, platform::ui::rgb(0xffaa00), true});
    // The owner writes its legend's bounds as it lays the legend out, before each frame.
    constexpr float legend_bottom = 300.0f;
    auto [window, view] = cx.open_window<ChartHost>({platform::ui::px(600), platform::ui::px(400)},
                                                    [&](platform::ui::Context<ChartHost>&) {
                                                        return ChartHost{rising_candles(), options, 0.0f};
                                                    });
    *options.state->legend_bounds = platform::ui::Bounds<Pixels>{{Pixels{0}, Pixels{0}}, {Pixels{600}, Pixels{legend_bottom}}};
    // The window is opened by hand instead of with draw(), since it has to be painted again after
    // the legend is written. The host holds a copy of the options, but legend_bounds is a shared
    // cell, so the write above reaches the chart; the scene is read after refresh() and
    // run_until_parked(), once the new frame is there.
    cx.refresh(window);
    cx.run_until_parked();
    const auto& scene = cx.scene(window);
    std::vector<std::string> above;
    bool below = false;
    for (const GlyphRun& run : all_of<GlyphRun>(scene)) {
        if (run.text.starts_with("▲")) above.push_back(run.text);
        below = below || run.text == "▼ ALERT low";
    }
    EXPECT_TRUE(below);
    ASSERT_FALSE(above.empty());
    ASSERT_LT(above.size(), 4u) << "the rows below the legend hold fewer than four";
    for (std::size_t k = 0; k + 1 < above.size(); ++k) EXPECT_EQ(above[k], fmt::format("▲ ALERT a{}", k));
    // The last row is a count and names no alert: with three rows showing, two are alerts and the
    // third reads "▲ +3", from 5 - (3 - 1).
    EXPECT_EQ(above.back(), fmt::format("▲ +{}", 5 - (above.size() - 1)));
    std::vector<platform::ui::Bounds<Pixels>> grounds;
    for (const Quad& q : all_of<Quad>(scene)) {
        if (q.bounds.size.height == Pixels{18}) grounds.push_back(q.bounds);
    }
    // Each row at the top has an 18 px ground, and the one more belongs to the alert at 1.0, below
    // the candles.
    ASSERT_EQ(grounds.size(), above.size() + 1);
    for (std::size_t i = 0; i < grounds.size(); ++i) {
        EXPECT_GE(grounds[i].origin.y.value, legend_bottom) << i;
        for (std::size_t j = 0; j < i; ++j) EXPECT_TRUE(grounds[i].intersect(grounds[j]).is_empty()) << i << " over " << j;
    }
}

// A position, an order and an alert above the visible prices and an order below share one rule:
// the top's tags stack below the legend in that order, none stands on another, and where the rows
// run out the last one shown counts those left without a tag. Under a short legend all three show.
TEST_F(CandlestickChartTest, PositionAndOrderEdgeTagsKeepOffTheLegendAsAlertsDo) {
    const std::vector<std::string> tags = {"▲ PAPER LONG @ 300.0000 (+$0.00 (+0.0%))", "▲ PAPER LIMIT SELL @ 400.0000",
                                           "▲ ALERT up"};
    // Collects how many of the three tags were shown at each legend height. Asking for at least
    // three different counts at the end guards against heights that give the same case over and
    // over; a change of layout may call for other heights.
    std::set<std::size_t> tag_counts;
    for (const float legend_bottom : {60.0f, 200.0f, 280.0f, 300.0f, 320.0f, 340.0f}) {
        SCOPED_TRACE(legend_bottom);
        auto options = with_state(20, 0);
        PositionOverlay position;
        position.id = "p1", position.entry_price = 300, position.quantity = 1, position.margin = 100, position.leverage = 2;
        options.positions = {position};
        options.orders = {{"o1", "BTCUSDT", "LIMIT", "OPEN", 400, 1, false, false},
                          {"o2", "BTCUSDT", "LIMIT", "OPEN", 1, 1, true, false}};
        options.alerts = {{std::make_shared<std::string>("up"), "id", 500.0, platform::ui::rgb(0xffaa00), true}};
        auto [window, view] = cx.open_window<ChartHost>({platform::ui::px(600), platform::ui::px(400)},
                                                        [&](platform::ui::Context<ChartHost>&) {
                                                            return ChartHost{rising_candles(), options, 0.0f};
                                                        });
        *options.state->legend_bounds =
            platform::ui::Bounds<Pixels>{{Pixels{0}, Pixels{0}}, {Pixels{600}, Pixels{legend_bottom}}};
        cx.refresh(window);
        cx.run_until_parked();
        // Each tag's ground is the quad painted just before its text.
        std::vector<std::pair<std::string, platform::ui::Bounds<Pixels>>> above;
        bool below = false;
        const auto& primitives = cx.scene(window).primitives();
        for (std::size_t i = 1; i < primitives.size(); ++i) {
            const auto* run = std::get_if<GlyphRun>(&primitives[i]);
            const auto* ground = std::get_if<Quad>(&primitives[i - 1]);
            if (!run || !ground) continue;
            if (run->text.starts_with("▲")) above.emplace_back(run->text, ground->bounds);
            below = below || run->text == "▼ PAPER LIMIT BUY @ 1.0000";
        }
        EXPECT_TRUE(below);
        std::vector<std::string> shown;
        for (const auto& [text, ground] : above) shown.push_back(text);
        std::size_t with_tag = 0;
        while (with_tag < shown.size() && with_tag < tags.size() && shown[with_tag] == tags[with_tag]) ++with_tag;
        tag_counts.insert(with_tag);
        // with_tag is the length of the run of expected tags from the top. With one tag and then a
        // count, shown holds two texts and the second is "▲ +2", from 3 - 1. When no row fits,
        // shown is empty and there is no count to compare.
        if (with_tag < tags.size() && !shown.empty()) {
            ASSERT_EQ(shown.size(), with_tag + 1) << testing::PrintToString(shown);
            EXPECT_EQ(shown.back(), fmt::format("▲ +{}", tags.size() - with_tag));
        }
        if (legend_bottom == 60.0f) {
            EXPECT_EQ(shown, tags);
        }
        for (std::size_t i = 0; i < above.size(); ++i) {
            EXPECT_GE(above[i].second.origin.y.value, legend_bottom) << above[i].first;
            for (std::size_t j = 0; j < i; ++j) {
                EXPECT_TRUE(above[i].second.intersect(above[j].second).is_empty())
                    << above[i].first << " over " << above[j].first;
            }
        }
    }
    EXPECT_GE(tag_counts.size(), 3u) << "the legends leave the top's tags rows for all, some and none";
}

TEST_F(CandlestickChartTest, CrosshairFollowsTheCursorOverThePlotOnly) {
    auto options = with_state(20, 0);
    // The plot is 546 px wide with 20 slots of 27.3 px, so 5.5 slots come to 150.15 px, the middle
    // of bar 5.
    options.state->cursor = platform::ui::Point<Pixels>{Pixels{5.5f * 546.0f / 20.0f}, Pixels{100}};
    auto scene_paths = all_of<PathPrimitive>(draw(rising_candles(), options));
    EXPECT_EQ(*options.state->hovered_bar, std::optional<std::uint64_t>(5));
    EXPECT_EQ(std::count_if(scene_paths.begin(), scene_paths.end(),
                            [](const PathPrimitive& p) { return has_dash(p, 6, 4) && p.color.a < 1.0f; }),
              3);  // both crosshair lines and the last-price line

    options.state->cursor = platform::ui::Point<Pixels>{Pixels{580}, Pixels{100}};  // over the price axis
    // 580 is past the plot's 546 px. The cell still holds 5 from the first draw, so this paint has
    // to clear it and not just leave it alone.
    draw(rising_candles(), options);
    EXPECT_EQ(*options.state->hovered_bar, std::nullopt);
}

// Texts painted at `x` (within half a pixel) below `top`, in painting order.
std::vector<std::string> texts_at(const platform::ui::Scene& scene, float x, float top) {
    std::vector<std::string> out;
    for (const auto& run : all_of<GlyphRun>(scene)) {
        // Labels on the price axis start a fixed distance right of the plot, so x selects the
        // axis, and top leaves out the main pane's labels above the sub-pane.
        if (std::abs(run.baseline_origin.x.value - x) < 0.5f && run.baseline_origin.y.value > top) out.push_back(run.text);
    }
    return out;
}

TEST_F(CandlestickChartTest, SubPaneLabelsTakeThePrecisionOfTheirStepAndFitTheAxis) {
    struct Case {
        const char* name;
        double amplitude;
        std::vector<std::string> labels;
    };
    // A histogram swinging between -amplitude and +amplitude, padded by 10 % of its span.
    const Case cases[] = {
        {"hundreds", 200.0, {"-200", "0", "200"}},
        {"near zero", 0.0005, {"-0.0005", "0.0000", "0.0005"}},
    };
    const auto candles = rising_candles();
    for (const Case& c : cases) {
        auto options = with_state(20, 0);
        options.show_volume = false;
        options.sub_pane_count = 1;
        // The owner's price formatter writes prices; indicator values keep their step's precision.
        options.price_formatter = [](double v) { return fmt::format("{:.8f}", v); };
        IndicatorSeries histogram;
        histogram.kind = IndicatorSeries::Histogram;
        histogram.pane = 0;
        for (std::size_t i = 0; i < candles->size(); ++i) {
            // Alternating signs make the values reach both ends, a span of 400 in the first case,
            // and the padding keeps -200 and 200 off the pane's edges. Labels 200 apart need no
            // decimals, labels 0.0005 apart need four.
            histogram.points.push_back({(*candles)[i].time, i % 2 == 0 ? c.amplitude : -c.amplitude});
        }
        options.series = std::make_shared<std::vector<IndicatorSeries>>(std::vector{histogram});
        const auto& scene = draw(candles, options);
        const auto [plot_width, main_height] = **options.state->plot_size;
        const auto labels = texts_at(scene, plot_width + 6.0f, main_height);
        EXPECT_EQ(labels, c.labels) << c.name;
        const float axis_room = 600.0f - plot_width - 6.0f;
        for (const std::string& label : labels) {
            // Counts 5 px a character, so "-0.0005" with its 7 takes 35 px of the room right of
            // the 6 px margin.
            EXPECT_LE(5.0f * static_cast<float>(label.size()), axis_room) << c.name << " " << label;
        }
    }
}

// A label under the crosshair's time tag is passed over as one without room is: the next follows
// the label drawn before it ("<6"). The tag itself stands whole in the strip wherever the cursor
// is, moved in at either end; at the right end a last label under it does not win over the one
// before it (the "the last" label, too wide to stand beside bar 15's).
TEST_F(CandlestickChartTest, CrosshairTimeTagStandsWholeAndPassesOverTheLabelsItCovers) {
    auto options = with_state(20, 0);
    bool wide_last = false;
    // wide_last is captured by reference, so the cases below can change the text after the
    // formatter is stored. A label tells which one it follows: "bar 6<3" is bar 6 drawn after bar
    // 3, and a text with no "<" is the first label or the tag.
    options.time_formatter = [&wide_last](std::int64_t ms, std::int64_t, std::optional<std::int64_t> previous) {
        const auto bar = [](std::int64_t t) { return (t - 1'700'000'040'000) / 60000; };
        const std::string after = previous ? fmt::format("<{}", bar(*previous)) : "";
        return fmt::format("{} {}{}", wide_last && bar(ms) == 18 ? "the very last" : "bar", bar(ms), after);
    };
    auto& text = cx.platform().text_system();
    struct Shown {
        std::vector<std::string> texts;  // the labels, then the tag
        std::optional<std::pair<float, float>> tag;
        std::pair<float, float> tag_text;
    };
    const auto strip = [&](float width = 600.0f) {
        Shown out;
        const auto& scene = draw(rising_candles(), options, 0.0f, width);
        for (const auto& run : all_of<GlyphRun>(scene)) {
            // The time strip is the bottom 18 px of the 400 px window; a text whose baseline is
            // above 382 belongs to the panes.
            if (run.baseline_origin.y.value < 400.0f - 18.0f) continue;
            out.texts.push_back(run.text);
            const platform::ui::TextRun style{run.text.size(), run.font, run.color};
            const float width = text.shape_line(run.text, run.font_size, std::span(&style, 1)).width.value;
            // Overwritten by each text, so it ends as the extent of the last one, which is the
            // tag's when a cursor is set. This needs the tag's text to be painted after the
            // labels.
            out.tag_text = {run.baseline_origin.x.value, run.baseline_origin.x.value + width};
        }
        for (const Quad& q : all_of<Quad>(scene)) {
            if (q.bounds.origin.y.value >= 400.0f - 18.0f)
                out.tag = std::pair{q.bounds.origin.x.value, q.bounds.origin.x.value + q.bounds.size.width.value};
        }
        return out;
    };
    const auto labels = strip().texts;
    ASSERT_EQ(labels, (std::vector<std::string>{"bar 0", "bar 3<0", "bar 6<3", "bar 9<6", "bar 12<9", "bar 15<12", "bar 18<15"}));
    const float plot = (*options.state->plot_size)->first, spacing = plot / 20.0f;
    struct Case {
        const char* name;
        float x;
        bool wide_last;
        std::vector<std::string> texts;
    };
    // At 9.5 slots the tag stands on bar 9, whose label goes, so bar 12 follows 6. At 10.5 it
    // stands on bar 10 but still reaches over bar 9's label, with the same result. In the last
    // case bar 18's wide label would push out bar 15's, yet the tag covers it, so bar 15 stays.
    const Case cases[] = {
        {"left edge", 1.0f, false, {"bar 3", "bar 6<3", "bar 9<6", "bar 12<9", "bar 15<12", "bar 18<15", "bar 0"}},
        {"right over a label", 9.5f * spacing, false,
         {"bar 0", "bar 3<0", "bar 6<3", "bar 12<6", "bar 15<12", "bar 18<15", "bar 9"}},
        {"half over it", 10.5f * spacing, false,
         {"bar 0", "bar 3<0", "bar 6<3", "bar 12<6", "bar 15<12", "bar 18<15", "bar 10"}},
        {"right edge", plot - 1.0f, false, {"bar 0", "bar 3<0", "bar 6<3", "bar 9<6", "bar 12<9", "bar 15<12", "bar 19"}},
        {"over the last, which would win", 18.5f * spacing, true,
         {"bar 0", "bar 3<0", "bar 6<3", "bar 9<6", "bar 12<9", "bar 15<12", "the very last 18"}},
    };
    for (const Case& c : cases) {
        wide_last = c.wide_last;
        options.state->cursor = platform::ui::Point<Pixels>{Pixels{c.x}, Pixels{100}};
        const Shown shown = strip();
        EXPECT_EQ(shown.texts, c.texts) << c.name;
        ASSERT_TRUE(shown.tag) << c.name;
        EXPECT_GE(shown.tag->first, 0.0f) << c.name;
        EXPECT_LE(shown.tag->second, plot) << c.name;
        EXPECT_GE(shown.tag_text.first, shown.tag->first) << c.name;
        EXPECT_LE(shown.tag_text.second, shown.tag->second) << c.name;
        EXPECT_NEAR(shown.tag_text.first - shown.tag->first, shown.tag->second - shown.tag_text.second, 1.0f)
            << c.name << ": centred";
    }
    // A plot (50 px) narrower than the tag's text: the tag fills it and the text is cut to the
    // tag, so none of it is painted over the price axis.
    wide_last = true;
    // In a 50 px plot a slot is 2.5 px, so x = 46 falls on bar 18 (46 / 2.5 = 18.4), the one whose
    // text wide_last makes long.
    options.state->cursor = platform::ui::Point<Pixels>{Pixels{46.0f}, Pixels{100}};
    const Shown narrow = strip(100.0f);
    ASSERT_EQ((*options.state->plot_size)->first, 50.0f);
    ASSERT_TRUE(narrow.tag);
    EXPECT_EQ(*narrow.tag, (std::pair{0.0f, 50.0f}));
    ASSERT_FALSE(narrow.texts.empty());
    EXPECT_TRUE(narrow.texts.back().starts_with("the")) << narrow.texts.back();
    EXPECT_NE(narrow.texts.back(), "the very last 18");
    EXPECT_GE(narrow.tag_text.first, 0.0f);
    EXPECT_LE(narrow.tag_text.second, 50.0f);
    EXPECT_NEAR(narrow.tag_text.first, 50.0f - narrow.tag_text.second, 1.0f) << "centred";
    // Without the tag, the wide last label wins over bar 15's and follows bar 12's.
    wide_last = true;
    options.state->cursor.reset();
    EXPECT_EQ(strip().texts,
              (std::vector<std::string>{"bar 0", "bar 3<0", "bar 6<3", "bar 9<6", "bar 12<9", "the very last 18<12"}));
}

// The first label, written whole, is wider than the others; moved in from the strip's left end
// it would stand against the next, which is left out. The label after one left out follows the
// label drawn before it, not the one left out, so that a day that began at the one left out shows
// on the next (and a day already shown is not written again). At the right end the last label wins.
TEST_F(CandlestickChartTest, TimeLabelsStandApartAndTheOneAfterOneLeftOutFollowsTheOneDrawn) {
    auto options = with_state(20, 0);
    // previous is empty for the first label, which is padded to ten places and so comes out wider
    // than the rest. Naming the bar before in the text shows which label the chart passed as the
    // last one drawn.
    options.time_formatter = [](std::int64_t ms, std::int64_t, std::optional<std::int64_t> previous) {
        const auto bar = [](std::int64_t t) { return (t - 1'700'000'040'000) / 60000; };
        return previous ? fmt::format("bar {} after {}", bar(ms), bar(*previous)) : fmt::format("whole {:>10}", bar(ms));
    };
    struct Label {
        std::string text;
        float left, right;
    };
    std::vector<Label> labels;
    auto& text = cx.platform().text_system();
    for (const auto& run : all_of<GlyphRun>(draw(rising_candles(), options))) {
        if (run.baseline_origin.y.value < 400.0f - 18.0f) continue;
        const platform::ui::TextRun style{run.text.size(), run.font, run.color};
        const auto line = text.shape_line(run.text, run.font_size, std::span(&style, 1));
        labels.push_back({run.text, run.baseline_origin.x.value, run.baseline_origin.x.value + line.width.value});
    }
    // Labels every third bar: "bar 3" stands too near the first and is left out.
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[0].text, "whole          0");
    EXPECT_EQ(labels[1].text, "bar 6 after 0");
    EXPECT_EQ(labels[2].text, "bar 9 after 6");
    for (std::size_t i = 1; i < labels.size(); ++i)
        EXPECT_GE(labels[i].left - labels[i - 1].right, kTimeLabelGap) << labels[i - 1].text << " | " << labels[i].text;

    // At the right end the last tick's label, moved in from the end, wins over the one before it.
    // Its text follows the label before the one it won over ("<12").
    options.time_formatter = [](std::int64_t ms, std::int64_t, std::optional<std::int64_t> previous) {
        const auto bar = [](std::int64_t t) { return (t - 1'700'000'040'000) / 60000; };
        const std::string after = previous ? fmt::format("<{}", bar(*previous)) : "";
        return bar(ms) == 18 ? fmt::format("the last, {:>10}{}", bar(ms), after) : fmt::format("bar {}{}", bar(ms), after);
    };
    std::vector<std::string> strip;
    for (const auto& run : all_of<GlyphRun>(draw(rising_candles(), options)))
        if (run.baseline_origin.y.value >= 400.0f - 18.0f) strip.push_back(run.text);
    // Bar 15's label gives way to 18's, whose text names 12 and not 15; a text kept from before 15
    // was dropped would read "<15".
    EXPECT_EQ(strip, (std::vector<std::string>{"bar 0", "bar 3<0", "bar 6<3", "bar 9<6", "bar 12<9", "the last,         18<12"}));
}

TEST(CandlestickPanes, SubPanesShareTheirRatiosOfTheHeightUnderTheMainPane) {
    // 418 px: 400 px of panes above the time axis.
    const auto none = candlestick_panes(418.0f, 0, nullptr);
    EXPECT_FLOAT_EQ(none.main_height, 400.0f);
    EXPECT_TRUE(none.sub_panes.empty());

    // Pane 2 has no entry and takes the default of 0.18. The sum of 1.08 is over the 0.8 that the
    // sub-panes get together here, so each ratio is multiplied by 0.8 / 1.08 and a fifth of the
    // height stays for the main pane.
    const std::unordered_map<std::uint64_t, float> ratios{{0, 0.5f}, {1, 0.4f}};
    const auto scaled = candlestick_panes(418.0f, 3, &ratios);  // 0.5 + 0.4 + 0.18 scaled to 0.8
    ASSERT_EQ(scaled.sub_panes.size(), 3u);
    const float k = 0.8f / 1.08f;
    // 0.2 * 400 = 80, less three gaps of 4 px, is 68: the gaps come out of the main pane and not
    // the sub-panes. The first sub-pane then starts at 72, and the three are about 148.1, 118.5
    // and 53.3 px high.
    EXPECT_NEAR(scaled.main_height, 0.2f * 400.0f - 12.0f, 1e-3f);
    EXPECT_NEAR(scaled.sub_panes[0].top, scaled.main_height + 4.0f, 1e-3f);
    EXPECT_NEAR(scaled.sub_panes[0].height, 0.5f * k * 400.0f, 1e-3f);
    EXPECT_NEAR(scaled.sub_panes[2].height, 0.18f * k * 400.0f, 1e-3f);
    EXPECT_NEAR(scaled.sub_panes[2].top, scaled.sub_panes[1].top + scaled.sub_panes[1].height + 4.0f, 1e-3f);
    EXPECT_NEAR(scaled.sub_panes[2].top + scaled.sub_panes[2].height, 400.0f, 1e-3f) << "the panes fill the height";

    // 40 px less the 18 px time axis leaves 22. Four default panes take 0.72 of that and their
    // gaps 16 px, which would put the main pane below zero, so it is held at its minimum.
    EXPECT_FLOAT_EQ(candlestick_panes(40.0f, 4, nullptr).main_height, 10.0f) << "the main pane keeps 10 px";
}

TEST_F(CandlestickChartTest, AHeldRangeIsUsedOnlyWhileTheCandlesFitIt) {
    // The candles span 99.5 .. 110.5.
    struct Case {
        const char* name;
        std::optional<std::pair<double, double>> manual, held;
        bool shown;  // the given range is the painted one
    };
    // Each case sets one of the two ranges. A manual range is obeyed even when candles fall
    // outside it; a held one gives way to a range that takes in the candles when they stick out,
    // as the low of 99.5 does from 105 to 130.
    const Case cases[] = {
        {"held around the candles", std::nullopt, std::pair{90.0, 120.0}, true},
        {"held, candles below it", std::nullopt, std::pair{105.0, 130.0}, false},
        {"held, candles above it", std::nullopt, std::pair{80.0, 105.0}, false},
        {"manual, candles below it", std::pair{105.0, 130.0}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        auto options = with_state(20, 0);
        options.manual_price_range = c.manual;
        options.held_price_range = c.held;
        (void)draw(rising_candles(), options);
        const auto span = **options.state->price_span;
        const auto given = c.manual ? *c.manual : *c.held;
        // The doubles can be compared exactly because a range that is used is published unchanged,
        // without padding or rounding.
        EXPECT_EQ(span == given, c.shown) << c.name;
        if (!c.shown) {
            EXPECT_LE(span.first, 99.5) << c.name;
            EXPECT_GE(span.second, 110.5) << c.name;
        }
    }
}

TEST_F(CandlestickChartTest, EachPaneClipsToItselfAndAxisLabelsThatCannotFitAreLeftOut) {
    auto options = with_state(20, 0);
    options.sub_pane_count = 1;
    options.show_volume = false;
    // A price above 110 writes short, one below long: the long ones cannot fit the 50 px axis.
    options.price_formatter = [](double v) { return v > 110.0 ? std::string("1") : std::string("1234567890.1234"); };
    // Far outside the range (as a stale range would leave it), through the sub-pane.
    options.manual_price_range = std::pair{130.0, 140.0};
    IndicatorSeries line;
    line.pane = 0;
    line.color = platform::ui::rgb(0x06D6A0);
    const auto candles = rising_candles();
    for (const auto& c : *candles) line.points.push_back({c.time, c.close * 1000.0});
    options.series = std::make_shared<std::vector<IndicatorSeries>>(std::vector{line});
    const auto& scene = draw(candles, options);
    const auto [plot_width, main_height] = **options.state->plot_size;
    const auto panes = candlestick_panes(400.0f, 1, nullptr);
    const auto inside = [](const platform::ui::ContentMask& mask, float x, float y, float w, float h) {
        const auto& b = mask.bounds;
        return b.origin.x.value >= x - 0.01f && b.origin.y.value >= y - 0.01f &&
               b.origin.x.value + b.size.width.value <= x + w + 0.01f && b.origin.y.value + b.size.height.value <= y + h + 0.01f;
    };
    // With 130 to 140 as the range, bar 0's close at 100.4 lies 2.96 spans under the main pane's
    // bottom edge. The bodies are still in the scene at such places, so it is their mask that
    // keeps them off the sub-pane.
    std::size_t bodies = 0, lines = 0;
    for (const auto& quad : all_of<Quad>(scene)) {
        if (quad.background != up() && quad.background != down()) continue;
        if (quad.bounds.origin.x.value >= plot_width) continue;  // the last price's tag, on the axis
        ++bodies;
        EXPECT_TRUE(inside(quad.content_mask, 0, 0, plot_width, main_height)) << "a candle body outside the main pane";
    }
    for (const auto& path : all_of<PathPrimitive>(scene)) {
        if (path.color != line.color) continue;
        ++lines;
        EXPECT_TRUE(inside(path.content_mask, 0, panes.sub_panes[0].top, plot_width, panes.sub_panes[0].height));
    }
    // Guards the loops above, which would pass with nothing painted: more than half of the twenty
    // bodies and the one line have to be there.
    EXPECT_GT(bodies, 10u);
    EXPECT_EQ(lines, 1u);
    std::vector<std::string> labels;  // on the price axis
    for (const auto& run : all_of<GlyphRun>(scene))
        if (run.baseline_origin.x.value >= plot_width) labels.push_back(run.text);
    EXPECT_FALSE(contains(labels, "1234567890.1234"));
    EXPECT_TRUE(contains(labels, "1"));
}

TEST_F(CandlestickChartTest, AlertTagsWidenThePriceAxisToTheirLabelOrLeaveItOut) {
    const auto candles = rising_candles();
    struct Axis {
        float width, frame;
        bool shown;
    };
    // Draws one alert at 105, inside the candles' range, and measures the price axis as the
    // chart's width less the plot's. The frame is kept too, since the limit on the axis is a share
    // of it.
    const auto axis_with = [&](const std::string& label) {
        auto options = with_state(20, 0);
        options.alerts = {{std::make_shared<std::string>(label), "a", 105.0, platform::ui::rgb(0xffaa00), true}};
        const bool shown = contains(texts(draw(candles, options)), label);
        const float frame = (**options.state->frame_bounds).size.width.value;
        return Axis{frame - (**options.state->plot_size).first, frame, shown};
    };
    const Axis short_label = axis_with("1");
    const Axis long_label = axis_with("ALERT ABOVE 105.00");
    EXPECT_TRUE(short_label.shown);
    EXPECT_TRUE(long_label.shown);
    EXPECT_GT(long_label.width, short_label.width) << "the strip widens to the label";
    const Axis endless = axis_with(std::string(200, 'W'));
    // The strip is limited to a quarter of the chart, or to 50 px where a quarter is less. In a
    // 600 px chart that is 150 px, which 200 letters W do not fit.
    EXPECT_LE(endless.width, std::max(endless.frame / 4.0f, 50.0f) + 0.01f);
    EXPECT_FALSE(endless.shown) << "a label that cannot fit the widest strip is left out";
}

}  // namespace
}  // namespace quenril
