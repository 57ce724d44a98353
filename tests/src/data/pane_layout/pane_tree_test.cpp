/*
 * Takes pane layout trees from JSON text or values into PaneNode, writes them back and compares,
 * matching read errors by substring. Other tests build trees in code to check float ratios, deep
 * copies, lookups, renames and axis words. The last test compares fits_layout_file with a real
 * write-and-parse round trip at the deepest nesting the parser takes. Each test builds its own
 * trees, so none depends on another having run.
 */
#include "src/data/pane_layout/pane_tree.hpp"

#include "tests/support/pane_tree_fixture.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace orvane::data {
namespace {

using testing::pane;
using testing::split;
using testing::text;
using testing::tree;

TEST(PaneTree, ReadsAndWritesTheJsonForm) {
    struct Case {
        const char* name;
        std::string input;
        // Left empty, this skips the exact text comparison, and the case then checks just the
        // round trip.
        std::string written;
    };
    // The array form lists fields in the order kind, id, axis, ratio, a, b, and a kind may also be
    // an index: 0 reads as a pane, 1 as a split. Null and {} stay distinct, so `["chart",null]` is
    // written with a null config and `[null,{}]` with a null type and an empty object.
    const Case cases[] = {
        {"lone chart pane", R"({"kind":"pane","id":"p1","data":{"type":"chart","config":{}}})",
         R"({"kind":"pane","id":"p1","data":{"type":"chart","config":{}}})"},
        {"empty data", R"({"kind":"pane","id":"p","data":{}})", R"({"kind":"pane","id":"p","data":{"type":null,"config":null}})"},
        {"keys in any order, extra key dropped",
         R"({"id":"p","kind":"pane","data":{"config":{"x":1},"type":"ticker","more":true},"extra":2})",
         R"({"kind":"pane","id":"p","data":{"type":"ticker","config":{"x":1}}})"},
        {"integer ratio", split("s", "vertical", pane("a", "chart"), pane("b", "agent"), "1"),
         R"({"kind":"split","id":"s","axis":"vertical","ratio":1.0,"a":{"kind":"pane","id":"a","data":{"type":"chart","config":{}}},"b":{"kind":"pane","id":"b","data":{"type":"agent","config":{}}}})"},
        {"positional forms", R"(["split","s","horizontal",0.5,["pane","a",["chart",null]],[0,"b",[null,{}]]])",
         R"({"kind":"split","id":"s","axis":"horizontal","ratio":0.5,"a":{"kind":"pane","id":"a","data":{"type":"chart","config":null}},"b":{"kind":"pane","id":"b","data":{"type":null,"config":{}}}})"},
        {"a nested kind given by position",
         split("s", "vertical",
               R"({"kind":1,"id":"t","axis":"vertical","ratio":0.25,"a":)" + pane("a", "x") + ",\"b\":" + pane("b", "y") + "}",
               pane("c", "z")),
         ""},
    };
    for (const auto& c : cases) {
        auto node = read_tree_text(c.input);
        ASSERT_TRUE(node) << c.name << ": " << node.error();
        if (!c.written.empty()) {
            EXPECT_EQ(text(*node), c.written) << c.name;
        }
        // The second read goes through a value instead of text, so both readers have to agree on
        // the same tree, including for inputs whose written form differs from what was read.
        auto again = read_tree_value(serialize_tree(*node));
        ASSERT_TRUE(again) << c.name;
        EXPECT_EQ(*again, *node) << c.name;
    }
}

TEST(PaneTree, ReadFailuresNameTheField) {
    // Some inputs have more than one fault, which pins down the one reported: the third lacks both
    // `axis` and `a`, and `axis` is named. The array `["split","s","vertical"]` counts as length 2
    // because the kind is not counted, leaving id and axis out of the five elements id, axis,
    // ratio, a and b.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"id":"p","data":{}})", "missing field `kind`"},
        {R"({"kind":"pane","id":"p"})", "missing field `data`"},
        {R"({"kind":"split","id":"s","ratio":0.5,"b":{"kind":"pane","id":"b","data":{}}})", "missing field `axis`"},
        {R"({"kind":"pane","kind":"pane","id":"p","data":{}})", "duplicate field `kind`"},
        {R"({"kind":"Pane","id":"p","data":{}})", "unknown variant `Pane`, expected `pane` or `split`"},
        {R"({"kind":"split","id":"s","axis":"Vertical","ratio":0.5,"a":{},"b":{}})",
         "unknown variant `Vertical`, expected `horizontal` or `vertical`"},
        {R"({"kind":"split","id":"s","axis":"vertical","ratio":"0.5","a":{},"b":{}})",
         "invalid type: string \"0.5\", expected f32"},
        {R"(["split","s","vertical"])", "invalid length 2, expected struct variant PaneNode::Split with 5 elements"},
        {R"({"kind":"pane","id":"p","data":{}} {})", "trailing characters"},
    };
    for (const auto& [input, message] : cases) {
        auto node = read_tree_text(input);
        ASSERT_FALSE(node) << input;
        EXPECT_NE(node.error().find(message), std::string::npos) << input << " gave " << node.error();
    }
}

TEST(PaneTree, RatioIsWrittenWidenedAndReadsBackExactly) {
    // 0.72 has no exact float form. The nearest float, widened to double, prints as
    // 0.7200000286102295, and narrowing that gives the same float again, which is why the ratio
    // can be compared with plain equality below.
    PaneNode node = make_split_node("s", Axis::Vertical, 0.72f, make_pane_node("a", {}), make_pane_node("b", {}));
    const std::string written = text(node);
    EXPECT_NE(written.find("\"ratio\":0.7200000286102295"), std::string::npos) << written;
    auto back = read_tree_text(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(as_split(*back)->ratio, 0.72f);

    PaneNode copy = node.clone();
    // The children hang behind pointers, so a shallow copy would rename the source's pane as well.
    as_pane(*as_split(copy)->a)->id = "changed";
    EXPECT_EQ(as_pane(*as_split(node)->a)->id, "a") << "a copy shares nothing with its source";
}

TEST(PaneTree, Queries) {
    // root split "p2" shares its id with a pane: lookups by pane id never match splits.
    PaneNode t = tree(
        split("p2", "vertical", pane("p1", "chart"), split("s2", "horizontal", pane("p2", "orderbook"), pane("p3", "agent"))));
    // Depth counts the splits above the deepest pane: p2 lies under the root and s2, giving 2,
    // while a lone pane has depth 0.
    EXPECT_EQ(count_panes_and_depth(t), (PaneCountAndDepth{3, 2}));
    EXPECT_EQ(count_panes_and_depth(tree(pane("x", "chart"))), (PaneCountAndDepth{1, 0}));
    auto panes = collect_panes(t);
    ASSERT_EQ(panes.size(), 3u);
    // Panes are collected with `a` before `b` at each split, so p3 comes last.
    EXPECT_EQ(*panes[2].id, "p3");
    EXPECT_EQ(find_module_data(t, "p2")->type, "orderbook");
    EXPECT_FALSE(find_module_data(t, "s2"));
    EXPECT_FALSE(rename_pane(t, "s2", "x"));
    EXPECT_TRUE(rename_pane(t, "p2", "renamed"));
    // The root split still answers to "p2" after the rename, which changed just the pane of that
    // id.
    EXPECT_EQ(node_id(t), "p2");
    EXPECT_TRUE(find_module_data(t, "renamed"));
}

TEST(PaneTree, AxisWords) {
    // Words for panes side by side (left, columns) give Vertical, and words for panes above one
    // another (top, row, stacked) give Horizontal. Case and surrounding spaces are ignored; an
    // unknown, empty or absent word gives no axis.
    const std::pair<const char*, std::optional<Axis>> cases[] = {
        {" Left ", Axis::Vertical},    {"row", Axis::Horizontal}, {"TOP", Axis::Horizontal},  {"columns", Axis::Vertical},
        {"stacked", Axis::Horizontal}, {"v", Axis::Vertical},     {"diagonal", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [word, axis] : cases) EXPECT_EQ(parse_axis_word(word), axis) << word;
    EXPECT_EQ(parse_axis_word(std::nullopt), std::nullopt);
    EXPECT_TRUE(testing::is_uuid(new_node_id()));
    EXPECT_NE(new_node_id(), new_node_id());
}

// `splits` splits one inside another, the last pane below them all holding `config`.
PaneNode split_chain(std::size_t splits, json::Value config = json::Object{}) {
    PaneNode node = make_pane_node("deep", ModuleData{std::string("chart"), std::move(config)});
    for (std::size_t k = 0; k < splits; ++k) {
        // The tree so far becomes the first child of a new split, so each pass adds one level on
        // top. With three splits the path down is s2, s1, s0, then "deep".
        node = make_split_node(fmt::format("s{}", k), Axis::Vertical, 0.5f, std::move(node),
                               make_pane_node(fmt::format("p{}", k), ModuleData{std::string("ticker"), json::Object{}}));
    }
    return node;
}

// What the check takes is exactly what reads back: the tree written under "tree", as a layout
// file holds it, then read by the reader, at the bound and one past it, by splits and by settings.
TEST(PaneTree, FitsALayoutFileExactlyWhenItsTextReadsBack) {
    const auto reads_back = [](const PaneNode& tree) {
        json::Object file;
        file.insert("tree", tree.to_value());
        return json::parse(json::to_text(json::Value(std::move(file)))).has_value();
    };
    // The bound is found by trying the real parser, not written down here: the loop stops at the
    // first chain that fails to read, leaving `deepest` as the last length that worked.
    std::size_t deepest = 0;
    while (reads_back(split_chain(deepest + 1))) ++deepest;
    // Also keeps `deepest - 5` below from wrapping round, since the count is unsigned.
    EXPECT_GT(deepest, 100u);
    EXPECT_TRUE(fits_layout_file(split_chain(deepest)));
    EXPECT_FALSE(fits_layout_file(split_chain(deepest + 1)));

    // Five passes give `[[[[[{}]]]]]`. Each array costs the reader one level, as a split does, so
    // five fewer splits land exactly on the bound and four fewer land one past it.
    json::Value nested = json::Object{};
    for (int k = 0; k < 5; ++k) {
        json::Array around;
        around.push_back(std::move(nested));
        nested = json::Value(std::move(around));
    }
    // Asks the parser first, so a wrong assumption about the level count stops the test before
    // fits_layout_file is judged by it.
    ASSERT_TRUE(reads_back(split_chain(deepest - 5, nested)));
    EXPECT_TRUE(fits_layout_file(split_chain(deepest - 5, nested)));
    ASSERT_FALSE(reads_back(split_chain(deepest - 4, nested)));
    EXPECT_FALSE(fits_layout_file(split_chain(deepest - 4, nested)));
}

}  // namespace
}  // namespace orvane::data
