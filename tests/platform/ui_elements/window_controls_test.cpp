// Window-control areas of a client-drawn caption: the window moves, maximises, minimises and
// closes itself from presses on them; the test platform records the requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"

namespace {

using namespace platform::ui;

// A 400 × 38 caption: a drag area (0..262) holding a button (10..40), then minimise (262..308),
// maximise (308..354) and close (354..400), each with hover and pressed backgrounds.
struct Caption {
    int button_clicks = 0;
    int drag_area_releases = 0;

    AnyElement render(Window&, Context<Caption>& cx) {
        auto control = [](const char* id, WindowControlArea area) {
            return div().id(id).w(px(46)).h_full().window_control_area(area)
                .hover(StyleRefinement{}.bg(rgb(0x333333)))
                .active(StyleRefinement{}.bg(rgb(0x666666)));
        };
        return into_any_element(
            div().flex().flex_row().w(px(400)).h(px(38))
                .child(div().id("drag").flex_1().h_full().pl(px(10)).window_control_area(WindowControlArea::Drag)
                           .on_mouse_up(MouseButton::Left, cx.listener([](Caption& c, const MouseUpEvent&, Window&, Context<Caption>&) {
                               ++c.drag_area_releases;
                           }))
                           .child(div().id("button").w(px(30)).h_full().on_click(cx.listener(
                               [](Caption& c, const ClickEvent&, Window&, Context<Caption>&) { ++c.button_clicks; }))))
                .child(control("minimize", WindowControlArea::Min))
                .child(control("maximize", WindowControlArea::Max))
                .child(control("close", WindowControlArea::Close)));
    }
};

struct WindowControlsTest : ::testing::Test {
    TestAppContext cx;
    std::pair<WindowId, Entity<Caption>> opened = cx.open_window<Caption>({px(400), px(300)}, [](Context<Caption>&) { return Caption{}; });
    WindowId window = opened.first;

    const std::vector<std::string>& requests() { return cx.platform_window(window).requests(); }
    void press(Point<Pixels> at, std::uint32_t clicks = 1) {
        cx.simulate_mouse_move(window, at);
        cx.simulate_mouse_down(window, at, MouseButton::Left, clicks);
    }
    void drag_to(Point<Pixels> at) { cx.simulate_mouse_move(window, at, MouseButton::Left); }
    void release(Point<Pixels> at, std::uint32_t clicks = 1) { cx.simulate_mouse_up(window, at, MouseButton::Left, clicks); }
};

const Point<Pixels> kDrag{px(100), px(20)}, kButton{px(20), px(20)}, kMin{px(280), px(20)}, kMax{px(330), px(20)},
    kClose{px(380), px(20)};

TEST_F(WindowControlsTest, DragAreaMovesTheWindowOnlyPastTheThreshold) {
    press(kDrag);
    drag_to({px(103), px(22)});
    EXPECT_TRUE(requests().empty()) << "within 4 px the press is still a click";
    drag_to({px(110), px(20)});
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
    press(kDrag, 2);
    EXPECT_FALSE(cx.window(window).is_maximized());
}

TEST_F(WindowControlsTest, ElementInsideDragAreaIsNoDragArea) {
    press(kButton);
    drag_to({px(60), px(20)});
    release({px(60), px(20)});
    press(kButton, 2);
    release(kButton, 2);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(opened.second.read(cx.app()).button_clicks, 1);
}

TEST_F(WindowControlsTest, ButtonsActOnClickOverTheSameButton) {
    cx.simulate_click(window, kMin);
    cx.simulate_click(window, kMax);
    press(kMax);
    release(kMin);
    press(kMin);
    drag_to({px(283), px(30)});
    release({px(283), px(30)});
    EXPECT_EQ(requests(), (std::vector<std::string>{"minimize", "toggle_maximize", "minimize"}))
        << "a release over another button does nothing; a button never moves the window";
    cx.simulate_click(window, kClose);
    EXPECT_TRUE(cx.app().windows().empty());
}

TEST_F(WindowControlsTest, ControlsStillDrawHoverAndPressedStyles) {
    cx.simulate_mouse_move(window, kClose);
    EXPECT_NE(cx.scene_dump(window).find("quad (354, 0, 46x38) bg #333333"), std::string::npos) << cx.scene_dump(window);
    cx.simulate_mouse_down(window, kClose);
    EXPECT_NE(cx.scene_dump(window).find("quad (354, 0, 46x38) bg #666666"), std::string::npos) << cx.scene_dump(window);
    EXPECT_TRUE(cx.window(window).window_control_area_under_pointer() == WindowControlArea::Close);
}

TEST_F(WindowControlsTest, AreaAtAPointIsTheTopMostElements) {
    const Window& w = cx.window(window);
    EXPECT_TRUE(w.window_control_area_at(kDrag) == WindowControlArea::Drag);
    EXPECT_TRUE(w.window_control_area_at(kMax) == WindowControlArea::Max);
    EXPECT_FALSE(w.window_control_area_at(kButton)) << "the button drawn over the drag area";
    EXPECT_FALSE(w.window_control_area_at({px(100), px(100)})) << "below the caption";
}

}  // namespace
