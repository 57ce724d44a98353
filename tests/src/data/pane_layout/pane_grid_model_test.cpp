/*
 * Tests the commands a pane grid model accepts and the rules that bind them. A command resolves
 * its reference, works on the tree, and returns a flag with a message; on success it calls
 * `on_layout_changed`, and a refusal leaves the tree and the count as they were. The rules concern
 * the agent pane, the limits on panes, and how deep a tree may nest and still be read back from
 * its layout file. The last tests cover loading module JSON, pushing a market into panes, and
 * recognizing directive fences.
 */
#include "src/data/pane_layout/pane_grid_model.hpp"

#include "platform/log/capture.hpp"
#include "src/data/pane_layout/pane_refs.hpp"
#include "tests/support/pane_tree_fixture.hpp"

#include <gtest/gtest.h>

namespace orvane::data {
namespace {

using testing::pane;
using testing::parse;
using testing::split;
using testing::text;
using testing::tree;


// A grid holding `layout`, counting its layout-changed announcements.
struct Grid {
    PaneGridModel model;
    int changes = 0;
    explicit Grid(std::optional<std::string> layout = std::nullopt) {
        // The callback captures `this`, so a Grid must stay where it was built. Setting a layout
        // directly is not announced, so the count is still 0 after construction.
        model.on_layout_changed = [this] { ++changes; };
        if (layout) model.set_layout(tree(*layout));
    }
    // Needs a loaded layout, because the pointer is dereferenced unchecked.
    std::string layout_text() const { return text(*model.layout()); }
};

// chart p1 | (orderbook p2 over agent p3)
std::string dashboard() {
    // p3 is the single agent pane, which the refusals to close or replace it depend on. The
    // chart's bybit market is what later layouts inherit.
    return split("root", "vertical", pane("p1", "chart", R"({"exchange":"bybit","symbol":"ETH/USDT","type":"area"})"),
                 split("inner", "horizontal", pane("p2", "orderbook"), pane("p3", "agent")));
}

PaneCommandResult refused(std::string message) { return {false, std::move(message)}; }
PaneCommandResult done(std::string message) { return {true, std::move(message)}; }

TEST(PaneCommands, RefusalsChangeNothingAndAnnounceNothing) {
    Grid empty;
    EXPECT_EQ(empty.model.restore(), refused("This dashboard has no layout loaded yet."));

    Grid grid(dashboard());
    const std::string before = grid.layout_text();
    // The commands run while this array is built, one after another on the same grid; the loop
    // only compares results. The 3 by 4 matrix fails because 12 cells replace one of three panes:
    // 3 - 1 + 12 = 14. The 0 by 4 matrix has no cells at all.
    const std::pair<PaneCommandResult, PaneCommandResult> cases[] = {
        {grid.model.close("#9"), refused("No pane matches '#9'. Panes: #1 chart (p1), #2 orderbook (p2), #3 agent (p3)")},
        {grid.model.close("p3"), refused("The agent pane cannot close itself. Open another agent pane first.")},
        {grid.model.set_module("p3", "chart", json::Value()),
         refused("The agent pane cannot be replaced while it is the only agent pane.")},
        {grid.model.split_matrix("p1", 1, 1), refused("A matrix needs at least two cells.")},
        {grid.model.split_matrix("p1", 0, 4), refused("A matrix needs at least two cells.")},
        {grid.model.split_matrix("p1", 7, 1), refused("A matrix is limited to 6 rows and 6 columns.")},
        {grid.model.split_matrix("p1", 3, 4), refused("That matrix would create 14 panes; the maximum is 12.")},
        {grid.model.swap("#2", "#2"), refused("A pane cannot be swapped with itself.")},
        {grid.model.swap("p1", "zzz"), refused("No pane matches 'zzz'.")},
        {grid.model.swap("p1", "agent"), refused("Agent panes cannot be swapped; use set_module or update_config instead.")},
        {grid.model.resize("chart", 0.5f), refused("No split matches that reference.")},
        {grid.model.set_layout_from_json(parse(R"({"kind":"pane"})")),
         refused("Layout is not a valid pane tree: missing field `id`")},
        {grid.model.apply_preset("scalping", json::Value()),
         refused("Unknown preset 'scalping'. Use one of: trading, analysis, monitoring, execution, minimal.")},
    };
    for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
    // One comparison after the whole series is enough, because a change made by any of the
    // commands would still show.
    EXPECT_EQ(grid.layout_text(), before);
    EXPECT_EQ(grid.changes, 0);
    EXPECT_FALSE(grid.model.maximized_pane());

    Grid lone(pane("only", "chart"));
    EXPECT_EQ(lone.model.close("only"), refused("That is the last pane; a dashboard cannot be emptied."));
}

// The agent may split a pane again and again (splits are not held to the pane maximum): the
// split that would make a layout file that does not read back is refused, and so are settings
// that would, and the dashboard stays as it was, one the reader takes.
TEST(PaneCommands, NoStepMakesATreeItsLayoutFileCannotHold) {
    Grid grid(pane("p1", "chart"));
    // The cap of 300 in the loop ends the test even if no split is refused.
    int splits = 0;
    PaneCommandResult last;
    while (splits < 300 && (last = grid.model.split("p1", "row", std::nullopt, json::Value())).ok) ++splits;
    EXPECT_GT(splits, 100);
    EXPECT_EQ(last, refused(std::string(kTreeTooDeepForLayoutFile)));
    EXPECT_TRUE(fits_layout_file(*grid.model.layout()));
    // Each split lands on p1, which sinks one level further each time, so the depth equals the
    // number of splits.
    EXPECT_EQ(count_panes_and_depth(*grid.model.layout()).depth, static_cast<std::size_t>(splits));

    const std::string before = grid.layout_text();
    const int changes = grid.changes;
    // Settings count toward the nesting of the file too. An object holding an object holding an
    // array adds levels below a pane that is already near the bound.
    EXPECT_EQ(grid.model.update_config("p1", parse(R"({"nested":{"deeper":[1]}})")),
              refused(std::string(kTreeTooDeepForLayoutFile)));
    EXPECT_EQ(grid.layout_text(), before);
    EXPECT_EQ(grid.changes, changes);
}

// A chain of splits whose deepest panes have no settings, as a file at the reader's bound may
// hold it.
std::string unset_chain(std::size_t splits) {
    // Built from the inside out: "deep" holds panes a and b, s1 wraps it together with p1, s2
    // wraps that with p2, and so on. The result has exactly `splits` splits, with a minimum of 1.
    std::string node = split("deep", "vertical", pane("a", "chart", "null"), pane("b", "chart", "null"));
    for (std::size_t k = 1; k < splits; ++k) {
        node = split("s" + std::to_string(k), "vertical", pane("p" + std::to_string(k), "ticker"), node);
    }
    return node;
}

bool reads_back(const PaneNode& layout) {
    json::Object file;
    // The tree is placed under a key of an outer object, which adds a nesting level of its own.
    // Testing the bare tree would give a bound that is too generous.
    file.insert("tree", layout.to_value());
    return json::parse(json::to_text(json::Value(std::move(file)))).has_value();
}

// The deepest chain whose layout file reads back.
std::size_t deepest_chain() {
    // Tries one split more each time and returns the last length that fitted. Deriving the bound
    // this way keeps the tests free of a fixed number.
    std::size_t deepest = 1;
    while (fits_layout_file(tree(unset_chain(deepest + 1)))) ++deepest;
    return deepest;
}

// A dashboard read from a file at the reader's bound fits as loaded and takes every step that
// keeps it so (a resize, another pane's module or settings); a step that would take it past the
// bound is still refused.
TEST(PaneCommands, ATreeAtTheBoundTakesTheStepsThatKeepItReadable) {
    const std::size_t deepest = deepest_chain();
    ASSERT_GT(deepest, 100u);
    // These two lines check the fit test against the real writer and parser, on both sides of the
    // bound.
    EXPECT_TRUE(reads_back(tree(unset_chain(deepest))));
    EXPECT_FALSE(reads_back(tree(unset_chain(deepest + 1))));

    Grid loaded(unset_chain(deepest));
    // None of these three steps makes the deepest path longer. A resize changes a number, and p1
    // and p2 sit above the split "deep", so there is room for their settings objects.
    EXPECT_EQ(loaded.model.resize("s1", 0.3f), done("Split resized to 30%."));
    EXPECT_EQ(loaded.model.set_module("p1", "orderbook", json::Value()), done("Pane is now a orderbook module."));
    EXPECT_TRUE(loaded.model.update_config("p2", parse(R"({"symbol":"SOL/USDT"})")).ok);
    EXPECT_EQ(loaded.changes, 3);
    EXPECT_TRUE(reads_back(*loaded.model.layout()));

    const std::string before = loaded.layout_text();
    // Pane a has null settings at the deepest point, so turning them into an object adds the one
    // level that is too many.
    EXPECT_EQ(loaded.model.update_config("a", parse(R"({"symbol":"SOL/USDT"})")),
              refused(std::string(kTreeTooDeepForLayoutFile)));
    EXPECT_EQ(loaded.model.split("b", "row", std::nullopt, json::Value()), refused(std::string(kTreeTooDeepForLayoutFile)));
    // Compared inside EXPECT_TRUE, so a failure doesn't print two very long texts.
    EXPECT_TRUE(loaded.layout_text() == before);
    EXPECT_EQ(loaded.changes, 3);

    // One held past the bound (set unchecked) still takes a step: its save is what is refused.
    PaneNode past = tree(unset_chain(deepest));
    // Edits the tree before it is loaded, which goes around the check in `update_config`.
    find_module_data_mut(past, "a")->config = parse(R"({"symbol":"SOL/USDT"})");
    ASSERT_FALSE(fits_layout_file(past));
    Grid unfit;
    unfit.model.set_layout(std::move(past));
    EXPECT_EQ(unfit.model.resize("s1", 0.3f), done("Split resized to 30%."));
}

// A market pushed into panes without settings makes an object of them, a level deeper: a chain
// with room for that takes the push and still reads back; at the bound the push changes nothing
// and says why.
TEST(PaneCommands, AMarketPushNeverTakesATreePastWhatItsLayoutFileHolds) {
    const std::size_t deepest = deepest_chain();

    // One split short of the bound leaves the level that the new settings objects need.
    Grid fits(unset_chain(deepest - 1));
    std::optional<std::string> refusal;
    // The target "chart" matches a and b, the two deepest panes, and passes over the tickers, so
    // the result is 2. Both are changed under one announcement.
    EXPECT_EQ(apply_market_to_home_grid(fits.model, "bybit", "ETH/USDT", std::nullopt, "chart", &refusal), 2u);
    EXPECT_FALSE(refusal);
    EXPECT_EQ(fits.changes, 1);
    EXPECT_TRUE(fits_layout_file(*fits.model.layout()));
    EXPECT_TRUE(reads_back(*fits.model.layout()));

    Grid loaded(unset_chain(deepest));
    ASSERT_TRUE(reads_back(*loaded.model.layout()));
    const std::string before = loaded.layout_text();
    // `refusal` is still empty from the first push, so its text can come only from this call. No
    // pane is changed, not even in part.
    EXPECT_EQ(apply_market_to_home_grid(loaded.model, "bybit", "ETH/USDT", std::nullopt, "chart", &refusal), 0u);
    EXPECT_EQ(refusal, std::string(kTreeTooDeepForLayoutFile));
    EXPECT_TRUE(loaded.layout_text() == before);
    EXPECT_EQ(loaded.changes, 0);
}

TEST(PaneCommands, SetModuleAndUpdateConfig) {
    Grid grid(dashboard());
    // "assistant" is another name for the agent kind. The single agent pane thus stays an agent,
    // and the rule against replacing it doesn't apply.
    EXPECT_EQ(grid.model.set_module("p3", "assistant", json::Value()), done("Pane is now a agent module."));
    // An empty settings object doesn't wipe the pane: the old market and even the chart's "type"
    // key remain, and the missing timeframe and interval are added.
    EXPECT_EQ(grid.model.set_module("#1", "Ticker", json::Object{}), done("Pane is now a ticker module."));
    EXPECT_EQ(json::to_text(find_module_data(*grid.model.layout(), "p1")->config),
              R"({"exchange":"bybit","symbol":"ETH/USDT","timeframe":"1h","interval":"1h","type":"area"})")
        << "the chart's own configuration is kept and completed";
    // Null settings change nothing in the market, yet the command succeeds and is announced; it is
    // one of the four counted at the end.
    EXPECT_EQ(grid.model.update_config("p1", json::Value()), done("Pane config updated."));
    EXPECT_EQ(grid.model.update_config("p1", parse(R"({"symbol":"SOL/USDT"})")), done("Pane config updated."));
    EXPECT_EQ(*find_module_data(*grid.model.layout(), "p1")->config.find("symbol"), json::Value("SOL/USDT"));
    EXPECT_EQ(grid.changes, 4);
}

TEST(PaneCommands, SplitAndMatrix) {
    Grid grid(dashboard());
    // Without a kind the new pane is empty, and the settings passed along are dropped. It follows
    // p2 in tree order, which makes it index 2.
    EXPECT_EQ(grid.model.split("p2", "row", std::nullopt, parse(R"({"ignored":true})")), done("Pane split in two."));
    auto refs = list_pane_refs(*grid.model.layout());
    ASSERT_EQ(refs.size(), 4u);
    EXPECT_EQ(refs[2].type, "empty");
    EXPECT_EQ(json::to_text(refs[2].config), "{}");
    // "row" stands for the horizontal axis, whereas an unknown word such as "diagonal" falls back
    // to vertical.
    EXPECT_EQ(as_split(*as_split(*as_split(*grid.model.layout())->b)->a)->axis, Axis::Horizontal);

    EXPECT_EQ(grid.model.split("p1", "diagonal", "news", json::Value()), done("Pane split in two."));
    EXPECT_EQ(as_split(*as_split(*grid.model.layout())->a)->axis, Axis::Vertical);
    EXPECT_EQ(list_pane_refs(*grid.model.layout())[1].type, "newsfeed");

    Grid five(split("s", "vertical", split("s1", "horizontal", pane("a", "chart"), pane("b", "Book")),
                    split("s2", "horizontal", pane("c", "tape"), split("s3", "vertical", pane("d", "x"), pane("e", "agent")))));
    // The replaced pane doesn't count: five panes less one, plus 9 cells, is 13, while 2 by 4
    // gives 4 + 8 = 12 and just fits.
    EXPECT_EQ(five.model.split_matrix("a", 3, 3), refused("That matrix would create 13 panes; the maximum is 12."));
    EXPECT_EQ(five.model.split_matrix("a", 2, 4), done("Pane replaced with a 2\u00d74 grid."));
    auto cells = list_pane_refs(*five.model.layout());
    ASSERT_EQ(cells.size(), 12u);
    EXPECT_EQ(cells[1].type, "empty") << "validation brings every pane to its canonical kind";
    EXPECT_EQ(json::to_text(cells[1].config), "{}");
    // The eight cells take indexes 0 to 7 in the place of pane a, so the former "Book" pane moves
    // to index 8, with its kind normalized.
    EXPECT_EQ(cells[8].type, "orderbook");
}

TEST(PaneCommands, CloseSwapAndAgentPanes) {
    const std::string two_agents =
        split("root", "vertical", pane("c", "chart"), split("s", "horizontal", pane("a1", "agent"), pane("a2", "agent")));
    Grid grid(two_agents);
    // The second argument is the pane of the acting agent. It may not close itself even though
    // another agent pane exists, but it may close that other one.
    EXPECT_EQ(grid.model.close("a1", std::string_view("a1")),
              refused("The agent pane cannot close itself. Open another agent pane first."));
    EXPECT_EQ(grid.model.close("a2", std::string_view("a1")), done("Pane closed."));
    // Closing one side removes the split "s" as well, and the remaining pane moves up into its
    // place.
    EXPECT_EQ(node_id(*as_split(*grid.model.layout())->b), "a1");

    Grid swaps(two_agents);
    // A second agent pane doesn't lift the ban on swapping agents.
    EXPECT_EQ(swaps.model.swap("c", "a2"), refused("Agent panes cannot be swapped; use set_module or update_config instead."));
    Grid plain(dashboard());
    EXPECT_EQ(plain.model.swap("#1", "#2"), done("Panes swapped."));
    // A swap exchanges the modules and leaves the ids in place, so p1 now names the order book.
    EXPECT_EQ(find_module_data(*plain.model.layout(), "p1")->type, "orderbook");
}

TEST(PaneCommands, MaximizeRestoreFocusResize) {
    Grid grid(dashboard());
    int redraws = 0;
    grid.model.on_redraw = [&] { ++redraws; };
    EXPECT_EQ(grid.model.maximize("#2"), done("Pane maximized."));
    // Repeating a command that has no further effect is still a success, with its own redraw and
    // announcement. `restore` below behaves the same way.
    EXPECT_EQ(grid.model.maximize("#2"), done("Pane maximized."));
    EXPECT_EQ(grid.model.maximized_pane(), "p2");
    EXPECT_EQ(grid.model.restore(), done("Restored the full layout."));
    EXPECT_EQ(grid.model.restore(), done("Restored the full layout."));
    EXPECT_FALSE(grid.model.maximized_pane());
    EXPECT_EQ(grid.model.focus("orderbook"), done("Pane focused."));
    EXPECT_EQ(grid.model.focused_pane(), "p2");
    // Two maximize, two restore and one focus. The count is read before the resizes, so those play
    // no part in it.
    EXPECT_EQ(redraws, 5);

    // The ratio is clamped to between 0.1 and 0.9, and the message reports the value actually
    // used. "#1" means the root split here, while for `maximize` above "#2" was a pane.
    EXPECT_EQ(grid.model.resize("#1", 0.05f), done("Split resized to 10%."));
    EXPECT_EQ(as_split(*grid.model.layout())->ratio, 0.1f);
    EXPECT_EQ(grid.model.resize("#1", 2.0f), done("Split resized to 90%."));
    EXPECT_EQ(grid.model.resize("inner", 0.3f), done("Split resized to 30%."));
    EXPECT_EQ(as_split(*as_split(*grid.model.layout())->b)->ratio, 0.3f);
    // The five commands above plus three resizes; maximizing, restoring and focusing are announced
    // like changes to the tree.
    EXPECT_EQ(grid.changes, 8);
}

TEST(PaneCommands, SetLayoutAndPresetsKeepTheAgentPane) {
    Grid grid(dashboard());
    std::string thirteen = pane("q0", "chart");
    for (int i = 1; i < 13; ++i)
        thirteen = split("s" + std::to_string(i), "vertical", pane("q" + std::to_string(i), "ticker"), thirteen);
    // The tree is over the limit by itself, before any agent pane is added, and this refusal is
    // not announced.
    EXPECT_EQ(grid.model.set_layout_from_json(parse(thirteen)),
              refused("Layout has 13 panes; the maximum is 12. Use a preset or fewer splits."));

    EXPECT_EQ(grid.model.set_layout_from_json(parse(split("n", "horizontal", pane("x", "chart"), pane("y", "book")))),
              done("Dashboard layout replaced; the agent pane was preserved."));
    auto refs = list_pane_refs(*grid.model.layout());
    ASSERT_EQ(refs.size(), 3u);
    // The new tree had no agent, so the old agent pane was added to it with its id.
    EXPECT_EQ(refs[2].id, "p3");
    EXPECT_EQ(refs[2].type, "agent");
    EXPECT_EQ(*refs[0].config.find("exchange"), json::Value("bybit")) << "the old tree's market carries over";

    // The message repeats the name as typed, leading space included, although the lookup trims it.
    EXPECT_EQ(grid.model.apply_preset(" Trading", json::Value()), done("Applied the ' Trading' preset."));
    refs = list_pane_refs(*grid.model.layout());
    EXPECT_EQ(refs.size(), 5u);
    // The preset brings an agent pane of its own, which takes over the old id instead of adding a
    // sixth pane.
    EXPECT_EQ(refs.back().id, "p3");
    EXPECT_EQ(grid.changes, 2);
}

TEST(PaneGrid, ModuleJsonAndMarketPush) {
    // Must exist before the calls whose messages it is to catch.
    platform::log::Capture log;
    Grid grid(dashboard());
    // An empty object isn't a pane tree. The failure is logged and the old three panes stay, but
    // the module id is replaced all the same.
    apply_module_json_to_grid(grid.model, json::Object{}, "layouts/a.orvane.json");
    EXPECT_TRUE(log.contains("Failed to parse module JSON into PaneNode tree."));
    EXPECT_EQ(grid.model.module_id(), "layouts/a.orvane.json");
    EXPECT_EQ(list_pane_refs(*grid.model.layout()).size(), 3u);

    // Twenty panes in 19 nested splits, more than the command limits allow, and with the same id
    // in each pane. Loading accepts them, since those limits apply to commands.
    std::string twenty = pane("same", "chart");
    for (int i = 0; i < 19; ++i) twenty = split("s" + std::to_string(i), "vertical", pane("same", "ticker"), twenty);
    apply_module_json_to_grid(grid.model, parse(twenty), "b");
    EXPECT_TRUE(log.contains("Successfully parsed PaneNode tree!"));
    auto refs = list_pane_refs(*grid.model.layout());
    ASSERT_EQ(refs.size(), 20u) << "no limits on this path";
    EXPECT_EQ(refs[0].id, "same");
    EXPECT_NE(refs[1].id, "same") << "repeated ids are replaced";

    Grid market(dashboard());
    // The dashboard has no ticker pane, so nothing matches, the result is 0 and no change is
    // announced.
    EXPECT_FALSE(apply_market_to_home_grid(market.model, "okx", std::nullopt, std::nullopt, " Tickers "));
    EXPECT_EQ(market.changes, 0);
    // The target is trimmed, compared without case, and accepted in the plural. The timeframe is
    // written to both `timeframe` and `interval`, and "type" is left alone.
    EXPECT_TRUE(apply_market_to_home_grid(market.model, "okx", "SOL/USDT", "5m", " CHARTS "));
    EXPECT_EQ(market.changes, 1);
    EXPECT_EQ(json::to_text(find_module_data(*market.model.layout(), "p1")->config),
              R"({"exchange":"okx","symbol":"SOL/USDT","type":"area","timeframe":"5m","interval":"5m"})");
    // A model without a layout has no panes to change, so the push reports zero.
    PaneGridModel empty;
    EXPECT_FALSE(apply_market_to_home_grid(empty, "okx", std::nullopt, std::nullopt, ""));
}

TEST(PaneGrid, UiDirectiveFence) {
    // A fence may be indented and needs three backticks in a row. The first word after them, in
    // any case, must be exactly one of the known names, so "uix" fails, and further words are
    // ignored.
    const std::pair<const char*, bool> cases[] = {
        {"```ui", true},          {"```Pane", true}, {"```   orvane-ui", true}, {"  ```ui extra words", true},
        {"```orvane-pane", true}, {"```uix", false}, {"```json", false},        {"``", false},
        {"```", false},           {"ui", false},     {"`` `ui", false},
    };
    for (const auto& [line, fence] : cases) EXPECT_EQ(is_ui_directive_fence(line), fence) << line;
}

}  // namespace
}  // namespace orvane::data
