/*
 * Drives a pane grid as an entity of a test application, with a small view subscribed to its
 * layout event in place of the real one. An action travels from JSON text through
 * `run_ui_action_on_grid` into the grid's model, and a successful one reaches the subscriber as
 * one event. Loading a layout and refused actions send none. The application must run until idle
 * before the count is read.
 */
#include "src/data/pane_layout/pane_grid.hpp"

#include "platform/ui/test_platform.hpp"
#include "src/data/pane_layout/pane_refs.hpp"
#include "tests/support/pane_tree_fixture.hpp"

#include <gtest/gtest.h>

namespace orvane::data {
namespace {

namespace ui = platform::ui;
using testing::pane;
using testing::split;

struct MainViewStandIn {
    int layout_changes = 0;
    // Kept in the view so that the subscription lasts as long as the view does.
    std::vector<ui::Subscription> subscriptions;
};

// Text that doesn't parse fails the test but returns a default action, so the test runs on without
// dereferencing an empty result.
UiAction action(std::string_view text) {
    auto parsed = json::from_text<UiAction>(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? std::move(*parsed) : UiAction{};
}

TEST(PaneGridEntity, AnnouncesEverySuccessfulActionOnce) {
    ui::TestAppContext cx;
    ui::App& app = cx.app();
    auto grid = new_pane_grid(app);
    auto main_view = app.new_entity<MainViewStandIn>([&](ui::Context<MainViewStandIn>& c) {
        MainViewStandIn view;
        view.subscriptions.push_back(
            c.subscribe<GridLayoutChanged>(grid, [](MainViewStandIn& self, const ui::Entity<PaneGrid>&, const GridLayoutChanged&,
                                                    ui::Context<MainViewStandIn>&) { ++self.layout_changes; }));
        return view;
    });
    // Reads the count afresh from the entity at every call, so it reflects the events handled so
    // far.
    auto changes = [&] { return main_view.read(app).layout_changes; };

    // The grid exists but has no tree yet, so even a harmless action is refused.
    EXPECT_EQ(run_ui_action_on_grid(grid, app, action(R"({"action":"restore"})"), std::nullopt),
              (agent::UiActionResult{"restore", false, std::nullopt, std::nullopt, "This dashboard has no layout loaded yet."}));
    update_pane_grid(grid, app, [](PaneGridModel& model) {
        apply_module_json_to_grid(model, *json::parse(split("s", "vertical", pane("p1", "chart"), pane("p2", "agent"))),
                                  "Main.orvane.json");
    });
    cx.run_until_parked();
    EXPECT_EQ(changes(), 0) << "loading a dashboard stores nothing";

    EXPECT_FALSE(run_ui_action_on_grid(grid, app, action(R"({"action":"close","pane":"#7"})"), std::nullopt).ok);
    cx.run_until_parked();
    EXPECT_EQ(changes(), 0);

    const auto split_result = run_ui_action_on_grid(
        grid, app, action(R"({"action":"split","pane":"#1","type":"ticker","axis":"top"})"), std::string_view("p2"));
    // The grid leaves the dashboard and pane of the receipt empty, although the action named "#1".
    // The registry's receipts do carry them.
    EXPECT_EQ(split_result, (agent::UiActionResult{"split", true, std::nullopt, std::nullopt, "Pane split in two."}));
    cx.run_until_parked();
    EXPECT_EQ(changes(), 1);
    EXPECT_EQ(list_pane_refs(*grid.read(app).model.layout()).size(), 3u);

    // A pane can also be named by its kind. The ticker made by the split stands second, right
    // after p1, which is why index 1 is expected below.
    EXPECT_TRUE(run_ui_action_on_grid(grid, app, action(R"({"action":"maximize","pane":"ticker"})"), std::nullopt).ok);
    cx.run_until_parked();
    EXPECT_EQ(changes(), 2);
    EXPECT_EQ(grid.read(app).model.maximized_pane(), list_pane_refs(*grid.read(app).model.layout())[1].id);
}

TEST(PaneGridEntity, ActionNamesAndReferences) {
    // The reference is the pane acted on, the split for a resize, and the first of the two panes
    // for a swap. Actions on the whole dashboard have none.
    const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
        {R"({"action":"set_module","pane":"#1","type":"chart"})", "set_module", "#1"},
        {R"({"action":"resize","node":"#2","ratio":0.3})", "resize", "#2"},
        {R"({"action":"swap","pane":"a","target":"b"})", "swap", "a"},
        {R"({"action":"restore"})", "restore", std::nullopt},
        {R"({"action":"set_layout","layout":null})", "set_layout", std::nullopt},
        {R"({"action":"apply_preset","preset":"minimal"})", "apply_preset", std::nullopt},
    };
    for (const auto& [text, name, reference] : cases) {
        const UiAction a = action(text);
        EXPECT_EQ(ui_action_name(a), name);
        EXPECT_EQ(ui_action_reference(a), reference) << text;
    }
}

}  // namespace
}  // namespace orvane::data
