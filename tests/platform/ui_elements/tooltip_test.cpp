/*
 * Drives a fake window through pointer moves, key presses and a manual clock to check when a
 * tooltip appears, where it is drawn and what makes it go away. A host view puts a tooltip builder
 * on a button. Once the pointer has rested there for 500 ms the builder runs and creates a new
 * view, which the tests observe through the window's tooltip_view and the dumped scene. Time
 * passes only through advance_clock, so each test has to move the pointer first and then advance
 * the clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;

struct Tip {
    AnyElement render(Window&, Context<Tip>&) { return into_any_element(div().w(px(40)).h(px(20)).bg(rgb(0x123456))); }
};

struct Host {
    // Held through a shared_ptr because the tooltip builder captures a copy at each render. The
    // test takes its own copy of the pointer and sees the builder's increments whichever render's
    // lambda ran.
    std::shared_ptr<int> built = std::make_shared<int>(0);
    AnyElement render(Window&, Context<Host>&) {
        return into_any_element(
            div().size_full().child(div().id("button").w(px(50)).h(px(50)).tooltip([built = built](Window&, App& app) {
                ++*built;
                return AnyView(app.new_entity<Tip>([](Context<Tip>&) { return Tip{}; }));
            })));
    }
};

TEST(Tooltip, ShowsAfterTheDelayNearThePointerAndHidesOnLeaveAndPress) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Host>({px(200), px(100)}, [](Context<Host>&) { return Host{}; });
    Window& w = cx.window(window);
    auto built = view.read(cx.app()).built;
    cx.simulate_mouse_move(window, {px(10), px(10)});
    // 499 ms followed by 1 ms pins the delay to 500 ms from both sides.
    cx.advance_clock(499ms);
    EXPECT_FALSE(w.tooltip_view());
    cx.advance_clock(1ms);
    ASSERT_TRUE(w.tooltip_view());
    EXPECT_EQ(*built, 1);
    // Below the pointer, drawn over everything.
    EXPECT_NE(cx.scene_dump(window).find("quad (10, 30, 40x20) bg #123456"), std::string::npos) << cx.scene_dump(window);
    // Moving within the element keeps it and builds nothing new.
    cx.simulate_mouse_move(window, {px(20), px(20)});
    EXPECT_TRUE(w.tooltip_view());
    EXPECT_EQ(*built, 1);
    // Leaving hides it.
    cx.simulate_mouse_move(window, {px(150), px(80)});
    EXPECT_FALSE(w.tooltip_view());
    // The clock runs well past the delay to show that leaving also left no timer pending that
    // would bring the tooltip back.
    cx.advance_clock(1s);
    EXPECT_FALSE(w.tooltip_view());
    // Near the window's right edge, snapped inside; a press hides it.
    cx.simulate_mouse_move(window, {px(45), px(45)});
    cx.advance_clock(500ms);
    ASSERT_TRUE(w.tooltip_view());
    // The second showing calls the builder again, so a hidden tooltip's view is not reused.
    EXPECT_EQ(*built, 2);
    EXPECT_NE(cx.scene_dump(window).find("quad (45, 65, 40x20)"), std::string::npos) << cx.scene_dump(window);
    cx.simulate_mouse_down(window, {px(45), px(45)});
    EXPECT_FALSE(w.tooltip_view());
}

TEST(Tooltip, KeyDownAndDeactivationHideIt) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Host>({px(200), px(100)}, [](Context<Host>&) { return Host{}; });
    Window& w = cx.window(window);
    cx.simulate_mouse_move(window, {px(10), px(10)});
    cx.advance_clock(500ms);
    ASSERT_TRUE(w.tooltip_view());
    cx.simulate_keystrokes(window, "a");
    EXPECT_FALSE(w.tooltip_view());
    // A move within the button after the hide starts a new delay; without a second showing, the
    // deactivation check below would have nothing to hide.
    cx.simulate_mouse_move(window, {px(12), px(10)});
    cx.advance_clock(500ms);
    ASSERT_TRUE(w.tooltip_view());
    cx.simulate_activation(window, false);
    EXPECT_FALSE(w.tooltip_view());
}

// A tooltip whose content occludes: it must not take the pointer from the element under it.
struct BlockingTip {
    AnyElement render(Window&, Context<BlockingTip>&) {
        return into_any_element(div().id("tip").occlude().w(px(40)).h(px(20)).bg(rgb(0x123456)));
    }
};

// The 150 × 90 button lies under the whole tip, which covers 10..50 by 30..50, so a pointer on the
// tip is also within the button.
struct WideHost {
    AnyElement render(Window&, Context<WideHost>&) {
        return into_any_element(div().size_full().child(div().id("button").w(px(150)).h(px(90)).tooltip([](Window&, App& app) {
            return AnyView(app.new_entity<BlockingTip>([](Context<BlockingTip>&) { return BlockingTip{}; }));
        })));
    }
};

TEST(Tooltip, ItsContentInsertsNoHitboxes) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<WideHost>({px(200), px(100)}, [](Context<WideHost>&) { return WideHost{}; });
    Window& w = cx.window(window);
    cx.simulate_mouse_move(window, {px(10), px(10)});
    cx.advance_clock(500ms);
    ASSERT_TRUE(w.tooltip_view());
    // Onto the tooltip (drawn at 10, 30): the button is still hovered, so the tooltip stays.
    cx.simulate_mouse_move(window, {px(15), px(35)});
    EXPECT_TRUE(w.tooltip_view());
}

}  // namespace
