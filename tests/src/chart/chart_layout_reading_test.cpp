/*
 * Pins down which JSON texts parse_chart_layout takes as a chart layout and what it says about the
 * rest. Most inputs start from the text built by layout(), which holds just the required fields,
 * with single members swapped, added or removed, so that a case differs from a valid layout in one
 * point. Refusals are matched by a part of the message, accepted texts by the fields they produce.
 * The last test goes the other way, writing a filled record and reading it back to the same record
 * and the same text.
 */
#include "src/chart/persistence.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orvane::chart {
namespace {

// Has no "text" member, which lets the test below check that a drawing without one reads as having
// no text.
const std::string kDrawing = R"({"id":"draw-1","tool":"trendline","points":[{"timestamp":1000,"price":1.5}],)"
                             R"("style":{"color":"#C4E855","width":1.5,"dashed":false,"show_label":true}})";
const std::string kIndicator = R"({"id":"ma-1","kind":"ma","pane":"main","params":{"period":20},)"
                               R"("style":{"color":"#C4E855","width":1.5},"visible":true})";

// A layout object of the ten required fields in order, with `changes` applied: a key with a value
// replaces or appends that member, a key with an empty value removes it.
std::string layout(std::vector<std::pair<std::string, std::string>> changes = {}) {
    // A vector of pairs keeps the members in a fixed order, which a map would not. Values are raw
    // JSON, so strings bring their own quotes.
    std::vector<std::pair<std::string, std::string>> members{
        {"schema_version", "2"},  {"exchange", R"("binance")"},  {"symbol", R"("BTC/USDT")"},
        {"timeframe", R"("1m")"}, {"candle_type", R"("solid")"}, {"show_grid", "false"},
        {"timezone", R"("UTC")"}, {"indicators", "[]"},          {"drawings", "[]"},
        {"pane_ratios", "{}"},
    };
    for (auto& [key, value] : changes) {
        auto it = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == key; });
        if (it == members.end()) {
            // An empty value only removes a key that is present; for an unknown key it would
            // append a member without a value and make the text invalid JSON.
            members.emplace_back(key, value);
        } else if (value.empty()) {
            members.erase(it);
        } else {
            it->second = value;
        }
    }
    std::string out = "{";
    for (const auto& [key, value] : members) {
        // The opening brace is already in the text, so a length above 1 means that a member
        // precedes this one and a comma is due.
        if (out.size() > 1) out += ",";
        out += "\"" + key + "\":" + value;
    }
    return out + "}";
}

// Builds arrays inside one another, so nested(2) is [[]]. Placed as a member value, it sits one
// level deeper because of the enclosing object.
std::string nested(int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
}

TEST(ChartLayoutReading, Refusals) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // a part of the message
    };
    // Some rows sit right at a limit: 4294967296 is one more than 32 unsigned bits hold, and 127
    // arrays plus the layout object make 128 levels. The array of nine is one short of the ten
    // required fields, yet the message counts all 14, optional ones included.
    const Case cases[] = {
        {"missing required field", layout({{"exchange", ""}}), "missing field `exchange`"},
        {"key in another case names no field", layout({{"exchange", ""}, {"Exchange", R"("x")"}}), "missing field `exchange`"},
        {"null scale mode", layout({{"price_scale_mode", "null"}}), "invalid type"},
        {"schema version with a point", layout({{"schema_version", "2.0"}}), "invalid type"},
        {"negative schema version", layout({{"schema_version", "-1"}}), "-1"},
        {"schema version beyond 32 bits", layout({{"schema_version", "4294967296"}}), "4294967296"},
        {"range of one number", layout({{"manual_price_range", "[1]"}}), "invalid length 1"},
        {"range of three numbers", layout({{"manual_price_range", "[1,2,3]"}}), ""},
        {"fractional timestamp",
         layout({{"drawings", R"([{"id":"d","tool":"ray","points":[{"timestamp":1.5,"price":1}],)"
                              R"("style":{"color":"#fff","width":1,"dashed":false,"show_label":true}}])"}}),
         "invalid type"},
        {"drawing without style", layout({{"drawings", R"([{"id":"d","tool":"ray","points":[]}])"}}), "missing field `style`"},
        {"drawing array of four",
         layout({{"drawings", R"([["d","ray",[],{"color":"#fff","width":1,"dashed":false,"show_label":true}]])"}}),
         "invalid length 4, expected struct DrawingInstance with 5 elements"},
        {"unknown tool", layout({{"drawings", R"([{"id":"d","tool":"circle","points":[],"style":{}}])"}}),
         "unknown variant `circle`"},
        {"bare other kind",
         layout({{"indicators", R"([{"id":"o","kind":"other","pane":"main","params":{},)"
                                R"("style":{"color":"#fff","width":1},"visible":true}])"}}),
         ""},
        {"upper-case kind",
         layout({{"indicators", R"([{"id":"o","kind":"MA","pane":"main","params":{},)"
                                R"("style":{"color":"#fff","width":1},"visible":true}])"}}),
         "unknown variant `MA`"},
        {"two values", layout() + " " + layout(), "trailing characters"},
        {"empty file", "", ""},
        {"white space only", "  \n\t ", ""},
        {"not a record", "42", "invalid type"},
        {"128 levels", layout({{"future", nested(127)}}), "recursion limit exceeded"},
        {"array form of nine", R"([2,"b","s","1m","solid",false,"UTC",[],[]])",
         "invalid length 9, expected struct ChartLayout with 14 elements"},
    };
    for (const Case& c : cases) {
        const auto result = parse_chart_layout(c.text);
        // The assertion leaves the whole test, so rows after the first accepted text do not run;
        // the name tells which row it was.
        ASSERT_FALSE(result.has_value()) << c.name;
        // An empty expected part is found in every string, so those rows check only that the text
        // is refused.
        EXPECT_NE(result.error().message.find(c.error), std::string::npos) << c.name << ": " << result.error().message;
    }
    // Two equal values are still a repeated field.
    const std::string without = layout({{"show_grid", ""}});
    // Drops the closing brace and appends the field twice. The base text was built without
    // show_grid, so the two appended members are the only ones.
    const auto repeated = parse_chart_layout(without.substr(0, without.size() - 1) + R"(,"show_grid":false,"show_grid":false})");
    ASSERT_FALSE(repeated.has_value());
    EXPECT_EQ(repeated.error().message, "duplicate field `show_grid`");
}

TEST(ChartLayoutReading, DefaultsNullsAndSkippedKeys) {
    // The ten required fields alone are enough. This result is also the yardstick for the null and
    // array forms below.
    const auto plain = parse_chart_layout(layout());
    ASSERT_TRUE(plain.has_value()) << plain.error().to_string();
    EXPECT_EQ(plain->library_geometry, std::nullopt);
    EXPECT_EQ(plain->price_scale_mode, "linear");
    EXPECT_EQ(plain->manual_price_range, std::nullopt);
    EXPECT_EQ(plain->percent_anchor, std::nullopt);

    const auto nulls =
        parse_chart_layout(layout({{"library_geometry", "null"}, {"manual_price_range", "null"}, {"percent_anchor", "null"}}));
    ASSERT_TRUE(nulls.has_value()) << nulls.error().to_string();
    // For these three optional fields null means the same as a missing key. price_scale_mode is
    // different: it has a default when missing, but null is refused.
    EXPECT_EQ(*nulls, *plain);

    // The parser takes schema versions below and above the current 2. Turning down a newer one is
    // left to the code that loads the file.
    const auto versions = {"0", "3"};
    for (const char* version : versions) {
        const auto read = parse_chart_layout(layout({{"schema_version", version}}));
        ASSERT_TRUE(read.has_value()) << version;
    }

    // One text gathers the lenient cases: unknown keys at the top and inside a style, an enum
    // written as an object with null, integers where doubles are stored, and repeated keys inside
    // maps. The padding has 126 arrays plus the object, 127 levels, the deepest that still reads.
    const auto full = parse_chart_layout(layout({
        {"drawings", "[" + kDrawing +
                         R"(,{"id":"t","tool":{"fibonacci":null},"points":[],)"
                         R"("style":{"color":"#fff","width":2,"dashed":true,"show_label":false,"later":1},"text":"note"}])"},
        {"indicators", "[" + kIndicator +
                           R"(,{"id":"v","kind":{"other":"vwap"},"pane":"subpane",)"
                           R"("params":{"b":1,"a":2,"b":3},"style":{"color":"#fff","width":1},"visible":false}])"},
        {"pane_ratios", R"({"x":0.5,"x":0.25})"},
        {"manual_price_range", "[100, 200]"},
        {"percent_anchor", "5"},
        {"library_geometry", R"({"x":1,"y":2,"width":0.72,"height":4})"},
        {"added_by_a_later_version", R"({"deep":[1,{"a":null}]})"},
        {"padding", nested(126)},
    }));
    ASSERT_TRUE(full.has_value()) << full.error().to_string();
    ASSERT_EQ(full->drawings.size(), 2u);
    EXPECT_EQ(full->drawings[0].text, std::nullopt);
    EXPECT_EQ(full->drawings[1].tool, klinechart::DrawingTool::Fibonacci);
    EXPECT_EQ(full->drawings[1].text, "note");
    ASSERT_EQ(full->indicators.size(), 2u);
    EXPECT_EQ(full->indicators[1].kind, klinechart::IndicatorKind::other("vwap"));
    // In a map a repeated key is no error and the last value wins: b is 1, then 3. A repeated
    // field of the record itself is refused.
    EXPECT_EQ(full->indicators[1].params, (klinechart::IndicatorParams{{"a", 2}, {"b", 3}}));
    EXPECT_EQ(full->pane_ratios, (std::map<std::string, double>{{"x", 0.25}}));
    EXPECT_EQ(full->manual_price_range, (std::array<double, 2>{100, 200}));
    EXPECT_EQ(full->percent_anchor, 5.0);
    // The width is stored as a float, so it must be compared with 0.72f; the double 0.72 is a
    // different number.
    EXPECT_EQ(full->library_geometry->width, 0.72f);

    // In the array form the position stands for the field name. Ten elements cover the required
    // fields, the four left out at the end take their defaults, and white space around the value
    // is allowed.
    const auto array_form = parse_chart_layout(R"(  [2,"binance","BTC/USDT","1m","solid",false,"UTC",[],[],{}]  )");
    ASSERT_TRUE(array_form.has_value()) << array_form.error().to_string();
    EXPECT_EQ(*array_form, *plain);
}

TEST(ChartLayoutReading, RoundTrip) {
    auto original = ChartLayout::make("okx", "ETH-USDT-SWAP", "4h");
    EXPECT_EQ(original.schema_version, 2u);
    EXPECT_EQ(original.candle_type, "solid");
    EXPECT_EQ(original.timezone, "UTC");
    EXPECT_FALSE(original.show_grid);
    EXPECT_EQ(original.price_scale_mode, "linear");
    original.indicators.push_back(klinechart::IndicatorInstance::make("macd-1", klinechart::IndicatorKindId::Macd));
    original.indicators.push_back(klinechart::IndicatorInstance::make("x-2", klinechart::IndicatorKind::other("x")));
    auto drawing = klinechart::DrawingInstance::make("draw-1", klinechart::DrawingTool::PriceChannel);
    // Values that a careless number path would change: 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, so timestamps must stay integers all the way. The prices need enough
    // digits to come back bit for bit.
    drawing.points = {{-5, 1.25}, {9007199254740993, -0.1}, {3, 1e-300}};
    // The quote inside the text has to be escaped on writing and restored on reading.
    drawing.text = "chan\"nel";
    original.drawings.push_back(drawing);
    original.drawings.push_back(klinechart::DrawingInstance::make("draw-2", klinechart::DrawingTool::Text));
    original.manual_price_range = std::array<double, 2>{0.1, 0.30000000000000004};
    original.percent_anchor = 42.5;
    original.library_geometry = WindowGeometry{1, 2, 0.72f, 4};

    const std::string text = original.to_json_pretty();
    // Whole doubles are written with ".0", so 26 appears as 26.0.
    EXPECT_NE(text.find(R"("long": 26.0,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("text": null)"), std::string::npos);
    const auto back = parse_chart_layout(text);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, original);
    // Writing the record again must give the identical text, which also fixes the member order and
    // number format.
    EXPECT_EQ(back->to_json_pretty(), text);
}

}  // namespace
}  // namespace orvane::chart
