// The dashboard tab strip in windows too narrow for all its tabs: the active tab and the add button
// stay in view and usable, nothing of the strip runs under the window's buttons, and the tabs
// scroll sideways rather than overlap, as the trader adds, closes and switches tabs and resizes.
// With forty tabs the strip draws only those in view, and every tab stays within reach.
#include "tests/src/components/mainview/main_view_fixture.hpp"

#include "platform/ui/window.hpp"
#include "src/data/layout_workspace/layout_files.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace orvane::ui::testing {
namespace {

const char* const kDesks[] = {"BTC scalping", "ETH swing", "Funding watch", "Majors overview", "Alt rotation", "binance perps"};

std::string tab_id(std::string_view name) { return fmt::format("dashboard-tab-{}.orvane.json", name); }

class TabStripTest : public MainViewTest {
protected:
    void SetUp() override {
        MainViewTest::SetUp();
        for (const char* name : kDesks) ASSERT_TRUE(data::workspace_create_layout("", name));
    }

    void open_at(float width, bool explorer) {
        open(true, {px(width), px(640)});
        if (explorer) update([](MainView& v, Context<MainView>& vcx) { v.select_sidebar_item(SidebarItem::Dashboard, vcx); });
    }
    void resize(float width) {
        cx.platform_window(window).resize({px(width), px(640)});
        cx.refresh(window);  // as the window system asks for a frame at the new size
        cx.run_until_parked();
    }
    Bounds<Pixels> bounds_of(std::string_view id) { return cx.bounds_of(window, id); }
    static float left(const Bounds<Pixels>& b) { return b.origin.x.value; }
    static float right(const Bounds<Pixels>& b) { return (b.origin.x + b.size.width).value; }

    // What the trader must see of strip `group`: the active tab whole inside the scrolling row, the
    // add button after the row, and both short of the window's buttons.
    void expect_usable(std::size_t group = 0) {
        const auto row = bounds_of(fmt::format("dashboard-tabs-row-{}", group));
        const auto add = bounds_of(fmt::format("add-dashboard-tab-btn-{}", group));
        const float controls = left(bounds_of("window-controls"));
        EXPECT_GE(left(add), right(row) - 0.5f) << "the add button lies after the tabs";
        EXPECT_LE(right(add), controls + 0.5f) << "the add button runs under the window's buttons";
        EXPECT_LE(right(row), controls + 0.5f);
        ASSERT_TRUE(main().current_module && main().current_module->id);
        const auto active = bounds_of("dashboard-tab-" + *main().current_module->id);
        EXPECT_GE(left(active), left(row) - 0.5f) << main().current_module->name << " is cut at the left";
        EXPECT_LE(right(active), right(row) + 0.5f) << main().current_module->name << " is cut at the right";
        EXPECT_GE(active.size.width.value, 171.5f) << "a tab keeps its 172 px in a row that scrolls";
    }

    // The tabs of group `group` drawn in the last frame, in tab order.
    std::vector<std::string> drawn_tabs(std::size_t group = 0) {
        std::vector<std::string> drawn;
        auto [group0, group1] = main().workspace.tabs().split_tab_groups();
        for (const auto& tab : group == 0 ? group0 : *group1)
            if (shows("dashboard-tab-" + tab.text())) drawn.push_back("dashboard-tab-" + tab.text());
        return drawn;
    }
    // A row that scrolls draws the tabs in view side by side and no more than one beyond each end:
    // no gap where a tab out of sight came into view.
    void expect_row_filled(std::size_t group = 0) {
        const auto row = bounds_of(fmt::format("dashboard-tabs-row-{}", group));
        const auto drawn = drawn_tabs(group);
        ASSERT_FALSE(drawn.empty());
        EXPECT_LE(left(bounds_of(drawn.front())), left(row) + 0.5f) << "a gap at the row's start";
        EXPECT_GE(right(bounds_of(drawn.back())), right(row) - 0.5f) << "a gap at the row's end";
        for (std::size_t i = 1; i < drawn.size(); ++i)
            EXPECT_NEAR(left(bounds_of(drawn[i])), right(bounds_of(drawn[i - 1])), 0.5f) << drawn[i] << " is not beside its neighbour";
        EXPECT_LE(drawn.size(), static_cast<std::size_t>(row.size.width.value / 172.0f) + 2) << "tabs out of sight are drawn";
    }
    void wheel(std::size_t group, int steps, float delta) {
        const auto row = bounds_of(fmt::format("dashboard-tabs-row-{}", group));
        const Point<Pixels> over_row{row.origin.x + px(20), row.origin.y + px(10)};
        for (int i = 0; i < steps; ++i) cx.simulate_scroll_wheel(window, over_row, ScrollDelta{ScrollDelta::Unit::Pixels, {0.0f, delta}});
    }
};

TEST_F(TabStripTest, NarrowWindowsShowTheActiveTabAndTheAddButton) {
    struct Case {
        const char* name;
        float width;
        bool explorer;
        std::size_t active;
    };
    const Case cases[] = {
        {"1000 px with the explorer, the last tab", 1000, true, 5},
        {"1000 px with the explorer, the first tab", 1000, true, 0},
        {"1000 px with the explorer, a middle tab", 1000, true, 3},
        {"760 px with the explorer: room for less than two tabs", 760, true, 4},
        {"640 px without the explorer", 640, false, 5},
        {"1280 px: all tabs fit", 1280, false, 2},
    };
    open_at(1280, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resize(c.width);
        update([&](MainView& v, Context<MainView>& vcx) {
            if ((v.side_panel != kNoSidebarItem) != c.explorer) v.select_sidebar_item(SidebarItem::Dashboard, vcx);
            // As the explorer opens a layout whose tab may be out of view.
            const std::string id = v.workspace.tabs().tabs.at(c.active).text();
            v.load_and_apply_module(id, vcx);
        });
        ASSERT_EQ(main().current_module->id, main().workspace.tabs().tabs.at(c.active).text());
        EXPECT_EQ(shows("secondary-sidebar"), c.explorer);
        expect_usable();
    }
}

TEST_F(TabStripTest, AddingClosingSwitchingAndResizingKeepTheStripUsable) {
    open_at(1000, true);
    cx.simulate_click_on(window, tab_id(kDesks[5]));
    expect_usable();

    cx.simulate_click_on(window, "add-dashboard-tab-btn-0");
    EXPECT_EQ(main().current_module->name, "Untitled Layout") << "the add button stays clickable";
    expect_usable();

    // The first tab is scrolled out of view: the wheel brings it back and a click shows it.
    const auto row = bounds_of("dashboard-tabs-row-0");
    const Point<Pixels> over_row{row.origin.x + px(20), row.origin.y + px(10)};
    EXPECT_FALSE(shows(tab_id(kDesks[0]))) << "the first tab is scrolled out of view, so not drawn";
    for (int i = 0; i < 20; ++i) cx.simulate_scroll_wheel(window, over_row, ScrollDelta{ScrollDelta::Unit::Pixels, {0.0f, 120.0f}});
    EXPECT_GE(left(bounds_of(tab_id(kDesks[0]))), left(row) - 0.5f) << "a vertical wheel scrolls the tabs sideways";
    cx.simulate_click_on(window, tab_id(kDesks[0]));
    EXPECT_EQ(main().current_module->name, kDesks[0]);
    expect_usable();

    // Closing the active tab shows its neighbour, in view.
    cx.simulate_click_on(window, fmt::format("close-dashboard-tab-{}.orvane.json", kDesks[0]));
    ASSERT_NE(main().current_module->name, kDesks[0]);
    expect_usable();

    cx.simulate_click_on(window, "add-dashboard-tab-btn-0");
    resize(1600);
    expect_usable();
    resize(860);
    expect_usable();
}

TEST_F(TabStripTest, BothStripsOfASplitStayUsable) {
    open_at(1000, true);
    update([](MainView& v, Context<MainView>& vcx) {
        std::vector<OpenTab> left, right;
        for (std::size_t i = 0; i < std::size(kDesks); ++i)
            (i < 3 ? left : right).push_back(OpenTab::dashboard(fmt::format("{}.orvane.json", kDesks[i])));
        v.workspace.set_groups(std::move(left), std::move(right));
        vcx.notify();
    });
    // Group 1's cell has room for less than one tab: the active tab shows its start.
    update([](MainView& v, Context<MainView>& vcx) { v.load_and_apply_module(fmt::format("{}.orvane.json", kDesks[5]), vcx); });
    ASSERT_EQ(main().workspace.tabs().focused_group, 1u);
    const auto row = bounds_of("dashboard-tabs-row-1");
    const auto active = bounds_of(tab_id(kDesks[5]));
    EXPECT_NEAR(left(active), left(row), 0.5f);
    const auto add = bounds_of("add-dashboard-tab-btn-1");
    EXPECT_GE(left(add), right(row) - 0.5f);
    EXPECT_LE(right(add), left(bounds_of("window-controls")) + 0.5f);
    EXPECT_LE(right(bounds_of("add-dashboard-tab-btn-0")), left(bounds_of("dashboard-tabs-1")) + 0.5f)
        << "group 0's add button stays in its cell";
    // Wide enough, both strips show their active tab whole.
    resize(1600);
    expect_usable(1);
    cx.simulate_click_on(window, "add-dashboard-tab-btn-0");
    expect_usable(0);
}

TEST_F(TabStripTest, FortyTabsDrawOnlyThoseInViewAndEveryTabStaysWithinReach) {
    for (int i = 0; i < 34; ++i) ASSERT_TRUE(data::workspace_create_layout("", fmt::format("Desk {:02}", i)));
    open_at(1600, false);
    ASSERT_EQ(main().workspace.tabs().tabs.size(), 40u);
    const auto id_at = [&](std::size_t i) { return "dashboard-tab-" + main().workspace.tabs().tabs.at(i).text(); };
    const auto show = [&](std::size_t i) {
        update([&](MainView& v, Context<MainView>& vcx) {
            const std::string id = v.workspace.tabs().tabs.at(i).text();
            v.load_and_apply_module(id, vcx);
        });
    };
    show(39);
    expect_usable();
    expect_row_filled();
    EXPECT_FALSE(shows(id_at(0)));
    const auto row = bounds_of("dashboard-tabs-row-0");
    EXPECT_NEAR(right(bounds_of(id_at(39))), right(row), 0.5f) << "the row ends with its last tab";

    // The wheel reaches the first tab at the row's start, through tabs not drawn before.
    wheel(0, 60, 120.0f);
    EXPECT_NEAR(left(bounds_of(id_at(0))), left(row), 0.5f);
    EXPECT_FALSE(shows(id_at(39)));
    wheel(0, 8, -120.0f);
    expect_row_filled();
    EXPECT_NEAR(left(bounds_of(drawn_tabs().front())), left(row) - 960.0f + 172.0f * 5, 0.5f)
        << "960 px in, the sixth tab is the first drawn, cut at the left";

    // A tab out of sight that the trader shows comes into view whole.
    show(20);
    expect_usable();
    expect_row_filled();

    // Dragged to the strip's end, a tab lands out of sight at the end; shown, it is in view.
    const std::string dragged = drawn_tabs().at(1);
    cx.simulate_drag_on(window, dragged, cx.center_of(window, "dashboard-tabs-end-drop-0"));
    EXPECT_EQ(id_at(39), dragged);
    show(39);
    expect_usable();
    EXPECT_EQ(drawn_tabs().back(), dragged);

    // Closing tabs in view at the end of the strip pulls the tabs before them into view.
    for (int i = 0; i < 5; ++i) {
        cx.simulate_click_on(window, "close-" + drawn_tabs().at(1));
        expect_usable();
        expect_row_filled();
    }
    EXPECT_EQ(main().workspace.tabs().tabs.size(), 35u);

    for (float width : {1000.0f, 1600.0f, 1180.0f}) {
        SCOPED_TRACE(width);
        resize(width);
        expect_usable();
        expect_row_filled();
    }

    update([](MainView& v, Context<MainView>& vcx) {
        auto tabs = v.workspace.tabs().tabs;
        std::vector<OpenTab> right(tabs.begin() + 17, tabs.end());
        tabs.resize(17);
        v.workspace.set_groups(std::move(tabs), std::move(right));
        vcx.notify();
    });
    for (std::size_t group : {0u, 1u}) {
        SCOPED_TRACE(group);
        expect_row_filled(group);
    }
}

}  // namespace
}  // namespace orvane::ui::testing
