/*
 * Runs a registry of dashboards inside a test application, with real pane grids behind it. It
 * follows a request from the agent through the registry: dashboards are described, a selector
 * picks some of them, the action runs on each, and the answers come back as receipts. The registry
 * holds weak handles, so a dashboard is open as long as something else owns its grid; here that is
 * the fixture's `grids` list. The order in which a test adds dashboards matters, because the first
 * one is the fallback.
 */
#include "src/data/pane_layout/dashboard_registry.hpp"

#include "platform/ui/test_platform.hpp"
#include "tests/support/pane_tree_fixture.hpp"

#include <gtest/gtest.h>

namespace orvane::data {
namespace {

namespace ui = platform::ui;
using testing::pane;
using testing::split;

// Members are destroyed in reverse order, so the registry and the grid handles go before the
// application that holds the grids.
struct Dashboards : ::testing::Test {
    ui::TestAppContext cx;
    ui::App& app = cx.app();
    std::vector<ui::Entity<PaneGrid>> grids;
    DashboardRegistry registry;

    // Registers a grid as an attached dashboard without a window. Passing no layout leaves the
    // grid without a tree, which differs from a tree with an empty pane. The returned handle is a
    // second owner beside the one in `grids`.
    ui::Entity<PaneGrid> add(std::string id, std::string name, std::optional<std::string> layout) {
        auto grid = new_pane_grid(app);
        if (layout) {
            update_pane_grid(grid, app, [&](PaneGridModel& m) { m.set_layout(testing::tree(*layout)); });
        }
        grids.push_back(grid);
        // The entry gets a weak handle, so registering a grid doesn't keep it alive.
        registry.entries.push_back({std::move(id), std::move(name), grid.downgrade(), false, std::nullopt});
        return grid;
    }
    // The parse result is dereferenced unchecked, so the text must be a valid action.
    static UiAction action(std::string_view text) { return *json::from_text<UiAction>(text); }
};

TEST_F(Dashboards, DescriptionsForTheAgent) {
    add("Main.orvane.json", "Main", pane("c1", "chart", R"({"symbol":"ETH/USDT"})"));
    add("Empty.orvane.json", "Empty", std::nullopt);
    add("Desk.orvane.json", "Desk", split("s", "vertical", pane("x", "ticker"), pane("y", "Agent")));
    const json::Object capabilities = pane_control_capabilities(app, registry);
    // Three dashboards are registered, but the one without a layout is left out of the count and
    // the list.
    EXPECT_EQ(*capabilities.find("count"), json::Value(2u));
    EXPECT_EQ(json::to_text(*capabilities.find("presets")), R"(["trading","analysis","monitoring","execution","minimal"])");
    EXPECT_EQ(*capabilities.find("max_panes"), json::Value(12u));
    EXPECT_EQ(capabilities.find("module_types")->as_array()->size(), 13u);
    const auto& dashboards = *capabilities.find("dashboards")->as_array();
    ASSERT_EQ(dashboards.size(), 2u);
    EXPECT_EQ(json::to_text(dashboards[0]),
              R"({"id":"Main.orvane.json","name":"Main","detached":false,"panes":[)"
              R"({"ref":"#1","id":"c1","type":"chart","path":"root","agent":false,"config":{"symbol":"ETH/USDT"}}]})");
    // The kind is reported as spelled in the layout, "Agent", while the agent flag ignores case.
    EXPECT_EQ(json::to_text(*dashboards[1].find("panes")->as_array()->at(1).find("agent")), "true");
    EXPECT_EQ(*dashboards[1].find("panes")->as_array()->at(1).find("type"), json::Value("Agent"));
}

TEST_F(Dashboards, SelectorsAndReceipts) {
    const std::string layout =
        split("s", "vertical", pane("c", "chart"), split("t", "horizontal", pane("a1", "agent"), pane("b", "book")));
    add("one", "Main", layout);
    add("two", "Research", layout);
    auto third = add("three", "All", split("s", "vertical", pane("c", "chart"), pane("b", "book")));

    // Trimmed, lower-case "all" addresses each of the three dashboards although one is named
    // "All". Further down, the selector "All" in that exact spelling picks the dashboard of that
    // name.
    auto receipts = apply_ui_action_to_dashboards(app, registry, action(R"({"action":"close","pane":"a1","dashboard":" all "})"),
                                                  std::nullopt, std::nullopt);
    ASSERT_EQ(receipts.size(), 3u);
    // Every dashboard answers for itself: "one" has a1 as its single agent pane and refuses, while
    // "three" has no such pane and lists the panes it does have.
    EXPECT_EQ(receipts[0], (agent::UiActionResult{"close", false, "one", "a1",
                                                  "The agent pane cannot close itself. Open another agent pane first."}));
    EXPECT_EQ(receipts[2].dashboard, "three");
    EXPECT_EQ(receipts[2].message, "No pane matches 'a1'. Panes: #1 chart (c), #2 book (b)");

    EXPECT_EQ(select_dashboards(registry, "research", std::nullopt).at(0)->id, "two");
    EXPECT_EQ(select_dashboards(registry, "\u00A0research\u2003", std::nullopt).at(0)->id, "two")
        << "trimmed of Unicode white space";
    EXPECT_EQ(select_dashboards(registry, "All", std::nullopt).at(0)->id, "three") << "\"All\" is a name";
    // The last argument is the id of the active dashboard. Without a selector it decides, and when
    // it names no entry the first dashboard is taken.
    EXPECT_EQ(select_dashboards(registry, std::nullopt, "gone").at(0)->id, "one");
    EXPECT_EQ(select_dashboards(registry, "current", "two").at(0)->id, "two");
    EXPECT_EQ(select_dashboards(registry, "*", std::nullopt).size(), 3u);

    receipts = apply_ui_action_to_dashboards(app, registry, action(R"({"action":"restore","dashboard":"Nope"})"), std::nullopt,
                                             std::nullopt);
    // A selector that matches nothing still yields one receipt, with no dashboard id in it.
    EXPECT_EQ(receipts, (std::vector<agent::UiActionResult>{
                            {"restore", false, std::nullopt, std::nullopt,
                             "No dashboard matches that selector. Open: Main (one), Research (two), All (three)"}}));

    // Splits are numbered apart from panes, so "#1" is the root split here. No dashboard is named,
    // so the action goes to the active one, "two".
    receipts = apply_ui_action_to_dashboards(app, registry, action(R"({"action":"resize","split":"#1","ratio":0.3})"), "two",
                                             std::nullopt);
    EXPECT_EQ(receipts, (std::vector<agent::UiActionResult>{{"resize", true, "two", "#1", "Split resized to 30%."}}));

    // The third grid has two owners, the list and `third`. Popping the one and reassigning the
    // other releases it, and the registry entry stays behind with a dead handle. Its id still
    // selects it, so the receipt says it was closed, not that nothing matched.
    grids.pop_back();
    third = grids.front();
    cx.run_until_parked();
    receipts = apply_ui_action_to_dashboards(app, registry, action(R"({"action":"restore","dashboard":"three"})"), std::nullopt,
                                             std::nullopt);
    EXPECT_EQ(receipts, (std::vector<agent::UiActionResult>{{"restore", false, "three", std::nullopt, "Dashboard was closed."}}));

    DashboardRegistry none;
    EXPECT_EQ(
        apply_ui_action_to_dashboards(app, none, action(R"({"action":"restore"})"), std::nullopt, std::nullopt).at(0).message,
        "No dashboards are open.");
}

TEST_F(Dashboards, ActiveDashboardAndSnapshotListing) {
    EXPECT_EQ(active_dashboard_id(nullptr, std::nullopt), std::nullopt);
    add("one", "Main", pane("c", "chart"));
    auto home = add("two", "Other", pane("c", "chart"));
    // The entry is found by comparing grids. Without a grid, or with one that isn't registered,
    // the first entry's id is returned.
    EXPECT_EQ(active_dashboard_id(&registry, home), "two");
    EXPECT_EQ(active_dashboard_id(&registry, std::nullopt), "one");
    EXPECT_EQ(active_dashboard_id(&registry, new_pane_grid(app)), "one");

    // An id outside the given set is listed whatever the registry holds. An id in the set needs an
    // entry that is detached and also has a window; the lines below add these two conditions one
    // after the other.
    EXPECT_TRUE(snapshot_lists_dashboard({}, nullptr, "anything"));
    EXPECT_TRUE(snapshot_lists_dashboard({"one"}, &registry, "two"));
    EXPECT_FALSE(snapshot_lists_dashboard({"one"}, &registry, "one")) << "closed and not detached";
    registry.entries[0].detached = true;
    EXPECT_FALSE(snapshot_lists_dashboard({"one"}, &registry, "one")) << "detached without a window";
    registry.entries[0].window = ui::WindowId{7};
    EXPECT_TRUE(snapshot_lists_dashboard({"one"}, &registry, "one"));
    EXPECT_FALSE(snapshot_lists_dashboard({"one"}, nullptr, "one"));

    // Counts the entry changed above; the untouched one isn't included.
    EXPECT_EQ(flagged_registry_entries(registry).size(), 1u);
    EXPECT_EQ(registry_entry_for_id(registry, "two")->name, "Other");
    // The lookup takes ids, so a dashboard's name finds nothing.
    EXPECT_EQ(registry_entry_for_id(registry, "Main"), nullptr);
    // A reference matches the name in any case, but "ONE" does not match the id "one".
    EXPECT_TRUE(dashboard_matches_reference(registry.entries[0], "MAIN"));
    EXPECT_FALSE(dashboard_matches_reference(registry.entries[0], "ONE"));

    // "blank" is another word for the empty kind, and pane c has no type at all. Pane b comes
    // first in tree order, so it is the answer.
    PaneNode t = testing::tree(split("s", "vertical", pane("a", "chart"),
                                     split("t", "vertical", pane("b", "blank"), R"({"kind":"pane","id":"c","data":{}})")));
    EXPECT_EQ(*first_empty_pane(collect_panes(t))->id, "b");
    EXPECT_FALSE(first_empty_pane(collect_panes(testing::tree(pane("a", "chart")))));
}

}  // namespace
}  // namespace orvane::data
