/*
 * Checks how JSON from an agent becomes typed directives, chart requests and pane trees, and pins
 * the exact refusal texts. Small templates parse a text and either hand back the wanted variant
 * alternative or the error as a string, so each expectation stays on one line. The directives
 * accept alternative key names and an array form, but are strict about the types of many fields.
 * The lenient readers and the pane tree round trip are tested on their own.
 */
#include "src/data/agent/agent_directives.hpp"
#include "src/data/pane_layout/pane_node.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace json = platform::json;
using namespace orvane::data;

namespace {

// A text that parses gives "<read>", so an unexpected success shows up as a plain mismatch rather
// than as access to an absent error.
template <typename T>
std::string error_of(std::string_view text) {
    auto r = json::from_text<T>(text);
    return r ? "<read>" : r.error().to_string();
}

// Parses T and takes the alternative Alt out of its action variant. ASSERT macros cannot be used
// in a function that returns a value, so a failure is recorded with EXPECT and a default Alt is
// returned, which lets the caller's checks run on. The streamed message is evaluated only on
// failure, so the error is not touched when a value is present.
template <typename Alt, typename T>
Alt read_as(std::string_view text) {
    auto r = json::from_text<T>(text);
    EXPECT_TRUE(r.has_value()) << text << ": " << r.error().to_string();
    if (!r) return Alt{};
    Alt* alt = std::get_if<Alt>(&r->action);
    EXPECT_TRUE(alt) << text;
    return alt ? std::move(*alt) : Alt{};
}

// Alt cannot be deduced from the text, so these wrappers fix the directive type and leave only the
// alternative to name.
template <typename Alt>
Alt ui(std::string_view t) {
    return read_as<Alt, UiAction>(t);
}
template <typename Alt>
Alt terminal(std::string_view t) {
    return read_as<Alt, TerminalAction>(t);
}
template <typename Alt>
Alt trade(std::string_view t) {
    return read_as<Alt, TradeAction>(t);
}
template <typename Alt>
Alt file(std::string_view t) {
    return read_as<Alt, FileAction>(t);
}

TEST(AgentDirectives, ReadsTheirVariants) {
    // The key "type" fills module_type here, just as "target" fills with and "node" fills split
    // below. An absent config reads as JSON null.
    const auto set_module = ui<UiAction::SetModule>(R"({"action":"set_module","pane":"p1","type":"chart"})");
    EXPECT_EQ(set_module.module_type, "chart");
    EXPECT_FALSE(set_module.dashboard);
    EXPECT_TRUE(set_module.config.is_null());
    EXPECT_EQ(ui<UiAction::Swap>(R"({"action":"swap","pane":"a","target":"b"})").with, "b");
    const auto resize = ui<UiAction::Resize>(R"({"action":"resize","node":"p1","ratio":1})");
    EXPECT_EQ(resize.split, "p1");
    // The integer 1 is accepted for a float field, whereas the string "0.5" is refused in
    // RefusalTexts.
    EXPECT_EQ(resize.ratio, 1.0f);
    EXPECT_FALSE(ui<UiAction::Restore>(R"({"action":"restore"})").dashboard);
    // An explicit null counts as a layout that was given; leaving the key out is an error.
    EXPECT_TRUE(ui<UiAction::SetLayout>(R"({"action":"set_layout","layout":null})").layout.is_null());
    EXPECT_FALSE(terminal<TerminalAction::DeleteDashboard>(R"({"action":"delete_dashboard","dashboard":"Main"})").confirm);
    // A null for open is accepted like a missing key, unlike a null for confirm, which is refused.
    EXPECT_FALSE(terminal<TerminalAction::CreateDashboard>(R"({"action":"create_dashboard","name":"X","open":null})").open);
    // In the array form the tag comes first and the fields follow by position.
    EXPECT_EQ(terminal<TerminalAction::SetTimezone>(R"(["set_timezone","Europe/Zurich"])").timezone, "Europe/Zurich");

    // No field of an order is required for parsing: the symbol becomes empty and the others stay
    // unset.
    const auto order = trade<TradeAction::PlaceOrder>(R"({"action":"place_order"})");
    EXPECT_EQ(order.symbol, "");
    EXPECT_FALSE(order.confirm || order.price || order.order_type || order.margin || order.leverage);
    // Order fields go through loose conversion: "65,000" becomes 65000, the number 2 becomes the
    // text "2", and "10x" leaves the leverage unset instead of failing the directive.
    const auto loose =
        trade<TradeAction::PlaceOrder>(R"({"action":"place_order","price":"65,000","leverage":"10x","order_type":2})");
    EXPECT_EQ(loose.price, 65000.0);
    EXPECT_FALSE(loose.leverage);
    EXPECT_EQ(loose.order_type, "2");
    EXPECT_EQ(trade<TradeAction::ClosePosition>(R"({"action":"close_position","id":"42"})").pos_id, "42");

    // A read knows only "paths"; the single "path" is ignored without an error and the list stays
    // empty.
    EXPECT_TRUE(file<FileAction::Read>(R"({"action":"read","path":"a.md"})").paths.empty());
    // Empty content is valid content, while a missing content key is refused.
    const auto write = file<FileAction::Write>(R"({"action":"write","content":""})");
    EXPECT_FALSE(write.path || write.force);
}

TEST(AgentDirectives, RefusalTexts) {
    struct Case {
        std::string actual;
        const char* expected;
    };
    // Two spellings of one field count as a duplicate and are reported under the main name. For
    // the tagged actions, errors about the tag carry a position and errors inside a variant's
    // fields do not. In {"action":"Close"} the value starts after ten characters, hence column 11.
    const Case cases[] = {
        {error_of<UiAction>(R"({"action":"set_module","pane":"p1","module_type":"chart","module":"book"})"),
         "duplicate field `module_type`"},
        {error_of<UiAction>(R"({"action":"swap","pane":"a"})"), "missing field `with`"},
        {error_of<UiAction>(R"({"action":"resize","node":"p1","ratio":"0.5"})"), "invalid type: string \"0.5\", expected f32"},
        {error_of<UiAction>(R"({"action":"split_matrix","pane":"p1","rows":2,"cols":3.0})"),
         "invalid type: floating point `3.0`, expected u64"},
        {error_of<UiAction>(R"({"action":"split_matrix","pane":"p1","cols":3})"), "missing field `rows`"},
        {error_of<UiAction>(R"({"action":"set_layout"})"), "missing field `layout`"},
        {error_of<UiAction>(R"({"action":"Close","pane":"p1"})"),
         "unknown variant `Close`, expected one of `set_module`, `update_config`, `split`, `split_matrix`, `close`, "
         "`swap`, `maximize`, `restore`, `focus`, `resize`, `set_layout`, `apply_preset` at line 1 column 11"},
        {error_of<UiAction>("42"), "invalid type: integer `42`, expected internally tagged enum UiAction at line 1 column 1"},
        {error_of<TerminalAction>(R"({"action":"delete_dashboard","dashboard":"Main","confirm":"true"})"),
         "invalid type: string \"true\", expected a boolean"},
        {error_of<TerminalAction>(R"({"action":"delete_dashboard","dashboard":"Main","confirm":null})"),
         "invalid type: null, expected a boolean"},
        {error_of<TerminalAction>(R"({"action":"set_alert_sound"})"), "missing field `enabled`"},
        {error_of<TerminalAction>(R"(["set_timezone"])"),
         "invalid length 0, expected struct variant TerminalAction::SetTimezone with 1 element"},
        {error_of<TradeAction>(R"({"action":"close_position","id":"42","pos_id":"7"})"), "duplicate field `pos_id`"},
        {error_of<TradeAction>(R"({"action":"cancel"})"),
         "unknown variant `cancel`, expected one of `place_order`, `cancel_order`, `close_position` at line 1 column 11"},
        {error_of<FileAction>(R"({"action":"read","paths":"a.md"})"), "invalid type: string \"a.md\", expected a sequence"},
        {error_of<FileAction>(R"({"action":"write","path":"a.md"})"), "missing field `content`"},
        {error_of<ChartRequest>(R"({"from":1,"since":2})"), "duplicate field `start` at line 1 column 11"},
        {error_of<LegacyMsg>(R"([])"), "invalid length 0, expected struct LegacyMsg with 3 elements at line 1 column 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(AgentDirectives, ChartRequestTakesLooseValues) {
    // The keys "from" and "to" fill start and end. A numeric time is kept as its digits, and the
    // candle count may arrive as a string.
    auto r = json::from_text<ChartRequest>(R"({"symbol":"BTC/USDT","from":1700000000000,"to":"2024-01-31","candles":"150"})");
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(r->start, "1700000000000");
    EXPECT_EQ(r->end, "2024-01-31");
    EXPECT_EQ(r->candles, 150u);
    // An empty array is enough for a ChartRequest, whose fields all have defaults; LegacyMsg
    // refuses the same input.
    auto empty = json::from_text<ChartRequest>("[]");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->symbol, "");
}

TEST(LenientReaders, Table) {
    // The parse result is dereferenced unchecked, so every text in these tables must be valid
    // JSON.
    const auto v = [](std::string_view text) { return *json::parse(text); };
    struct F64 {
        const char* text;
        std::optional<double> expected;
    };
    // Outer white space, including Unicode spaces, is trimmed first, then leading dollar signs and
    // the separators "," and "_" are dropped: "$1,234.50" becomes 1234.5. The order shows in "$
    // 12", where the space left behind the sign makes the number invalid.
    const F64 f64[] = {
        {R"("$1,234.50")", 1234.5},
        {R"(" 12 ")", 12},
        {R"("1_000")", 1000},
        {R"("$ 12")", std::nullopt},
        {R"("12 USD")", std::nullopt},
        {"true", std::nullopt},
        {"7", 7},
        {"null", std::nullopt},
        {R"("-.5e1")", -5},
        {R"(".")", std::nullopt},
        {R"("\u00a012\u3000")", 12},
        {R"("$$-inf")", -HUGE_VAL},
        {"[1]", std::nullopt},
    };
    for (const auto& c : f64) EXPECT_EQ(lenient_f64(v(c.text)), c.expected) << c.text;
    // NaN is unequal to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(*lenient_f64(v(R"("NaN")"))));

    struct U64 {
        const char* text;
        std::optional<std::uint64_t> expected;
    };
    // Counts are read more strictly than prices: spaces and a plus sign pass, but separators,
    // fractions, exponents and even "-0" do not. The last row is 2^64, one more than the type can
    // hold.
    const U64 u64[] = {
        {R"("300")", 300},
        {R"(" +300 ")", 300},
        {R"("3e2")", std::nullopt},
        {R"("300.0")", std::nullopt},
        {R"("-1")", std::nullopt},
        {"300.0", std::nullopt},
        {"300", 300},
        {R"("-0")", std::nullopt},
        {R"("1,000")", std::nullopt},
        {R"("")", std::nullopt},
        {R"("18446744073709551616")", std::nullopt},
    };
    for (const auto& c : u64) EXPECT_EQ(lenient_u64(v(c.text)), c.expected) << c.text;

    // Numbers keep their JSON form, so 2.0 stays "2.0", and strings are not trimmed. A boolean
    // gives nothing.
    EXPECT_EQ(lenient_string(v("5")), "5");
    EXPECT_EQ(lenient_string(v("-7")), "-7");
    EXPECT_EQ(lenient_string(v("2.0")), "2.0");
    EXPECT_EQ(lenient_string(v("2.5")), "2.5");
    EXPECT_EQ(lenient_string(v(R"("  x ")")), "  x ");
    EXPECT_EQ(lenient_string(v("false")), std::nullopt);
}

TEST(PaneTree, ReadsNestedNodesAndWritesTagFirst) {
    // An empty data object is enough for a pane, but the data key itself must be present.
    auto pane = PaneNode::from_text(R"({"kind":"pane","id":"p","data":{}})");
    ASSERT_TRUE(pane.has_value());
    const auto& p = std::get<PaneNode::Pane>(pane->node);
    EXPECT_FALSE(p.data.type);
    EXPECT_TRUE(p.data.config.is_null());
    EXPECT_EQ(error_of<PaneNode>(R"({"kind":"pane","id":"p"})"), "missing field `data`");
    EXPECT_EQ(error_of<PaneNode>(R"({"kind":1,"id":"p"})"),
              "invalid type: integer `1`, expected variant identifier at line 1 column 9");
    // Axis names are case-sensitive, and this error is reported ahead of the equally unusable
    // empty children.
    EXPECT_EQ(error_of<PaneNode>(R"({"kind":"split","id":"s","axis":"Vertical","ratio":0.5,"a":{},"b":{}})"),
              "unknown variant `Vertical`, expected `horizontal` or `vertical`");

    // Mixes the accepted spellings on purpose: id before kind, an axis given as an object, kind
    // and axis given as numbers, and a pane given as an array. Writing must bring them all to one
    // form.
    const char* tree = R"({"id":"s","kind":"split","axis":{"vertical":{}},"ratio":0.72,
        "a":{"kind":1,"id":"s2","axis":0,"ratio":0.5,
             "a":{"kind":"pane","id":"p1","data":{"type":"chart","config":{"z":1,"a":[true]}}},
             "b":["pane","p2",["orderbook"]]},
        "b":{"kind":"pane","id":"p3","data":{"module_type":"ticker"}}})";
    auto split = PaneNode::from_text(tree);
    ASSERT_TRUE(split.has_value()) << split.error().to_string();
    const std::string written = split->to_pretty();
    // The kind is written first although the input starts with the id. The ratio is held in single
    // precision, so 0.72 is written as 0.7200000286102295.
    EXPECT_TRUE(
        written.starts_with("{\n  \"kind\": \"split\",\n  \"id\": \"s\",\n  \"axis\": \"vertical\",\n"
                            "  \"ratio\": 0.7200000286102295,\n  \"a\": {\n    \"kind\": \"split\""))
        << written;
    // The config keeps the key order of the input, with z before a, instead of being sorted.
    EXPECT_NE(written.find("\"config\": {\n          \"z\": 1,\n          \"a\": [\n            true"), std::string::npos)
        << written;
    auto again = PaneNode::from_text(written);
    ASSERT_TRUE(again.has_value());
    // The longer ratio text reads back to the same single-precision value, so the round trip
    // compares equal.
    EXPECT_EQ(*again, *split);
    EXPECT_EQ(split->clone(), *split);
    auto from_value = PaneNode::from_value(split->to_value());
    ASSERT_TRUE(from_value.has_value());
    EXPECT_EQ(*from_value, *split);
    const auto& b = std::get<PaneNode::Pane>(std::get<PaneNode::Split>(split->node).b->node);
    EXPECT_FALSE(b.data.type);  // "module_type" is no key of a module
}

}  // namespace
