// Window-control areas of a client-drawn caption: the window moves, maximises, minimises and
// closes itself from presses on them; the test platform records the requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/resize_zone.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace {

using namespace platform::ui;

// A 400 × 38 caption: a drag area (0..262) holding a button (10..40), then minimise (262..308),
// maximise (308..354) and close (354..400), each with hover and pressed backgrounds.
struct Caption {
    // Counts completed clicks on the button that lies inside the drag area.
    int button_clicks = 0;
    // Counts mouse-ups delivered to the drag area, which shows whether a release was passed on to
    // elements or ended a window move.
    int drag_area_releases = 0;

    AnyElement render(Window&, Context<Caption>& cx) {
        // The three buttons differ only in id and area. None has a click listener, so what they do
        // comes from the window's handling of the area.
        auto control = [](const char* id, WindowControlArea area) {
            return div()
                .id(id)
                .w(px(46))
                .h_full()
                .window_control_area(area)
                .hover(StyleRefinement{}.bg(rgb(0x333333)))
                .active(StyleRefinement{}.bg(rgb(0x666666)));
        };
        return into_any_element(
            div()
                .flex()
                .flex_row()
                .w(px(400))
                .h(px(38))
                .child(div()
                           .id("drag")
                           .flex_1()
                           .h_full()
                           .pl(px(10))
                           .window_control_area(WindowControlArea::Drag)
                           .on_mouse_up(MouseButton::Left, cx.listener([](Caption& c, const MouseUpEvent&, Window&,
                                                                          Context<Caption>&) { ++c.drag_area_releases; }))
                           .child(div().id("button").w(px(30)).h_full().on_click(cx.listener(
                               [](Caption& c, const ClickEvent&, Window&, Context<Caption>&) { ++c.button_clicks; }))))
                .child(control("minimize", WindowControlArea::Min))
                .child(control("maximize", WindowControlArea::Max))
                .child(control("close", WindowControlArea::Close)));
    }
};

struct WindowControlsTest : ::testing::Test {
    TestAppContext cx;
    // cx must be declared before this and window after it, because each initialiser uses the
    // member above it.
    std::pair<WindowId, Entity<Caption>> opened =
        cx.open_window<Caption>({px(400), px(300)}, [](Context<Caption>&) { return Caption{}; });
    WindowId window = opened.first;

    // The list grows over the whole test, so expectations name every request made so far, not just
    // the latest.
    const std::vector<std::string>& requests() { return cx.platform_window(window).requests(); }
    // Moves the pointer first so that the press lands on an element already under it. A double
    // click is a second press with clicks set to 2.
    void press(Point<Pixels> at, std::uint32_t clicks = 1) {
        cx.simulate_mouse_move(window, at);
        cx.simulate_mouse_down(window, at, MouseButton::Left, clicks);
    }
    // A move with the left button held; without the button it would be plain hovering.
    void drag_to(Point<Pixels> at) { cx.simulate_mouse_move(window, at, MouseButton::Left); }
    void release(Point<Pixels> at, std::uint32_t clicks = 1) { cx.simulate_mouse_up(window, at, MouseButton::Left, clicks); }
};

// Each point lies well inside its own area: 20 in the button's 10..40, 280 in 262..308, 330 in
// 308..354 and 380 in 354..400.
const Point<Pixels> kDrag{px(100), px(20)}, kButton{px(20), px(20)}, kMin{px(280), px(20)}, kMax{px(330), px(20)},
    kClose{px(380), px(20)};

TEST_F(WindowControlsTest, DragAreaMovesTheWindowOnlyPastTheThreshold) {
    press(kDrag);
    // Three across and two down is about 3.6 px from the press, just under the threshold.
    drag_to({px(103), px(22)});
    EXPECT_TRUE(requests().empty()) << "within 4 px the press is still a click";
    drag_to({px(110), px(20)});
    // A further move during the same press must not ask for a second move.
    drag_to({px(120), px(20)});
    EXPECT_EQ(requests(), (std::vector<std::string>{"start_move"})) << "one move per press";
    release({px(120), px(20)});
    EXPECT_EQ(opened.second.read(cx.app()).drag_area_releases, 0) << "the release ends the move, not a press";

    press(kDrag);
    release(kDrag);
    EXPECT_EQ(requests().size(), 1u) << "a click without movement does nothing";
    EXPECT_EQ(opened.second.read(cx.app()).drag_area_releases, 1);
}

TEST_F(WindowControlsTest, DoubleClickInDragAreaTogglesMaximise) {
    press(kDrag);
    release(kDrag);
    press(kDrag, 2);
    release(kDrag, 2);
    EXPECT_EQ(requests(), (std::vector<std::string>{"toggle_maximize"}));
    EXPECT_TRUE(cx.window(window).is_maximized());
    press(kDrag);
    release(kDrag);
    // The maximised state is checked before any release, which shows that the second press itself
    // does the toggling.
    press(kDrag, 2);
    EXPECT_FALSE(cx.window(window).is_maximized());
}

TEST_F(WindowControlsTest, ElementInsideDragAreaIsNoDragArea) {
    press(kButton);
    // (60, 20) is over the drag area but outside the button. The press began on the button, so the
    // window does not move, and the release elsewhere makes no click.
    drag_to({px(60), px(20)});
    release({px(60), px(20)});
    // The only click counted is this one; pressing with a click count of 2 on the button does not
    // maximise either.
    press(kButton, 2);
    release(kButton, 2);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(opened.second.read(cx.app()).button_clicks, 1);
}

TEST_F(WindowControlsTest, ButtonsActOnClickOverTheSameButton) {
    cx.simulate_click(window, kMin);
    cx.simulate_click(window, kMax);
    // Pressed on maximise and released on minimise, so neither acts.
    press(kMax);
    release(kMin);
    press(kMin);
    // About 10 px from the press, well past the drag threshold, yet still on the minimise button,
    // so the release there counts as a click.
    drag_to({px(283), px(30)});
    release({px(283), px(30)});
    EXPECT_EQ(requests(), (std::vector<std::string>{"minimize", "toggle_maximize", "minimize"}))
        << "a release over another button does nothing; a button never moves the window";
    // Comes last because it removes the window that requests() reads from.
    cx.simulate_click(window, kClose);
    EXPECT_TRUE(cx.app().windows().empty());
}

TEST_F(WindowControlsTest, ControlsStillDrawHoverAndPressedStyles) {
    cx.simulate_mouse_move(window, kClose);
    // The close button starts at 354, which is the 262 px drag area plus two 46 px buttons.
    EXPECT_NE(cx.scene_dump(window).find("quad (354, 0, 46x38) bg #333333"), std::string::npos) << cx.scene_dump(window);
    // The pointer has not moved, so the button is hovered and pressed at once, and the pressed
    // background has to win.
    cx.simulate_mouse_down(window, kClose);
    EXPECT_NE(cx.scene_dump(window).find("quad (354, 0, 46x38) bg #666666"), std::string::npos) << cx.scene_dump(window);
    EXPECT_TRUE(cx.window(window).window_control_area_under_pointer() == WindowControlArea::Close);
}

TEST_F(WindowControlsTest, AreaAtAPointIsTheTopMostElements) {
    const Window& w = cx.window(window);
    EXPECT_TRUE(w.window_control_area_at(kDrag) == WindowControlArea::Drag);
    EXPECT_TRUE(w.window_control_area_at(kMax) == WindowControlArea::Max);
    // The button has no control area of its own and hides the drag area beneath it, so the answer
    // is empty.
    EXPECT_FALSE(w.window_control_area_at(kButton)) << "the button drawn over the drag area";
    EXPECT_FALSE(w.window_control_area_at({px(100), px(100)})) << "below the caption";
}

}  // namespace

namespace window_edges {

using namespace platform::ui;

struct Blank {
    AnyElement render(Window&, Context<Blank>&) { return into_any_element(div().size_full()); }
};

TEST(WindowDecorations, ServerOrClientWithTheTiledSides) {
    TestAppContext cx;
    // Opens a window that differs from the defaults only in who draws its decorations.
    auto open = [&](WindowDecorations kind) {
        WindowOptions options;
        options.decorations = kind;
        return *cx.app().open_window(
            options, [](Window&, App& app) { return AnyView(app.new_entity<Blank>([](Context<Blank>&) { return Blank{}; })); });
    };
    const WindowId server = open(WindowDecorations::Server), client = open(WindowDecorations::Client);
    cx.run_until_parked();
    auto reported = [&](WindowId id) { return cx.window(id).window_decorations(); };

    EXPECT_EQ(reported(client), (Decorations{WindowDecorations::Client, Tiling{}}));
    cx.platform_window(client).set_tiling(Tiling{.top = true, .left = true, .bottom = true});  // snapped left
    EXPECT_EQ(reported(client).tiling, (Tiling{.top = true, .left = true, .bottom = true}));
    // Withdraws the explicit sides first, so that the fully tiled result below can come only from
    // maximising.
    cx.platform_window(client).set_tiling(std::nullopt);
    cx.window(client).zoom_window();
    EXPECT_EQ(reported(client).tiling, Tiling::tiled()) << "every side is tiled while maximised";

    // With server decorations the tiling stays empty even when maximised.
    cx.window(server).zoom_window();
    EXPECT_EQ(reported(server), (Decorations{WindowDecorations::Server, Tiling{}}));
}

// On a 400 × 300 window the bands are x < 4, x > 396, y < 4 and y > 296, so 4 and 396 are already
// content. A point in two bands is a corner: (3, 3) is top left, while (4, 3) is only the top.
TEST(ResizeZone, FourPixelBandsWithStrictComparisons) {
    const Size<Pixels> window{px(400), px(300)};
    struct Case {
        // Floats allow fractional positions: 3.9 is still in the left band, so coordinates are not
        // rounded before the comparison.
        float x, y;
        std::optional<ResizeEdge> edge;
        CursorStyle cursor;
    } cases[] = {
        {3, 3, ResizeEdge::TopLeft, CursorStyle::ResizeUpLeftDownRight},
        {4, 3, ResizeEdge::Top, CursorStyle::ResizeUpDown},
        {4, 4, std::nullopt, CursorStyle::Arrow},
        {397, 0, ResizeEdge::TopRight, CursorStyle::ResizeUpRightDownLeft},
        {396, 150, std::nullopt, CursorStyle::Arrow},
        {397, 150, ResizeEdge::Right, CursorStyle::ResizeLeftRight},
        {0, 297, ResizeEdge::BottomLeft, CursorStyle::ResizeUpRightDownLeft},
        {399, 299, ResizeEdge::BottomRight, CursorStyle::ResizeUpLeftDownRight},
        {200, 296, std::nullopt, CursorStyle::Arrow},
        {200, 297, ResizeEdge::Bottom, CursorStyle::ResizeUpDown},
        {3.9f, 150, ResizeEdge::Left, CursorStyle::ResizeLeftRight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        auto edge = resize_edge_at({px(c.x), px(c.y)}, window);
        EXPECT_EQ(edge, c.edge);
        // A cursor is looked up only where there is an edge to pass; edge is empty for points
        // inside the content.
        if (edge) {
            EXPECT_EQ(resize_cursor(*edge), c.cursor);
        }
    }
}

}  // namespace window_edges
