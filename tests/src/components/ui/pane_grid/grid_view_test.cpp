/*
 * Checks how the grid view turns a pane tree into geometry and how mouse input on it comes back as
 * new ratios, focus, maximising and closing. Each window test builds a GridHost, reads element
 * bounds or sends clicks and drags, then compares the model and the save count; one test calls
 * resized_ratio directly. Expected sizes start from the window less 4 px of padding on every side,
 * because ratios apply to that inner box. Live resizing changes the model at once, while the save
 * waits for the release.
 */
#include "tests/quenril/src/widgets/widget_host.hpp"
#include "tests/src/components/ui/pane_grid/grid_host.hpp"

namespace {

using namespace grid_test;
using namespace orvane::ui;
using pui::px;

TEST(PaneGridView, WithoutATreeShowsOnlyTheNotice) {
    GridHost host(std::nullopt);
    EXPECT_EQ(host.cx.text_of(host.window, "pane-grid"), "No layout loaded");
    host.cx.simulate_click_on(host.window, "pane-grid");
    EXPECT_EQ(host.saves(), 0);
}

TEST(PaneGridView, SplitsShareTheirLengthAndHandlesOverlapBothNeighbours) {
    // The grid has 4 px of padding: the tree is laid out in 992 x 592.
    GridHost host(
        split("s", Axis::Vertical, 0.3f, pane("a", "time"), split("t", Axis::Horizontal, 0.25f, pane("b", "ticker"), pane("c"))));
    // The handle is 8 px wide and centred on the boundary. The boundary is at 4 + 992 * 0.3 =
    // 301.6, so the handle starts at 297.6 and covers 4 px of each neighbour.
    const auto handle = host.cx.bounds_of(host.window, "split-handle-s");
    EXPECT_FLOAT_EQ(handle.size.width.value, 8.0f);
    EXPECT_NEAR(handle.origin.x.value, 4 + 992 * 0.3f - 4, 0.01);
    const auto inner = host.cx.bounds_of(host.window, "split-handle-t");
    EXPECT_FLOAT_EQ(inner.size.height.value, 8.0f);
    EXPECT_NEAR(inner.origin.y.value, 4 + 592 * 0.25f - 4, 0.01);
    // The inner handle spans only its own split, the right 70% of the tree: 694.4 px.
    EXPECT_NEAR(inner.size.width.value, 992 * 0.7f, 0.01);

    // Each pane is drawn at its share of the grid's box, not of the window, less its padding.
    EXPECT_NEAR(host.cx.bounds_of(host.window, "pane-wrapper-a").size.width.value, 992 * 0.3f - 6, 0.01);
    // A time pane without a timezone is titled UTC, and a pane without a type asks for a module.
    EXPECT_EQ(host.cx.text_of(host.window, "titlebar-a"), "UTC");
    EXPECT_EQ(host.cx.text_of(host.window, "titlebar-c"), "Select Module");
}

struct DragCase {
    const char* name;
    // Pointer movement in px, measured from the centre of the handle.
    float dx, dy;
    // Ratio of "s" after the release. It starts at 0.5 over 1000 px, so 150 px gives 0.5 + 150 /
    // 1000 = 0.65; 600 px would give 1.1 or -0.1 and is held to 0.9 or 0.1.
    float ratio;
    bool left_half;  // the 1000 px split is the left half of a 2000 px tree, else the right
};

TEST(PaneGridView, DraggingAHandleResizesLiveAndSavesOncePerDrag) {
    const DragCase cases[] = {
        {"150 px right", 150, 0, 0.65f, true},
        {"600 px right stops at 0.9", 600, 0, 0.9f, true},
        {"600 px left stops at 0.1", -600, 0, 0.1f, false},
        {"vertical movement leaves a side-by-side split", 0, 200, 0.5f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = split("s", Axis::Vertical, 0.5f, pane("a", "time"), pane("b", "time"));
        // The half is picked to give the pointer room: from the left half's centre, near x = 504,
        // a move of 600 px left would leave the window.
        GridHost host(c.left_half ? split("o", Axis::Vertical, 0.5f, std::move(s), pane("c", "time"))
                                  : split("o", Axis::Vertical, 0.5f, pane("c", "time"), std::move(s)),
                      window_around(2000, 600));
        const auto from = host.cx.center_of(host.window, "split-handle-s");
        host.cx.simulate_drag_on(host.window, "split-handle-s", {from.x + px(c.dx), from.y + px(c.dy)});
        EXPECT_FLOAT_EQ(host.ratio_of("s"), c.ratio);
        // The release saves even when the ratio did not change, as in the vertical row.
        EXPECT_EQ(host.saves(), 1);
        // The release ended the drag: moving on changes nothing.
        host.cx.simulate_mouse_move(host.window, {px(100), px(100)});
        EXPECT_FLOAT_EQ(host.ratio_of("s"), c.ratio);
    }
}

TEST(PaneGridView, AnInnerHandleDividesByItsOwnExtent) {
    GridHost host(split("s", Axis::Horizontal, 0.5f, pane("a", "time"),
                        split("t", Axis::Vertical, 0.5f, pane("b", "time"), pane("c", "time"))),
                  window_around(1000, 600));
    const auto from = host.cx.center_of(host.window, "split-handle-t");
    // Press, move and release are sent one by one so that the model and the save count can be read
    // in the middle of the drag.
    host.cx.simulate_mouse_down(host.window, from);
    host.cx.simulate_mouse_move(host.window, {from.x + px(100), from.y + px(40)}, pui::MouseButton::Left);
    // "t" is 1000 px wide, so 100 px adds 0.1. The 40 px downwards count neither for "t" nor for
    // the outer split "s".
    EXPECT_FLOAT_EQ(host.ratio_of("t"), 0.6f);
    EXPECT_FLOAT_EQ(host.ratio_of("s"), 0.5f);
    EXPECT_EQ(host.saves(), 0) << "nothing is saved before the release";
    host.cx.simulate_mouse_up(host.window, {from.x + px(100), from.y + px(40)});
    EXPECT_EQ(host.saves(), 1);
}

TEST(PaneGridView, ResizeStateWithoutALengthGivesNoRatio) {
    // NaN compares false with everything, so a check for extent <= 0 alone would let it through;
    // infinity would pass too and make every movement count as zero.
    for (float extent : {0.0f, -5.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        ResizeState state{"s", {px(0), px(0)}, 0.5f, extent, true};
        EXPECT_FALSE(resized_ratio(state, {px(50), px(0)})) << extent;
    }
    ResizeState stored{"s", {px(0), px(0)}, 0.05f, 1000.0f, true};
    EXPECT_FLOAT_EQ(*resized_ratio(stored, {px(0), px(0)}), 0.1f) << "a stored ratio below the range is clamped";
}

TEST(PaneGridView, MaximiseFocusAndClose) {
    GridHost host(split("s", Axis::Vertical, 0.5f, pane("a", "time"),
                        split("t", Axis::Horizontal, 0.5f, pane("b", "Positions"), pane("c", "newsfeed"))));
    const auto& dark = *quenril::ThemeColor::default_dark();

    host.cx.simulate_click_on(host.window, "maximize-btn-b");
    EXPECT_FALSE(host.shows("pane-container-a"));
    EXPECT_FALSE(host.shows("pane-container-c"));
    // The maximised pane gets the whole grid: 600 px less 8 of grid padding and 6 of its own, 586.
    EXPECT_NEAR(host.cx.bounds_of(host.window, "pane-container-b").size.height.value, 600 - 8 - 6, 0.01);
    host.cx.simulate_click_on(host.window, "maximize-btn-b");
    EXPECT_TRUE(host.shows("pane-container-a"));

    // A split's id maximises its whole subtree; an id no longer in the tree draws everything.
    send_home_command(host.cx.app(), ToggleMaximize{"t"});
    host.cx.run_until_parked();
    EXPECT_FALSE(host.shows("pane-container-a"));
    EXPECT_TRUE(host.shows("pane-container-c"));
    send_home_command(host.cx.app(), ToggleMaximize{"gone"});
    host.cx.run_until_parked();
    EXPECT_TRUE(host.shows("pane-container-a"));

    // A press anywhere in a pane focuses it; its title bar takes the primary colours.
    host.cx.simulate_click_on(host.window, "pane-body-c");
    EXPECT_EQ(host.model().focused_pane(), std::optional<std::string>("c"));
    EXPECT_EQ(widgets_test::box_of(host.cx, host.window, "titlebar-c")->background, dark.primary);
    EXPECT_EQ(widgets_test::box_of(host.cx, host.window, "titlebar-b")->background, dark.muted);
    EXPECT_EQ(host.saves(), 0) << "maximise and focus are not saved";

    // Closing c leaves b in place of "t", and closing b leaves a as the root. Each of these saves
    // once; the close of a is refused, so the count stays at 2.
    host.cx.simulate_click_on(host.window, "close-c");
    EXPECT_FALSE(host.shows("pane-container-c"));
    EXPECT_EQ(host.saves(), 1);
    host.cx.simulate_click_on(host.window, "close-b");
    host.cx.simulate_click_on(host.window, "close-a");
    EXPECT_TRUE(host.shows("pane-container-a")) << "the last pane stays";
    EXPECT_EQ(host.saves(), 2);
}

}  // namespace
