/*
 * Fixes the exact JSON form of ChartLayout through its own from_json and to_json_pretty. Texts are
 * made by replacing a piece of one minimal valid layout, so each refused case breaks a single
 * thing. The written form is compared as literal text, because key order, indentation and number
 * format are part of what is kept stable. Error messages are compared in full, so rewording one in
 * the reader fails here.
 */
#include "src/chart/chart_layout.hpp"

#include <gtest/gtest.h>

using orvane::chart::ChartLayout;
using orvane::chart::WindowGeometry;
namespace kc = orvane::klinechart;

namespace {

const char* required_only = R"({"schema_version":2,"exchange":"binance","symbol":"BTC/USDT","timeframe":"1m",
  "candle_type":"solid","show_grid":true,"timezone":"UTC","indicators":[],"drawings":[],"pane_ratios":{}})";

// Edits a fresh copy and changes the first match only. The piece must occur exactly as written,
// without extra spaces, or std::string::replace throws out_of_range.
std::string with(std::string_view replace_from, std::string_view replace_to) {
    std::string text = required_only;
    text.replace(text.find(replace_from), replace_from.size(), replace_to);
    return text;
}

// Puts success and failure into one string, so a test can compare either with a single
// expectation; "<read>" stands for an accepted text.
std::string error_of(std::string_view text) {
    auto r = ChartLayout::from_json(text);
    return r ? "<read>" : r.error().message;
}

TEST(ChartLayoutRecord, RequiredKeysOnlyAndWrittenBackWhole) {
    auto layout = ChartLayout::from_json(required_only);
    ASSERT_TRUE(layout.has_value()) << layout.error().to_string();
    EXPECT_EQ(layout->price_scale_mode, "linear");
    EXPECT_FALSE(layout->library_geometry || layout->manual_price_range || layout->percent_anchor);
    // All 14 fields are written, although the input had ten: unset optional ones appear as null
    // and the scale mode with its default. Empty lists and maps stay on one line.
    EXPECT_EQ(layout->to_json_pretty(),
              "{\n"
              "  \"schema_version\": 2,\n"
              "  \"exchange\": \"binance\",\n"
              "  \"symbol\": \"BTC/USDT\",\n"
              "  \"timeframe\": \"1m\",\n"
              "  \"candle_type\": \"solid\",\n"
              "  \"show_grid\": true,\n"
              "  \"timezone\": \"UTC\",\n"
              "  \"indicators\": [],\n"
              "  \"drawings\": [],\n"
              "  \"pane_ratios\": {},\n"
              "  \"library_geometry\": null,\n"
              "  \"price_scale_mode\": \"linear\",\n"
              "  \"manual_price_range\": null,\n"
              "  \"percent_anchor\": null\n"
              "}");
    auto array = ChartLayout::from_json(R"([2,"binance","BTC/USDT","1m","solid",true,"UTC",[],[],{}])");
    ASSERT_TRUE(array.has_value());
    // The array form names no fields and must still give the same record as the object form.
    EXPECT_EQ(*array, *layout);
}

TEST(ChartLayoutRecord, IndicatorsAndDrawingsRoundTrip) {
    ChartLayout layout = *ChartLayout::from_json(required_only);
    layout.indicators.push_back(kc::IndicatorInstance::make("ind-1", kc::IndicatorKindId::Macd));
    auto other = kc::IndicatorInstance::make("ind-2", kc::IndicatorKind::other("vwap"));
    layout.indicators.push_back(other);
    auto drawing = kc::DrawingInstance::make("draw-1", kc::DrawingTool::Fibonacci);
    drawing.points = {{1700000000000, 65000.5}, {1700000060000, 64000}};
    layout.drawings.push_back(drawing);
    layout.library_geometry = WindowGeometry{10.5f, 20, 0.72f, 600};
    layout.manual_price_range = std::array<double, 2>{100, 200};
    layout.price_scale_mode = "percent";
    layout.percent_anchor = 150;

    const std::string text = layout.to_json_pretty();
    // The defaults set by make are written with their keys in alphabetical order and whole numbers
    // as 26.0.
    EXPECT_NE(text.find("\"params\": {\n        \"long\": 26.0,\n        \"short\": 12.0,\n        \"signal\": 9.0\n      }"),
              std::string::npos)
        << text;
    // A custom kind carries its name, so it is written as an object with the one key "other"
    // instead of a plain string.
    EXPECT_NE(text.find("\"kind\": {\n        \"other\": \"vwap\"\n      }"), std::string::npos) << text;
    EXPECT_NE(text.find("\"text\": null"), std::string::npos);
    // The float is written with the digits a float needs. Widened to double first, it would show
    // as 0.7200000286102295.
    EXPECT_NE(text.find("\"width\": 0.72,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"manual_price_range\": [\n    100.0,\n    200.0\n  ]"), std::string::npos);
    auto back = ChartLayout::from_json(text);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    // The pieces of text above could be right while a field is lost, so the whole record is
    // compared as well.
    EXPECT_EQ(*back, layout);
}

TEST(ChartLayoutRecord, RefusedForms) {
    struct Case {
        std::string text;
        const char* error;
    };
    const std::string indicator =
        R"({"id":"i","kind":KIND,"pane":"main","params":{},"style":{"color":"#fff","width":1},"visible":true})";
    // The four letters KIND are a placeholder without quotes, so the argument must be complete
    // JSON: a quoted string or an object.
    const auto with_kind = [&](std::string_view kind) {
        std::string i = indicator;
        i.replace(i.find("KIND"), 4, kind);
        return with("\"indicators\":[]", "\"indicators\":[" + i + "]");
    };
    const auto with_tool = [&](std::string_view tool) {
        return with("\"drawings\":[]", std::string(R"("drawings":[{"id":"d","tool":)") + std::string(tool) +
                                           R"(,"points":[],"style":{"color":"c","width":1,"dashed":false,"show_label":true}}])");
    };
    // The two wrong range lengths fail differently. One number is reported as a wrong length,
    // while with three the reader has its two values and finds the third where the array should
    // end. The kind "other" as a bare string is refused because it has no name to carry.
    const Case cases[] = {
        {with("\"timezone\":\"UTC\",", ""), "missing field `timezone`"},
        {with("\"pane_ratios\":{}", "\"pane_ratios\":{},\"price_scale_mode\":null"), "invalid type: null, expected a string"},
        {with("\"pane_ratios\":{}", "\"pane_ratios\":{},\"manual_price_range\":[100.0]"),
         "invalid length 1, expected an array of length 2"},
        {with("\"pane_ratios\":{}", "\"pane_ratios\":{},\"manual_price_range\":[1,2,3]"), "trailing characters"},
        {with("\"symbol\":\"BTC/USDT\"", "\"symbol\":\"BTC/USDT\",\"symbol\":\"x\""), "duplicate field `symbol`"},
        {with_kind("\"other\""), "invalid type: unit variant, expected newtype variant"},
        {with_kind("\"MA\""),
         "unknown variant `MA`, expected one of `vol`, `ma`, `ema`, `boll`, `sar`, `bbi`, `avp`, `macd`, `kdj`, "
         "`rsi`, `wr`, `cci`, `roc`, `mtm`, `trx`, `bias`, `obv`, `pvt`, `psy`, `sma`, `other`"},
        {with_tool("\"circle\""),
         "unknown variant `circle`, expected one of `horizontal_line`, `vertical_line`, `trendline`, `ray`, "
         "`segment`, `fibonacci`, `price_channel`, `text`, `long_position`, `short_position`"},
        {"[2,\"binance\"]", "invalid length 2, expected struct ChartLayout with 14 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;

    // A kind without data may also be written as an object whose value is null; tools follow the
    // same rule below.
    EXPECT_EQ(error_of(with_kind(R"({"ma":null})")), "<read>");
    EXPECT_EQ(error_of(with_kind(R"({"other":"vwap"})")), "<read>");
    auto fib = ChartLayout::from_json(with_tool(R"({"fibonacci":null})"));
    ASSERT_TRUE(fib.has_value());
    EXPECT_EQ(fib->drawings[0].tool, kc::DrawingTool::Fibonacci);
    // The drawing has no "text" key, which reads as no text, not as an error.
    EXPECT_FALSE(fib->drawings[0].text);
    EXPECT_EQ(error_of(with("\"pane_ratios\":{}", "\"pane_ratios\":{},\"manual_price_range\":[100,200]")), "<read>");
    // Unknown keys are skipped with everything nested in them, so a layout with additional fields
    // still reads.
    EXPECT_EQ(error_of(with("\"pane_ratios\":{}", "\"pane_ratios\":{},\"extra\":{\"deep\":[1]}")), "<read>");
}

}  // namespace
