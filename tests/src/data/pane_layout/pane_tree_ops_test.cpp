/*
 * Checks the edits made to a pane tree: splitting, dropping, tiling, removing, swapping, changing
 * a module or its config, and pushing a market to many panes. Most tests build a fresh tree, edit
 * it in place by node id and then look at its shape, ids or JSON text. Removal instead takes the
 * tree over and hands back what is left, if anything. For many of the edits a true result means
 * only that the id was found, so the tests check separately whether anything changed.
 */
#include "src/data/pane_layout/pane_tree_ops.hpp"

#include "tests/support/pane_tree_fixture.hpp"

#include <gtest/gtest.h>

namespace orvane::data {
namespace {

using testing::is_uuid;
using testing::pane;
using testing::split;
using testing::text;
using testing::tree;

// p1 | (p2 over p3), the root split "root", the inner split "inner".
PaneNode three_panes() {
    return tree(split("root", "vertical", pane("p1", "chart", R"({"symbol":"BTC/USDT"})"),
                      split("inner", "horizontal", pane("p2", "orderbook"), pane("p3", "agent"))));
}

// The pane ids of a tree in tree order.
std::vector<std::string> ids(const PaneNode& t) {
    std::vector<std::string> out;
    for (const auto& p : collect_panes(t)) out.push_back(*p.id);
    return out;
}

TEST(PaneTreeOps, SplitKeepsThePaneFirst) {
    PaneNode t = three_panes();
    ASSERT_TRUE(pane_tree_split_at(t, "p2", Axis::Vertical));
    // From the root's second side, inner, to inner's first side, where the new split now stands in
    // p2's place.
    const PaneNode::Split& made = *as_split(*as_split(*as_split(t)->b)->a);
    EXPECT_EQ(made.axis, Axis::Vertical);
    EXPECT_EQ(made.ratio, 0.5f);
    EXPECT_EQ(node_id(*made.a), "p2");
    EXPECT_TRUE(is_uuid(made.id));
    EXPECT_TRUE(is_uuid(node_id(*made.b)));
    EXPECT_NE(made.id, node_id(*made.b));
    // The pane made by a split starts with no type and a null config.
    EXPECT_EQ(as_pane(*made.b)->data, (ModuleData{std::nullopt, json::Value()}));

    // A split id is found but nothing changes.
    PaneNode u = three_panes();
    // The tree's text is taken before a run of edits aimed at the wrong kind of node, so one
    // comparison at the end covers them all.
    const std::string before = text(u);
    EXPECT_TRUE(pane_tree_split_at(u, "inner", Axis::Vertical));
    EXPECT_TRUE(pane_tree_drop_split(u, "inner", "x", {}, "left"));
    EXPECT_TRUE(pane_tree_split_matrix_at(u, "inner", 2, 2));
    EXPECT_TRUE(pane_tree_set_ratio(u, "p1", 0.3f));
    // The return value says the id was found; this flag says whether it named a split, and p1 is a
    // pane.
    bool is_split = false;
    EXPECT_TRUE(pane_tree_resize_split(u, "p1", 0.3f, is_split));
    EXPECT_FALSE(is_split);
    EXPECT_EQ(text(u), before);
    EXPECT_FALSE(pane_tree_split_at(u, "nope", Axis::Vertical));
}

TEST(PaneTreeOps, DropRegions) {
    struct Case {
        const char* region;
        Axis axis;
        bool dragged_first;
    };
    // Region names are matched with their case: "Left" is treated like "center", which gives a
    // horizontal split with the dragged pane second.
    const Case cases[] = {{"left", Axis::Vertical, true},      {"right", Axis::Vertical, false},
                          {"top", Axis::Horizontal, true},     {"bottom", Axis::Horizontal, false},
                          {"center", Axis::Horizontal, false}, {"Left", Axis::Horizontal, false}};
    for (const auto& c : cases) {
        PaneNode t = tree(pane("target", "chart"));
        ASSERT_TRUE(pane_tree_drop_split(t, "target", "dragged", ModuleData{std::string("ticker"), {}}, c.region));
        const PaneNode::Split& s = *as_split(t);
        EXPECT_EQ(s.axis, c.axis) << c.region;
        EXPECT_EQ(s.ratio, 0.5f);
        EXPECT_EQ(node_id(*s.a), c.dragged_first ? "dragged" : "target") << c.region;
        EXPECT_EQ(node_id(*s.b), c.dragged_first ? "target" : "dragged") << c.region;
    }
}

// Moving a pane by drag and drop: take a copy of the dragged pane, remove it, wrap the target.
TEST(PaneTreeOps, MovePaneByDrop) {
    struct Case {
        const char* dragged;
        const char* target;
        const char* region;
        std::vector<std::string> order;
    };
    // For the first case, removing p1 collapses the root and leaves p2 over p3; p3 is then wrapped
    // with p1 after it, giving p2, p3, p1.
    const Case cases[] = {
        {"p1", "p3", "bottom", {"p2", "p3", "p1"}},
        {"p3", "p1", "left", {"p3", "p1", "p2"}},
        {"p2", "p1", "top", {"p2", "p1", "p3"}},
    };
    for (const auto& c : cases) {
        const PaneNode before = three_panes();
        auto dragged = pane_tree_find_node(before, c.dragged);
        ASSERT_TRUE(dragged && as_pane(*dragged));
        // Removal consumes the tree it is given, so it gets a clone; the original stays whole for
        // comparing the module data below.
        auto reduced = pane_tree_remove(before.clone(), c.dragged);
        ASSERT_TRUE(reduced);
        ASSERT_TRUE(pane_tree_drop_split(*reduced, c.target, as_pane(*dragged)->id, as_pane(*dragged)->data, c.region));
        EXPECT_EQ(ids(*reduced), c.order) << c.dragged << " onto " << c.target;
        EXPECT_EQ(find_module_data(*reduced, c.dragged), find_module_data(before, c.dragged));
        EXPECT_EQ(count_panes_and_depth(*reduced).panes, 3u);
    }
}

TEST(PaneTreeOps, Matrix) {
    PaneNode row = tree(pane("p", "chart"));
    ASSERT_TRUE(pane_tree_split_matrix_at(row, "p", 1, 4));
    std::vector<float> ratios;
    // A row is a chain of splits, each holding one pane first and the rest of the row second, so
    // following the second sides visits each split.
    for (const PaneNode* n = &row; as_split(*n); n = &*as_split(*n)->b) {
        EXPECT_EQ(as_split(*n)->axis, Axis::Vertical);
        ratios.push_back(as_split(*n)->ratio);
    }
    // Each ratio is one over the panes still to be placed. The first takes 1/4; a third of the
    // remaining 3/4 is again 1/4, and half of the remaining 1/2 is too, so all four are equally
    // wide.
    EXPECT_EQ(ratios, (std::vector<float>{0.25f, 1.0f / 3.0f, 0.5f}));

    PaneNode column = tree(pane("p", "chart"));
    pane_tree_split_matrix_at(column, "p", 4, 1);
    EXPECT_EQ(as_split(column)->axis, Axis::Horizontal);
    // Four panes in a chain need three nested splits, hence a depth of 3.
    EXPECT_EQ(count_panes_and_depth(column), (PaneCountAndDepth{4, 3}));

    PaneNode grid = tree(pane("p", "chart", R"({"a":1})"));
    // Rows are split first and columns inside each row. The original pane keeps its id and config
    // as the first cell, and the other three come out without a type.
    pane_tree_split_matrix_at(grid, "p", 2, 2);
    auto cells = collect_panes(grid);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(*cells[0].id, "p");
    EXPECT_EQ(json::to_text(cells[0].data->config), R"({"a":1})");
    for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(cells[i].data->type);
    EXPECT_EQ(as_split(grid)->axis, Axis::Horizontal);
    EXPECT_EQ(as_split(*as_split(grid)->a)->axis, Axis::Vertical);

    // One cell, or a zero in either direction, leaves the single pane as it was and still reports
    // it found.
    for (auto [rows, cols] : {std::pair{1u, 1u}, {0u, 3u}, {3u, 0u}}) {
        PaneNode same = tree(pane("p", "chart"));
        EXPECT_TRUE(pane_tree_split_matrix_at(same, "p", rows, cols));
        EXPECT_TRUE(as_pane(same)) << rows << "x" << cols;
    }
}

TEST(PaneTreeOps, Remove) {
    EXPECT_EQ(ids(*pane_tree_remove(three_panes(), "p1")), (std::vector<std::string>{"p2", "p3"}));
    EXPECT_EQ(node_id(*pane_tree_remove(three_panes(), "p1")), "inner") << "the survivor takes the split's place";
    EXPECT_EQ(node_id(*pane_tree_remove(three_panes(), "inner")), "p1") << "a split goes with its subtree";
    // With p3 gone the inner split has one child left, so p2 moves up to be the root's second
    // side.
    auto kept = pane_tree_remove(three_panes(), "p3");
    EXPECT_EQ(node_id(*kept), "root");
    EXPECT_EQ(node_id(*as_split(*kept)->b), "p2");
    EXPECT_EQ(ids(*pane_tree_remove(three_panes(), "absent")), (std::vector<std::string>{"p1", "p2", "p3"}));
    // Removing the root, be it a lone pane or a split, leaves no tree, and the result is empty.
    EXPECT_FALSE(pane_tree_remove(tree(pane("only", "chart")), "only"));
    EXPECT_FALSE(pane_tree_remove(three_panes(), "root"));
}

TEST(PaneTreeOps, SwapMovesContentsNotIds) {
    PaneNode t = three_panes();
    ASSERT_TRUE(pane_tree_swap(t, "p1", "p3"));
    EXPECT_EQ(ids(t), (std::vector<std::string>{"p1", "p2", "p3"}));
    EXPECT_EQ(find_module_data(t, "p1")->type, "agent");
    EXPECT_EQ(json::to_text(find_module_data(t, "p3")->config), R"({"symbol":"BTC/USDT"})");
    // Unlike the splitting edits, a swap reports false when it has nothing to do: the same pane
    // twice, an unknown id, or a split's id.
    EXPECT_FALSE(pane_tree_swap(t, "p1", "p1"));
    EXPECT_FALSE(pane_tree_swap(t, "p1", "absent"));
    EXPECT_FALSE(pane_tree_swap(t, "inner", "p1"));
}

TEST(PaneTreeOps, ConfigMergeAndNull) {
    PaneNode t = three_panes();
    ASSERT_TRUE(pane_tree_update_config(t, "p1", *json::parse(R"({"timeframe":"4h","symbol":"ETH/USDT"})")));
    // A merge overwrites a key where it stands and appends a new one, so symbol stays ahead of
    // timeframe.
    EXPECT_EQ(json::to_text(find_module_data(t, "p1")->config), R"({"symbol":"ETH/USDT","timeframe":"4h"})");

    bool changed = false;
    // Merging null keeps the config as it is, yet the pane still counts as changed. On a split's
    // id the call returns true and the flag stays false.
    ASSERT_TRUE(pane_tree_merge_config(t, "p1", json::Value(), changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(json::to_text(find_module_data(t, "p1")->config), R"({"symbol":"ETH/USDT","timeframe":"4h"})");
    changed = false;
    EXPECT_TRUE(pane_tree_merge_config(t, "inner", json::Value(), changed));
    EXPECT_FALSE(changed);

    // Updating with null, unlike merging it, replaces the whole config by null.
    ASSERT_TRUE(pane_tree_update_config(t, "p1", json::Value()));
    EXPECT_TRUE(find_module_data(t, "p1")->config.is_null());

    // Reset first, so that a true seen below comes from this call.
    changed = false;
    ASSERT_TRUE(pane_tree_set_module(t, "p2", "ticker", json::Value(json::Array{}), changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(find_module_data(t, "p2"), (ModuleData{std::string("ticker"), json::Array{}}));
    EXPECT_TRUE(pane_tree_set_module_kind(t, "p2", "trades"));
    EXPECT_EQ(find_module_data(t, "p2")->type, "trades");
    EXPECT_TRUE(as_split(*pane_tree_find_node(t, "inner")));
    EXPECT_FALSE(pane_tree_find_node(t, "absent"));
}

TEST(PaneTreeOps, MarketPush) {
    auto push = [](std::string scope, std::optional<std::string> exchange, std::optional<std::string> timeframe) {
        // The tree is built anew for each push, so no count depends on an earlier one. It has one
        // pane of each type, among them a tape without a config and a trades pane whose config is
        // an array.
        PaneNode t =
            tree(split("s1", "vertical", split("s2", "horizontal", pane("c", "Chart"), pane("b", "orderbook")),
                       split("s3", "horizontal",
                             split("s4", "vertical", pane("t", "ticker"), R"({"kind":"pane","id":"n","data":{"type":"tape"}})"),
                             split("s5", "vertical", pane("arr", "trades", "[1]"), pane("x", "agent")))));
        // One counter is shared by the visits to all panes, so it ends as the number of panes
        // changed.
        std::size_t changed = 0;
        pane_tree_for_each_pane(
            t, [&](ModuleData& d) { apply_market_to_pane(d, scope, exchange, std::nullopt, timeframe, changed); });
        return std::pair{changed, text(t)};
    };
    EXPECT_EQ(push("books", "okx", std::nullopt).first, 1u);
    // No pane here answers to the scope "panes", whereas an empty scope reaches every kind that
    // takes a market.
    EXPECT_EQ(push("panes", "okx", std::nullopt).first, 0u);
    EXPECT_EQ(push("", "okx", std::nullopt).first, 4u) << "chart, book, ticker, tape; the array config is skipped";
    EXPECT_EQ(push("tape", "okx", std::nullopt).first, 1u);
    EXPECT_EQ(push("ticker", std::nullopt, "4h").first, 0u) << "a ticker given only a timeframe is not counted";
    // The chart is matched although its type is written "Chart", and the timeframe is stored under
    // both timeframe and interval.
    auto [count, written] = push("charts", std::nullopt, "4h");
    EXPECT_EQ(count, 1u);
    EXPECT_NE(written.find(R"("config":{"timeframe":"4h","interval":"4h"})"), std::string::npos) << written;
    auto all = push("all", "okx", std::nullopt).second;
    // The tape pane had no config, so the push makes one for it; the array config stays as it was.
    EXPECT_NE(all.find(R"("id":"n","data":{"type":"tape","config":{"exchange":"okx"}})"), std::string::npos) << all;
    EXPECT_NE(all.find(R"("config":[1])"), std::string::npos);
}

}  // namespace
}  // namespace orvane::data
