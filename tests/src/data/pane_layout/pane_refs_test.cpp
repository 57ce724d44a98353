/*
 * Checks how panes and splits are numbered and how a typed reference is turned into an id. The
 * fixture helpers build small trees from JSON text, which are then listed or searched by number,
 * id, type or id prefix. The two resolving tests run tables of a reference and its expected id,
 * with nullopt where nothing matches or the match is ambiguous.
 */
#include "src/data/pane_layout/pane_refs.hpp"

#include "tests/support/pane_tree_fixture.hpp"

#include <gtest/gtest.h>

namespace orvane::data {
namespace {

using testing::pane;
using testing::split;
using testing::tree;

TEST(PaneRefs, ListingPathsAndNumbers) {
    auto lone = list_pane_refs(tree(pane("only", "chart", R"({"x":1})")));
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_EQ(lone[0].path, "root");
    EXPECT_EQ(lone[0].ref, 1u);
    EXPECT_EQ(json::to_text(lone[0].config), R"({"x":1})");
    // Panes and splits are numbered apart: the lone pane is number 1, yet a tree without a split
    // has no split 1.
    EXPECT_FALSE(resolve_split_ref(tree(pane("only", "chart")), "#1"));

    // The first pane has no type and is listed as "empty"; a given type keeps its case.
    PaneNode t = tree(split("s1", "vertical", R"({"kind":"pane","id":"e","data":{}})",
                            split("s2", "horizontal", pane("p2", "Chart"), pane("p3", "agent"))));
    auto refs = list_pane_refs(t);
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0].path, "root/a");
    EXPECT_EQ(refs[0].type, "empty");
    EXPECT_EQ(refs[1].path, "root/b/a");
    EXPECT_EQ(refs[1].type, "Chart");
    EXPECT_EQ(refs[2].path, "root/b/b");
    EXPECT_EQ(refs[2].ref, 3u);
    EXPECT_EQ(collect_split_ids(t), (std::vector<std::string>{"s1", "s2"}));
}

TEST(PaneRefs, ResolvePaneReferences) {
    PaneNode t = tree(split("s1", "vertical", split("s2", "horizontal", pane("alpha-1", "chart"), pane("chart-x", "ticker")),
                            split("s3", "horizontal", pane("alpha-2", "chart"), pane("beta", "agent"))));
    // Panes count from 1 in tree order: alpha-1, chart-x, alpha-2, beta. The word "pane" must be
    // in lower case, while a type matches in any case; "alpha" begins two ids, so it finds none.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"#2", "chart-x"},      {"2", "chart-x"},      {"pane2", "chart-x"},    {"pane 2", "chart-x"},    {"#pane2", "chart-x"},
        {"pane #2", "chart-x"}, {" #2 ", "chart-x"},   {"+3", "alpha-2"},       {"Pane 2", std::nullopt}, {"#9", std::nullopt},
        {"chart", "chart-x"},   {"AGENT", "beta"},     {"alpha", std::nullopt}, {"alpha-2", "alpha-2"},   {"be", "beta"},
        {"", std::nullopt},     {"ticker", "chart-x"}, {"-1", std::nullopt},
    };
    // "chart" names two panes by type, so the id prefix rule answers.
    for (const auto& [reference, expected] : cases) EXPECT_EQ(resolve_pane_ref(t, reference), expected) << reference;
    // Two panes share the type and no id begins with "chart", so neither rule can answer.
    PaneNode two_charts = tree(split("s", "vertical", pane("p1", "chart"), pane("p2", "chart")));
    EXPECT_EQ(resolve_pane_ref(two_charts, "chart"), std::nullopt);

    // The type rule answers before the prefix rule.
    PaneNode typed = tree(split("s", "vertical", pane("chart-pane", "ticker"), pane("c2", "chart")));
    // By prefix alone the answer would be chart-pane.
    EXPECT_EQ(resolve_pane_ref(typed, "chart"), "c2");
    PaneNode untyped = tree(split("s", "vertical", R"({"kind":"pane","id":"e1","data":{}})", pane("c2", "chart")));
    EXPECT_EQ(resolve_pane_ref(untyped, "empty"), "e1");
}

TEST(PaneRefs, ResolveSplitReferences) {
    PaneNode t = tree(split("root-s", "vertical", split("left-s", "horizontal", pane("a", "x"), pane("b", "y")),
                            split("right-s", "horizontal", pane("c", "x"), pane("d", "y"))));
    // Splits count parent first, then the first side: root-s, left-s, right-s. "r" begins two ids
    // and finds none, "ri" only one; "a" is a pane's id.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"#1", "root-s"},           {"1", "root-s"},      {"split1", "root-s"}, {"split 1", "root-s"}, {"#3", "right-s"},
        {"split #1", std::nullopt}, {"0", std::nullopt},  {"#4", std::nullopt}, {"left", "left-s"},    {"ri", "right-s"},
        {"r", std::nullopt},        {"left-s", "left-s"}, {"a", std::nullopt},
    };
    for (const auto& [reference, expected] : cases) EXPECT_EQ(resolve_split_ref(t, reference), expected) << reference;
}

}  // namespace
}  // namespace orvane::data
