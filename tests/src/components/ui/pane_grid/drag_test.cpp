/*
 * Drives pane dragging in a test window with simulated mouse events, and checks what is drawn
 * during the drag and what the tree holds after it. The tests share one layout of two side-by-side
 * panes; each starts a drag on a's title bar or on the tab, releases at a chosen point, then reads
 * the layout, the save count or the visible elements. Drop zones are shown only while a pane is
 * dragged, so a zone's position can be looked up only once the drag has started.
 */
#include "tests/quenril/src/widgets/widget_host.hpp"
#include "tests/src/components/ui/pane_grid/grid_host.hpp"

namespace {

using namespace grid_test;
using namespace orvane::ui;
using pui::px;

PaneNode clock_and_news() {
    return split("s", Axis::Vertical, 0.5f, pane("a", "time", config(R"({"timezone":"Asia/Ho_Chi_Minh"})")),
                 pane("b", "newsfeed"));
}

// The layout must be set and id must name a pane in it: the lookup result is dereferenced
// directly, and std::get throws if the node is a split.
std::optional<std::string> type_of(GridHost& host, std::string_view id) {
    return std::get<PaneNode::Pane>(orvane::data::pane_tree_find_node(*host.model().layout(), id)->node).data.type;
}

// Presses on a's title bar and moves far enough for the drag to start.
void start_dragging_a(GridHost& host) {
    const auto from = host.cx.bounds_of(host.window, "titlebar-a").origin + pui::Point<pui::Pixels>{px(20), px(10)};
    host.cx.simulate_mouse_down(host.window, from);
    host.cx.simulate_mouse_move(host.window, from + pui::Point<pui::Pixels>{px(30), px(30)}, pui::MouseButton::Left);
}

void release_at(GridHost& host, pui::Point<pui::Pixels> at) {
    host.cx.simulate_mouse_move(host.window, at, pui::MouseButton::Left);
    host.cx.simulate_mouse_up(host.window, at);
}

TEST(PaneDrag, ZonesShowOnlyWhileDraggingAndTheDraggedPaneLeavesAPlaceholder) {
    GridHost host(clock_and_news());
    EXPECT_FALSE(host.shows("drop-zone-b-center"));
    start_dragging_a(host);
    EXPECT_TRUE(host.shows("drop-zone-b-center"));
    EXPECT_FALSE(host.shows("drop-zone-a-center"));
    EXPECT_FALSE(host.shows("pane-container-a")) << "a's slot holds the dashed placeholder";
    EXPECT_EQ(host.cx.text_of(host.window, "pane-drag-preview"), "Asia, Ho Chi Minh time") << "title, then the caption";
    const auto body = host.cx.bounds_of(host.window, "pane-body-b");
    const auto zone = host.cx.bounds_of(host.window, "drop-zone-b-left");
    // The left band takes a fifth of the body's width and starts a fifth of the way down, so the
    // body's top left corner belongs to no band.
    EXPECT_NEAR(zone.size.width.value, body.size.width.value * 0.2f, 0.01);
    EXPECT_NEAR(zone.origin.y.value, body.origin.y.value + body.size.height.value * 0.2f, 0.01);
    release_at(host, {px(999), px(599)});
}

struct DropCase {
    const char* name;
    const char* target;  // element to release over; "" for a corner of b's body, "outside" for the grid's padding
    bool saves;
    std::optional<std::string> a_type, b_type;  // after the drop
    std::size_t panes;
};

TEST(PaneDrag, DropsSwapOrSplitAndEveryReleaseEndsTheDrag) {
    const DropCase cases[] = {
        {"title bar swaps", "titlebar-b", true, "newsfeed", "time", 2},
        {"centre swaps", "drop-zone-b-center", true, "newsfeed", "time", 2},
        {"left band splits", "drop-zone-b-left", true, "time", "newsfeed", 2},
        {"bottom band splits", "drop-zone-b-bottom", true, "time", "newsfeed", 2},
        {"corner does nothing", "", false, "time", "newsfeed", 2},
        {"release outside does nothing", "outside", false, "time", "newsfeed", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridHost host(clock_and_news());
        start_dragging_a(host);
        const std::string target = c.target;
        // The window is 1000 x 600 and the grid keeps 4 px of padding, so this point lies outside
        // both panes; the "outside" row keeps it.
        pui::Point<pui::Pixels> at{px(998), px(598)};
        // Looked up after the drag has begun. 3 px in from the corner is above the left band,
        // which begins 20% down the body.
        if (target.empty()) at = host.cx.bounds_of(host.window, "pane-body-b").origin + pui::Point<pui::Pixels>{px(3), px(3)};
        else if (target != "outside") at = host.cx.center_of(host.window, target);
        release_at(host, at);
        EXPECT_EQ(host.saves(), c.saves ? 1 : 0);
        // A swap exchanges what the two panes show and leaves their ids in place, so a becomes the
        // newsfeed. A split moves the pane together with its id, so the types read as before
        // although the tree has changed.
        EXPECT_EQ(type_of(host, "a"), c.a_type);
        EXPECT_EQ(type_of(host, "b"), c.b_type);
        EXPECT_FALSE(*host.handles.renderer.read(host.cx.app()).dragged_pane);
        EXPECT_FALSE(host.shows("drop-zone-b-center"));
        EXPECT_TRUE(host.shows("pane-container-a"));
    }
}

TEST(PaneDrag, BandsPlaceTheDraggedPaneOnTheirSide) {
    GridHost host(clock_and_news());
    start_dragging_a(host);
    release_at(host, host.cx.center_of(host.window, "drop-zone-b-left"));
    // a now sits left of b inside b's former place: a is the first child of the split there.
    const auto& root = std::get<PaneNode::Split>(host.model().layout()->node);
    // Taking a out of "s" leaves b alone, and the drop then puts a new split where b was, which
    // makes it the root. A left drop divides side by side, hence Vertical.
    EXPECT_EQ(root.axis, Axis::Vertical);
    EXPECT_EQ(std::get<PaneNode::Pane>(root.a->node).id, "a");
    EXPECT_EQ(std::get<PaneNode::Pane>(root.b->node).id, "b");
}

TEST(PaneDrag, ATabDragIsIgnoredByThePanes) {
    GridHost host(clock_and_news());
    // (2, 2) is inside the 4 px tab that Root draws over the padding, so the drag started here
    // carries a TabDrag.
    host.cx.simulate_mouse_down(host.window, {px(2), px(2)});
    host.cx.simulate_mouse_move(host.window, {px(40), px(40)}, pui::MouseButton::Left);
    EXPECT_FALSE(host.shows("drop-zone-b-center"));
    // For a pane drag, a release on this title bar would swap and save once.
    release_at(host, host.cx.center_of(host.window, "titlebar-b"));
    EXPECT_EQ(host.saves(), 0);
    EXPECT_EQ(type_of(host, "b"), std::optional<std::string>("newsfeed"));
}

}  // namespace
