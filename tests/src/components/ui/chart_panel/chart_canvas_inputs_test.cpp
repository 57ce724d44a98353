/*
 * Checks the pure helpers that turn chart state into what the canvas draws: style codes, symbol
 * text, Heikin-Ashi candles, scroll limits, indicator lines, legend text and drawing shapes. Most
 * tests compare fixed inputs with results worked out by hand. The indicator tests feed a made-up
 * wave of candles and an indicator list through build_indicator_lines, then group the resulting
 * lines by indicator id. The drawing tests go from clipping one segment to building the shapes of
 * several drawings at once.
 */
#include "src/components/ui/chart_panel/chart_canvas_inputs.hpp"
#include "src/components/ui/chart_panel/chart_drawing_layer.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace orvane::ui;
using orvane::klinechart::IndicatorInstance;
using orvane::klinechart::IndicatorKindId;
namespace pui = platform::ui;

// A code that is not known gives index 0 and its label instead of an error, and so does an empty
// one. The layout name has a fallback too: index 9 gives "solid".
TEST(ChartStyleCodes, IndexLabelAndLayoutName) {
    struct Case {
        const char* code;
        std::uint8_t index;
        const char* label;
    };
    const Case cases[] = {{"candle_down_stroke", 3, "Candle Down Stroke"},
                          {"heikin_ashi", 6, "Heikin-Ashi"},
                          {"footprint", 0, "Candle Solid"},
                          {"Candle_solid", 0, "Candle Solid"},
                          {"", 0, "Candle Solid"},
                          {"ohlc", 4, "OHLC"},
                          {"bars", 0, "Candle Solid"}};
    for (const auto& c : cases) {
        EXPECT_EQ(chart_style_index(c.code), c.index) << c.code;
        EXPECT_EQ(chart_style_label(c.code), c.label) << c.code;
    }
    EXPECT_EQ(chart_style_layout_name(6), "heikin_ashi");
    EXPECT_EQ(chart_style_layout_name(9), "solid");
}

// White space before the first word is skipped, but a text of nothing else comes back unchanged,
// so "   " does not turn into an empty symbol.
TEST(ChartSymbol, FirstWordOrTheWholeText) {
    EXPECT_EQ(chart_symbol_of("BTC/USDT"), "BTC/USDT");
    EXPECT_EQ(chart_symbol_of("ETH/USDT  perp"), "ETH/USDT");
    EXPECT_EQ(chart_symbol_of(""), "");
    EXPECT_EQ(chart_symbol_of("   "), "   ");
    EXPECT_EQ(chart_symbol_of("\u3000SOL/USDT\u3000x"), "SOL/USDT") << "Unicode white space separates words";
}

// The close is the mean of the four raw prices: 42 / 4 = 10.5, then 46 / 4 = 11.5. The first open
// is the middle of the raw open and close, (10 + 11) / 2; the next is the middle of the previous
// recomputed candle, (10.5 + 10.5) / 2. Time and volume pass through. These values are exact in
// binary, so plain equality holds.
TEST(HeikinAshi, RecomputesCandleByCandle) {
    const std::vector<OhlcvCandle> raw{{1, 10, 12, 9, 11, 5}, {2, 11, 13, 10, 12, 6}};
    const auto ha = heikin_ashi_candles(raw);
    ASSERT_EQ(ha.size(), 2u);
    EXPECT_EQ(ha[0], (OhlcvCandle{1, 10.5, 12, 9, 10.5, 5}));
    EXPECT_EQ(ha[1], (OhlcvCandle{2, 10.5, 13, 10, 11.5, 6}));
}

// The live edge leaves three empty slots on the right: 500 - 100 + 3 = 403, and never goes below 0
// for a short series. Clamping keeps two candles in view: at most count - 2 (498, or 8 of 10), at
// least 2 - 100 = -98 whatever the count. With no candles the offset is 0.
TEST(ScrollOffsets, LiveEdgeAndClamp) {
    EXPECT_EQ(live_scroll_offset(500, 100), 403);
    EXPECT_EQ(live_scroll_offset(1, 100), 0);
    EXPECT_EQ(live_scroll_offset(1000, 100), 903);
    EXPECT_EQ(clamp_scroll_offset(1000, 500, 100), 498);
    EXPECT_EQ(clamp_scroll_offset(-200, 500, 100), -98);
    EXPECT_EQ(clamp_scroll_offset(-200, 10, 100), -98);
    EXPECT_EQ(clamp_scroll_offset(50, 10, 100), 8);
    EXPECT_EQ(clamp_scroll_offset(50, 0, 100), 0);
}

// The default colour matters: the colour test expects this exact upper-case text to count as no
// choice of its own, so such an indicator takes its colour from the palette.
IndicatorInstance indicator(std::string id, IndicatorKindId kind, bool visible = true, std::string color = "#C4E855") {
    auto out = IndicatorInstance::make(std::move(id), kind);
    out.visible = visible;
    out.style.color = std::move(color);
    return out;
}

std::vector<OhlcvCandle> wave(std::size_t n) {
    std::vector<OhlcvCandle> out;
    for (std::size_t i = 0; i < n; ++i) {
        // The sine moves the price both up and down, between 95 and 105, and the high and low
        // enclose the open and close in every candle.
        const double mid = 100 + std::sin(static_cast<double>(i) * 0.3) * 5;
        out.push_back({static_cast<std::int64_t>(i + 1) * 60'000, mid, mid + 1, mid - 1, mid + 0.5, 10});
    }
    return out;
}

TEST(IndicatorLines, SubPanesFollowVolumeAndTheKinds) {
    const auto candles = wave(60);
    // The cache and the {1, 0} passed with it stay the same over all three calls, so a change in
    // the list alone has to move the panes.
    orvane::klinechart::IndicatorCache cache;
    auto panes_of = [&](const std::vector<IndicatorInstance>& list) {
        const auto lines = build_indicator_lines(list, cache, {1, 0}, candles);
        std::map<std::string, std::optional<std::uint64_t>> first;
        // An indicator can have several lines; try_emplace keeps the pane of its first. An empty
        // pane means the price pane.
        for (const auto& line : lines.lines) first.try_emplace(line.indicator_id, line.pane);
        return std::pair{first, lines.sub_pane_count};
    };
    std::vector list{indicator("vol", IndicatorKindId::Vol), indicator("macd", IndicatorKindId::Macd),
                     indicator("rsi", IndicatorKindId::Rsi), indicator("ma", IndicatorKindId::Ma)};
    auto [panes, count] = panes_of(list);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(panes["macd"], 1u);
    EXPECT_EQ(panes["rsi"], 2u);
    EXPECT_EQ(panes["ma"], std::nullopt);
    // Uses contains because indexing would insert an empty entry, which reads like a line on the
    // price pane.
    EXPECT_FALSE(panes.contains("vol")) << "the element draws the volume pane itself";

    // A hidden volume gives up its pane, so those after it each move up by one.
    list[0].visible = false;
    std::tie(panes, count) = panes_of(list);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(panes["macd"], 0u);
    EXPECT_EQ(panes["rsi"], 1u);

    // An MA asked into a sub-pane takes one, yet its line stays on the price pane.
    auto sub = indicator("ma", IndicatorKindId::Ma);
    sub.pane = "subpane";
    std::tie(panes, count) = panes_of({sub});
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(panes["ma"], std::nullopt);
}

// The palette goes by place in the whole list, not by how many indicators needed it: "e" is fifth
// and gets the fifth colour although "c" and "d" used their own. All three MACD lines share the
// one style colour.
TEST(IndicatorLines, ColoursFromTheStyleOrThePaletteByPosition) {
    const auto candles = wave(60);
    orvane::klinechart::IndicatorCache cache;
    const std::vector list{indicator("a", IndicatorKindId::Ma, true, ""), indicator("b", IndicatorKindId::Ma),
                           indicator("c", IndicatorKindId::Macd, true, "#FFFFFF"),
                           indicator("d", IndicatorKindId::Ema, true, "#c4e855"),
                           indicator("e", IndicatorKindId::Rsi, true, "not a colour")};
    const auto lines = build_indicator_lines(list, cache, {1, 0}, candles).lines;
    std::map<std::string, std::vector<pui::Hsla>> colors;
    for (const auto& line : lines) colors[line.indicator_id].push_back(line.color);
    EXPECT_EQ(colors["a"], std::vector{pui::rgb(0xF4A261)});
    EXPECT_EQ(colors["b"], std::vector{pui::rgb(0x2A9D8F)});
    ASSERT_EQ(colors["c"].size(), 3u);
    for (const auto& c : colors["c"]) EXPECT_EQ(c, pui::rgb(0xFFFFFF));
    EXPECT_EQ(colors["d"], std::vector{*pui::Hsla::parse_hex("#c4e855")}) << "lower case is a real colour";
    EXPECT_EQ(colors["e"], std::vector{pui::rgb(0xFFB703)}) << "an unreadable colour falls back to the palette";
}

TEST(LegendText, SizesAndNumbers) {
    EXPECT_FLOAT_EQ(legend_font_size(1400, 900), 14.0f);
    EXPECT_FLOAT_EQ(legend_font_size(800, 500), 9.5f);
    // A size that is not a number or is negative gives the same 9.5 as a small chart.
    EXPECT_FLOAT_EQ(legend_font_size(NAN, -1), 9.5f);
    // The first argument is the base of both the difference and the percentage: 12.5 on 100 is
    // +12.50%. Zero carries no sign.
    EXPECT_EQ(legend_change_text(100, 99), "-1.00 (-1.00%)");
    EXPECT_EQ(legend_change_text(100, 100), "0.00 (0.00%)");
    EXPECT_EQ(legend_change_text(100, 112.5), "+12.50 (+12.50%)");
    EXPECT_EQ(legend_volume_text(1'234'567), "1.23M");
    EXPECT_EQ(legend_volume_text(999), "999.00");
    EXPECT_EQ(legend_volume_text(2.5e9), "2.50B");
    EXPECT_EQ(legend_volume_text(45'600), "45.60K");
    // A value is looked up by its exact time: 25 lies between two points and is not interpolated,
    // and a NaN point reads as missing too.
    const orvane::klinechart::IndicatorPoints points{{10, 1.5}, {20, NAN}, {30, 2.123456}};
    EXPECT_EQ(legend_value_text(points, 30), "2.1235");
    EXPECT_EQ(legend_value_text(points, 20), "--");
    EXPECT_EQ(legend_value_text(points, 25), "--");
}

TEST(LegendText, FiguresKeepTheirDecimalsUnlessTheyWouldHideTheValue) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {31561.86054, "31561.8605"},  // a moving average on a market of two decimals
        {43.43712, "43.4371"},        // an RSI
        {-1.5, "-1.5000"},
        {0.0123, "0.0123"},
        {0, "0.0000"},
        {0.00001234, "0.00001234"},   // an average on a market priced under a cent: not "0.0000"
        {-0.0000567, "-0.00005670"},  // a MACD line there
    };
    for (const auto& c : cases)
        EXPECT_EQ(legend_value_text(orvane::klinechart::IndicatorPoints{{1, c.value}}, 1), c.text) << c.value;
    // The bar's change there: not "0.00 (-0.32%)".
    EXPECT_EQ(legend_change_text(0.00000943, 0.0000094), "-0.00000003 (-0.32%)");
    EXPECT_EQ(legend_change_text(0.0000094, 0.0000094), "0.00 (0.00%)");
}

TEST(DrawingLayer, SegmentsAreClippedToThePlotAndBadPointsSkipped) {
    using orvane::klinechart::PixelPoint;
    auto clipped = clip_segment({-100, 50}, {300, 50}, 0, 0, 200, 100);
    ASSERT_TRUE(clipped);
    EXPECT_FLOAT_EQ(clipped->first.x, 0);
    EXPECT_FLOAT_EQ(clipped->second.x, 200);
    EXPECT_FALSE(clip_segment({-100, -50}, {-10, -5}, 0, 0, 200, 100));
    // A segment with an end that is not finite is dropped whole, not cut at the plot's edge.
    EXPECT_FALSE(clip_segment({0, 0}, {NAN, 10}, 0, 0, 200, 100));
    EXPECT_FALSE(clip_segment({0, 0}, {INFINITY, 10}, 0, 0, 200, 100));

    // A ray from inside whose direction is almost vertical ends at the right edge, clipped.
    // Five-millisecond slots a pixel wide from time 0 at x 0: x is a fifth of the time.
    const orvane::klinechart::PlotGeometry g{
        0, 0, 200, 100, 0, 100, {std::make_shared<const std::vector<std::int64_t>>(1, 0), 0.5, 1.0, "", 5}};
    // The points lie 1 apart in time, a fifth of a pixel, but 10 apart in price. Carried on to x
    // 200 the ray would run far out of the plot, so its end has to be clipped in y as well.
    auto ray = orvane::klinechart::DrawingInstance::make("r", orvane::klinechart::DrawingTool::Ray);
    ray.points = {{100, 50}, {100 + 1, 60}};
    const auto shapes = drawing_shapes(std::vector{ray}, std::nullopt, std::nullopt, g, pui::rgb(0x000000));
    ASSERT_EQ(shapes.lines.size(), 1u);
    EXPECT_GE(shapes.lines[0].to.y, -0.01f);
    EXPECT_LE(shapes.lines[0].to.x, 200.0f);

    // Tools, points and the selection's handles; the preview is dashed.
    using T = orvane::klinechart::DrawingTool;
    auto make = [](std::string id, T tool, std::vector<orvane::klinechart::DrawingPoint> points) {
        auto d = orvane::klinechart::DrawingInstance::make(std::move(id), tool);
        d.points = std::move(points);
        return d;
    };
    // "short" has only one of the two points a trendline needs, so it adds no line.
    const std::vector drawings{make("fib", T::Fibonacci, {{100, 80}, {500, 20}}),
                               make("chan", T::PriceChannel, {{100, 50}, {500, 60}, {0, 40}}),
                               make("short", T::Trendline, {{100, 50}}), make("long", T::LongPosition, {{100, 50}, {300, 70}})};
    auto preview = make("preview", T::Segment, {{0, 10}, {900, 90}});
    const auto all = drawing_shapes(drawings, std::string("short"), preview, g, pui::rgb(0x000000));
    // The terms follow the order of the drawings, with the preview last: seven for the Fibonacci
    // levels, two for the channel, none for "short", one for the long position and one for the
    // preview. The check on the last line being dashed relies on that order.
    EXPECT_EQ(all.lines.size(), 7u + 2u + 0u + 1u + 1u);
    EXPECT_EQ(all.fills.size(), 2u);
    EXPECT_EQ(all.handles.size(), 1u) << "a drawing short of points still shows its handles";
    EXPECT_TRUE(all.lines.back().dashed);
}

}  // namespace
