/*
 * Tests animations by opening a window on a bar whose width is the progress in percent, moving the
 * test clock and reading the width back from the scene dump. Progress, restarts and repeats thus
 * show up as plain numbers. Frame counts tell whether an animation still asks for frames, and how
 * far apart they come.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;

// A bar that grows from 0 to 100 px over 100 ms; `generation` is part of the animation id.
struct Bar {
    // Kept first, since the tests set it by position with `Bar{true}`.
    bool repeat = false;
    int generation = 0;
    // Each render builds a new Animation and Bar stores no start time, so progress carries over
    // from frame to frame only while the element id stays the same.
    AnyElement render(Window&, Context<Bar>&) {
        Animation animation(100ms);
        if (repeat) animation = std::move(animation).repeat();
        return into_any_element(
            div().size_full().child(div()
                                        .h(px(10))
                                        .bg(rgb(0xffffff))
                                        .with_animation(ElementId("grow", static_cast<std::uint64_t>(generation)), animation,
                                                        [](Div&& d, float t) { return std::move(d).w(px(100 * t)); })));
    }
};

std::string width_of(TestAppContext& cx, WindowId w) {
    std::string dump = cx.scene_dump(w);
    // Relies on the bar lying at y 0: in "(0, 0, 50x10)" the match ends just before the width, and
    // the text up to the 'x' is "50".
    auto x = dump.find(", 0, ");
    return dump.substr(x + 5, dump.find('x', x + 5) - x - 5);
}

TEST(Animation, OneShotHoldsItsEndAndANewIdRestarts) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Bar>({px(200), px(100)}, [](Context<Bar>&) { return Bar{}; });
    EXPECT_EQ(width_of(cx, window), "0");
    cx.advance_clock(50ms);
    EXPECT_EQ(width_of(cx, window), "50");
    // 120 ms in all, past the 100 ms duration, so progress must stop at 1.
    cx.advance_clock(70ms);
    EXPECT_EQ(width_of(cx, window), "100");
    // Ended: no more frames are requested.
    const auto frames = cx.frame_count(window);
    cx.advance_clock(100ms);
    EXPECT_EQ(cx.frame_count(window), frames);
    // A new animation id starts over.
    view.update(cx.app(), [](Bar& b, Context<Bar>& cx) {
        ++b.generation;
        cx.notify();
    });
    // Draws the new generation without moving the clock, hence width 0.
    cx.run_until_parked();
    EXPECT_EQ(width_of(cx, window), "0");
    cx.advance_clock(25ms);
    EXPECT_EQ(width_of(cx, window), "25");
}

TEST(Animation, RepeatingStartsOverAndEasingShapesProgress) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Bar>({px(200), px(100)}, [](Context<Bar>&) { return Bar{true}; });
    // 130 ms is one full period and 30 ms of the next.
    cx.advance_clock(130ms);
    EXPECT_EQ(width_of(cx, window), "30");

    struct Case {
        float (*f)(float);
        float t, expected;
    };
    const Case cases[] = {{easing::linear, 0.25f, 0.25f},       {easing::quadratic, 0.5f, 0.25f},
                          {easing::ease_in_out, 0.25f, 0.125f}, {easing::ease_in_out, 0.75f, 0.875f},
                          {easing::ease_out_quint, 1.0f, 1.0f}, {easing::pulsating_between_0_and_1, 0.5f, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(c.f(c.t), c.expected, 1e-6f);
}

}  // namespace

namespace {

TEST(Animation, FramesFollowTheRefreshRateOfTheWindowsDisplay) {
    for (int hertz : {60, 120}) {
        SCOPED_TRACE(hertz);
        TestAppContext cx;
        auto [window, view] = cx.open_window<Bar>({px(200), px(100)}, [](Context<Bar>&) { return Bar{true}; });
        cx.platform_window(window).set_refresh_rate(hertz);
        cx.advance_clock(20ms);  // the next request is made at the new rate
        // Integer division rounds down: 16,666,666 ns at 60 Hz.
        const auto interval = std::chrono::nanoseconds(1'000'000'000 / hertz);
        const auto frames = cx.frame_count(window);
        cx.advance_clock(interval - 1us);
        EXPECT_EQ(cx.frame_count(window), frames);
        cx.advance_clock(1us);
        EXPECT_EQ(cx.frame_count(window), frames + 1);
    }
}

}  // namespace
