/*
 * Checks how terminal blocks in an agent reply become actions, and the helper rules for themes,
 * markets and dashboard selectors. run_terminal_directives reads the blocks in order, hands the
 * readable ones to an executor together with the hosting dashboard, and returns one receipt per
 * closed block. A recording executor takes the place of the workspace, so a test can compare what
 * was run with what was reported.
 */
#include "src/data/agent/terminal_directives.hpp"

#include <gtest/gtest.h>

namespace orvane::data::agent {
namespace {

std::string terminal_block(std::string_view body) { return "```terminal\n" + std::string(body) + "\n```\n"; }

// Reports success for whatever it is given, so a failed receipt must come from the reader rather
// than from the action. It keeps each action but just the latest hosting dashboard.
struct RecordingExecutor : TerminalDirectiveExecutor {
    std::vector<TerminalAction> seen;
    std::optional<std::string> hosting;
    UiActionResult execute_terminal_directive(const TerminalAction& action,
                                              const std::optional<std::string>& hosting_dashboard) override {
        seen.push_back(action);
        hosting = hosting_dashboard;
        return {std::string(terminal_action_tag(action)), true, std::nullopt, std::nullopt, "done"};
    }
};

TEST(TerminalDirectives, ReadsEachBlockAndKeepsOrder) {
    // Malformed here are capitals in the action name, a null confirm, text for a flag, a missing
    // flag, two objects in one block and an empty block. A misspelt extra field is ignored, and an
    // array gives the action followed by its field values.
    const std::string reply =
        terminal_block(R"({"action":"Open_Dashboard"})") + terminal_block(R"({"action":"close_tab","dashbord":"x"})") +
        terminal_block(R"({"action":"delete_dashboard","dashboard":"a"})") +
        terminal_block(R"({"action":"delete_dashboard","dashboard":"a","confirm":null})") +
        terminal_block(R"({"action":"set_alert_sound","enabled":"true"})") + terminal_block(R"({"action":"set_alert_sound"})") +
        terminal_block(R"({"action":"set_timezone","timezone":"A"} {"action":"set_timezone","timezone":"B"})") +
        terminal_block(R"(["set_timezone", "Europe/Zurich"])") + "```orvane-terminal\n```\n" +
        "```terminal\n{\"action\":\"close_tab\"}\n";
    RecordingExecutor executor;
    const auto receipts = run_terminal_directives(reply, &executor, std::string("Research/a.orvane.json"));
    // The tenth block has no closing fence and gets no receipt.
    ASSERT_EQ(receipts.size(), 9u);
    const bool expected_ok[] = {false, true, true, false, false, false, false, true, false};
    for (std::size_t i = 0; i < receipts.size(); ++i) {
        EXPECT_EQ(receipts[i].ok, expected_ok[i]) << i << ": " << receipts[i].message;
        if (!expected_ok[i]) {
            EXPECT_EQ(receipts[i].action, "terminal");
            EXPECT_TRUE(receipts[i].message.starts_with("malformed terminal directive: ")) << receipts[i].message;
        }
    }
    ASSERT_EQ(executor.seen.size(), 3u);
    EXPECT_FALSE(std::get<TerminalAction::CloseTab>(executor.seen[0].action).dashboard);
    // Leaving confirm out is readable, unlike the null in the block after it, so the executor does
    // get to see an unconfirmed delete.
    EXPECT_FALSE(std::get<TerminalAction::DeleteDashboard>(executor.seen[1].action).confirm);
    EXPECT_EQ(std::get<TerminalAction::SetTimezone>(executor.seen[2].action).timezone, "Europe/Zurich");
    EXPECT_EQ(executor.hosting, "Research/a.orvane.json");
}

TEST(TerminalDirectives, WithoutAWorkspaceOneReceiptAndNothingRead) {
    // A null executor is reported even for a reply with no blocks in it.
    const auto receipts = run_terminal_directives("no blocks at all", nullptr, std::nullopt);
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts[0],
              (UiActionResult{"terminal", false, std::nullopt, std::nullopt, "The workspace is not available yet."}));
}

TEST(TerminalChecks, ThemeMarketAndCounts) {
    EXPECT_EQ(theme_preset_of("GRUVBOX"), "gruvbox");
    // Case is folded but spaces are not trimmed, and the error quotes the name as given.
    EXPECT_EQ(theme_preset_of(" gruvbox").error(),
              "Unknown theme ' gruvbox'. Available: corporate, gruvbox, blueskies, lover, planet, sunset, winter, "
              "lavender, bee, cherry.");

    // Blank strings count as absent fields, so this change asks for nothing.
    TerminalAction::SetMarket blank{std::string(" "), std::string(""), std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(market_change_of(blank).error(), "set_market needs at least one of exchange, symbol, or timeframe.");
    TerminalAction::SetMarket market{std::string("Binance Futures"), std::string(" ethusdt "), std::string("daily"), std::nullopt,
                                     std::nullopt};
    auto change = market_change_of(market);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->exchange, "binanceusdm");
    EXPECT_EQ(change->symbol, "ETH/USDT");
    EXPECT_EQ(change->timeframe, "1d");
    EXPECT_EQ(change->scope, "all");

    EXPECT_EQ(market_update_message(1, 1), "Updated 1 pane across 1 dashboard.");
    EXPECT_EQ(market_update_message(0, 2), "Updated 0 panes across 2 dashboards.");
}

// Ids are matched as the agent is shown them, text that is not valid UTF-8 replaced: a dashboard
// named only by such bytes is reached by its shown id, and an id two dashboards are shown as
// names neither, whichever rule would look at it.
TEST(TerminalChecks, DashboardSelectorsMatchIdsAsShown) {
    const auto module = [](std::string name, std::string id) {
        DashboardModule m;
        m.name = std::move(name);
        m.id = std::move(id);
        return m;
    };
    // The first two ids differ in bytes but look the same once the byte FF is shown as U+FFFD,
    // which is EF BF BD in UTF-8. The id of y has such a byte too, but no double.
    const std::vector<DashboardModule> modules = {
        module("x", "A\xEF\xBF\xBD/x.orvane.json"), module("x", "A\xff/x.orvane.json"),
        module("y", "Lone\xff/y.orvane.json"), module("B", "Trading/B.orvane.json")};
    // nullopt marks an ambiguous selector: x names two dashboards, and their shown id fits both.
    // For B the file name without its folder is enough, in either case.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"A\xEF\xBF\xBD/x.orvane.json", std::nullopt},
        {"a\xEF\xBF\xBD/X.orvane.json", std::nullopt},
        {"x", std::nullopt},
        {"Lone\xEF\xBF\xBD/y.orvane.json", "Lone\xff/y.orvane.json"},
        {"LONE\xEF\xBF\xBD/Y.orvane.json", "Lone\xff/y.orvane.json"},
        {"y", "Lone\xff/y.orvane.json"},
        {"b.orvane.json", "Trading/B.orvane.json"},
    };
    for (const auto& [selector, id] : cases) EXPECT_EQ(match_dashboard_selector(modules, selector), id) << selector;

    int reloads = 0;
    // The callback changes nothing, so the selector still fails after the single reload; the error
    // quotes it trimmed.
    const auto refused = resolve_dashboard_selector(modules, " A\xEF\xBF\xBD/x.orvane.json ", std::nullopt, [&] { ++reloads; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(refused.error().starts_with("No dashboard matches 'A\xEF\xBF\xBD/x.orvane.json'. Known dashboards: "))
        << refused.error();
}

}  // namespace
}  // namespace orvane::data::agent
