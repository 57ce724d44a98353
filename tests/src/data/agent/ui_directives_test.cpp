/*
 * Covers ui blocks from parsing to their effect on pane layouts. parse_ui_directives turns each
 * closed block into either an action or an error text; run_ui_directives picks the dashboard and
 * pane, applies the action and returns receipts in block order. The runs work on a registry of two
 * live grids and one closed dashboard, with the agent's own dashboard and pane passed in beside
 * it.
 */
#include "src/data/agent/ui_directives.hpp"

#include <gtest/gtest.h>

namespace orvane::data::agent {
namespace {

std::string ui_block(std::string_view body) { return "```ui\n" + std::string(body) + "\n```\n"; }

// Builds a root split with pane p1 of the given type, reached by the selector #1, and p2 of type
// agent.
PaneNode two_panes(std::string_view first_type) {
    auto tree = json::from_text<PaneNode>(
        R"({"kind":"split","id":"root","axis":"vertical","ratio":0.5,)"
        R"("a":{"kind":"pane","id":"p1","data":{"type":")" +
        std::string(first_type) + R"(","config":{}}},"b":{"kind":"pane","id":"p2","data":{"type":"agent","config":{}}}})");
    EXPECT_TRUE(tree) << tree.error().to_string();
    return std::move(*tree);
}

// An empty result means the directive parsed, so a non-empty one shows that it was refused.
std::string message_of(const UiDirective& directive) {
    const auto* text = std::get_if<std::string>(&directive);
    return text ? *text : std::string();
}

TEST(ParseUiDirectives, ReadsTheFormAndReportsWhatItCannot) {
    // Twelve blocks, of which the last has no closing fence and is not reported. The fence word
    // may be in capitals and have words after it, but the action name must be lower case.
    const std::string reply =
        ui_block(R"({"action":"Split","pane":"#1"})") + ui_block(R"({"action":"swap","pane":"#1","other":"#2"})") +
        ui_block(R"({"action":"swap","pane":"#1","with":"#2","target":"#3"})") +
        ui_block(R"({"action":"resize","pane":"#1","ratio":1})") +
        ui_block(R"({"action":"split_matrix","pane":"#1","rows":2.0,"cols":2})") +
        ui_block(R"({"action":"split_matrix","pane":"#1","rows":-1,"cols":2})") +
        ui_block(R"({"action":"restore","pane":"#3"})") +
        ui_block(R"({"action":"close","pane":"#1"} {"action":"close","pane":"#2"})") + ui_block(R"(["close", null, "#2"])") +
        "```ui\n```\n" + "```UI extra words\n{\"action\":\"focus\",\"pane\":\"p1\"}\n```\n" + "```ui\n{\"action\":\"restore\"}\n";
    const auto parsed = parse_ui_directives(reply);
    ASSERT_EQ(parsed.size(), 11u);
    EXPECT_TRUE(message_of(parsed[0]).starts_with("malformed ui directive: ")) << message_of(parsed[0]);
    // other and target are further names for with, which is why with and target together in the
    // next block count as a duplicate.
    EXPECT_EQ(std::get<UiAction::Swap>(std::get<UiAction>(parsed[1]).action).with, "#2");
    EXPECT_NE(message_of(parsed[2]).find("duplicate field `with`"), std::string::npos) << message_of(parsed[2]);
    EXPECT_EQ(std::get<UiAction::Resize>(std::get<UiAction>(parsed[3]).action).ratio, 1.0f);
    // Row counts must be whole and not negative: 2.0 is refused like -1, though resize takes the
    // integer 1 as its ratio.
    EXPECT_FALSE(message_of(parsed[4]).empty());
    EXPECT_FALSE(message_of(parsed[5]).empty());
    EXPECT_TRUE(std::holds_alternative<UiAction::Restore>(std::get<UiAction>(parsed[6]).action));
    EXPECT_FALSE(message_of(parsed[7]).empty());
    // In array form the fields follow the action by position: dashboard, then pane.
    const auto& close = std::get<UiAction::Close>(std::get<UiAction>(parsed[8]).action);
    EXPECT_FALSE(close.dashboard);
    EXPECT_EQ(close.pane, "#2");
    EXPECT_TRUE(message_of(parsed[9]).starts_with("malformed ui directive: "));
    EXPECT_TRUE(std::holds_alternative<UiAction>(parsed[10]));
}

class RunUiDirectives : public ::testing::Test {
protected:
    void SetUp() override {
        main.set_layout(two_panes("chart"));
        other.set_layout(two_panes("ticker"));
    }
    PaneGridModel main, other;
    PaneGridModel closed;
    // The entries hold plain addresses of the fixture's grids, so the layouts set later in SetUp
    // are seen through them. A null view marks a dashboard that is listed but closed.
    std::vector<OpenDashboard> registry{{"d1", "Main", &main}, {"d2", "All", &other}, {"d3", "Gone", nullptr}};
};

TEST_F(RunUiDirectives, ReceiptsInBlockOrderWithTheirDashboardAndPane) {
    const auto receipts = run_ui_directives(
        ui_block(R"({"action":"focus","pane":" #1 "})") + ui_block("nonsense") + ui_block(R"({"action":"restore","pane":"#3"})"),
        registry, std::string("d1"), std::string("p2"));
    ASSERT_EQ(receipts.size(), 3u);
    // The pane is trimmed to find p1, while the receipt repeats it as written.
    EXPECT_EQ(receipts[0], (UiActionResult{"focus", true, "d1", " #1 ", "Pane focused."}));
    // An unreadable block is reported under the action ui with no dashboard, and the block after
    // it still runs.
    EXPECT_EQ(receipts[1].action, "ui");
    EXPECT_FALSE(receipts[1].ok);
    EXPECT_FALSE(receipts[1].dashboard);
    EXPECT_EQ(receipts[2], (UiActionResult{"restore", true, "d1", std::nullopt, "Restored the full layout."}));
    EXPECT_EQ(main.focused_pane(), "p1");
}

TEST_F(RunUiDirectives, DashboardSelectors) {
    // "all" applies everywhere, a dashboard whose view is gone included; " ALL " is a name, matching
    // the dashboard called "All".
    auto all = run_ui_directives(ui_block(R"({"action":"maximize","pane":"#1","dashboard":"all"})"), registry, std::nullopt,
                                 std::nullopt);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].dashboard, "d1");
    EXPECT_EQ(all[1].dashboard, "d2");
    EXPECT_EQ(all[2], (UiActionResult{"maximize", false, "d3", "#1", "Dashboard was closed."}));
    auto named = run_ui_directives(ui_block(R"({"action":"restore","dashboard":" ALL "})"), registry, std::nullopt, std::nullopt);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].dashboard, "d2");
    // Without a conversation dashboard the active one is the default; a missing one falls back to the first.
    EXPECT_EQ(run_ui_directives(ui_block(R"({"action":"restore"})"), registry, std::nullopt, std::nullopt, std::string("d2"))[0]
                  .dashboard,
              "d2");
    // current asks for the conversation's dashboard; zz is not in the registry, so the first entry
    // is used.
    EXPECT_EQ(
        run_ui_directives(ui_block(R"({"action":"restore","dashboard":"current"})"), registry, std::string("zz"), std::nullopt)[0]
            .dashboard,
        "d1");
    EXPECT_EQ(run_ui_directives(ui_block(R"({"action":"restore","dashboard":"Gone"})"), registry, std::nullopt, std::nullopt),
              (std::vector<UiActionResult>{{"restore", false, "d3", std::nullopt, "Dashboard was closed."}}));
    // The list of choices leaves out Gone, although that name can be matched, as above, and gets
    // its own message.
    auto none = run_ui_directives(ui_block(R"({"action":"restore","dashboard":"Nope"})"), registry, std::nullopt, std::nullopt);
    EXPECT_EQ(none.at(0), (UiActionResult{"restore", false, std::nullopt, std::nullopt,
                                          "No dashboard matches that selector. Open: Main (d1), All (d2)"}));
    // An empty registry is told apart from a selector that matches nothing.
    EXPECT_EQ(run_ui_directives(ui_block(R"({"action":"restore"})"), {}, std::nullopt, std::nullopt).at(0).message,
              "No dashboards are open.");
}

TEST_F(RunUiDirectives, TheHostingAgentPaneIsProtected) {
    // The selector agent goes by pane type and lands on p2, the pane passed in as host, so the
    // close is refused. A 1 by 1 matrix has one cell, below the minimum of two.
    auto receipts = run_ui_directives(
        ui_block(R"({"action":"close","pane":"agent"})") + ui_block(R"({"action":"split_matrix","pane":"#1","rows":1,"cols":1})"),
        registry, std::string("d1"), std::string("p2"));
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(receipts[0].message, "The agent pane cannot close itself. Open another agent pane first.");
    EXPECT_EQ(receipts[1].message, "A matrix needs at least two cells.");
}

}  // namespace
}  // namespace orvane::data::agent
