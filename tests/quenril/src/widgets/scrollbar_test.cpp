#include <gtest/gtest.h>

#include <chrono>

#include <fmt/format.h>

#include "platform/ui/window.hpp"
#include "quenril/src/scroll/scrollable.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using namespace std::chrono_literals;
using pui::px;
using quenril::ScrollbarMode;

// A 300x200 window scrolling a column of 50 px rows; presses that reach the column are counted.
struct Area {
    int rows = 20;
    int presses = 0;
    pui::AnyElement render(pui::Window&, pui::Context<Area>& cx) {
        auto column = pui::div().id("list").flex().flex_col().on_mouse_down(
            pui::MouseButton::Left,
            cx.listener([](Area& a, const pui::MouseDownEvent&, pui::Window&, pui::Context<Area>&) { ++a.presses; }));
        for (int i = 0; i < rows; ++i)
            column.child(
                pui::div().id(pui::ElementId::named_integer("row", i)).h(px(50)).flex_shrink_0().child(fmt::format("Row {}", i)));
        return pui::into_any_element(quenril::Scrollable(std::move(column), quenril::ScrollAxes::Vertical));
    }
};

struct ScrollbarWindow {
    pui::TestAppContext cx;
    pui::WindowId window;
    pui::Entity<Area> view;

    explicit ScrollbarWindow(ScrollbarMode mode, int rows = 20) : view(open(mode, rows)) {}

    pui::Entity<Area> open(ScrollbarMode mode, int rows) {
        use_dark_theme(cx.app());
        quenril::Theme::global_mut(cx.app()).scrollbar_mode = mode;
        // The built-in track is transparent: an opaque one shows when it is drawn.
        quenril::Theme::global_mut(cx.app()).colors.scrollbar = pui::rgb(0x303030);
        auto [w, v] = cx.open_window<Area>({px(300), px(200)}, [rows](pui::Context<Area>&) { return Area{rows}; });
        window = w;
        return v;
    }
    const quenril::ThemeColor& colors() { return quenril::Theme::global(cx.app()).colors; }
    // The content's offset: where the first row sits.
    float offset() { return cx.bounds_of(window, "row-0").origin.y.value; }
    int presses() { return view.read(cx.app()).presses; }
    // The quads painted in the 16 px track at the right edge: the track itself and the thumb.
    std::vector<pui::Quad> track_quads() {
        std::vector<pui::Quad> out;
        for (const auto& q : primitives_of<pui::Quad>(cx.scene(window)))
            if (q.bounds.origin.x.value >= 280.0f) out.push_back(q);
        return out;
    }
    std::optional<pui::Quad> thumb() {
        for (const auto& q : track_quads())
            if (q.bounds.size.width.value < 16.0f) return q;
        return std::nullopt;
    }
    bool track_drawn() {
        for (const auto& q : track_quads())
            if (q.bounds.size.width.value == 16.0f) return true;
        return false;
    }
    // A left click dispatched to the frame drawn last, drawing nothing before it.
    void click_on_last_frame(pui::Point<pui::Pixels> at) {
        cx.window(window).dispatch_mouse_down(pui::MouseDownEvent{pui::MouseButton::Left, at});
        cx.window(window).dispatch_mouse_up(pui::MouseUpEvent{pui::MouseButton::Left, at});
    }
    // One wheel notch over the content, followed by exactly one frame.
    void wheel_then_one_frame(float dy) {
        cx.window(window).dispatch_scroll_wheel(
            pui::ScrollWheelEvent{{px(100), px(100)}, {pui::ScrollDelta::Unit::Pixels, {0.0f, dy}}});
        cx.dispatcher().run_until_parked();
        cx.app().draw_windows();
    }
};

TEST(Scrollbar, AlwaysShowsTrackAndAMinimumThumbBeforeAnyScroll) {
    ScrollbarWindow f(ScrollbarMode::Always);
    ASSERT_TRUE(f.track_drawn());
    auto thumb = f.thumb();
    ASSERT_TRUE(thumb);
    // 200 px of 1000 would give a 40 px thumb: it is 48 px, minus the 4 px inset at each end.
    EXPECT_EQ(thumb->bounds, (pui::Bounds<pui::Pixels>{{px(288), px(4)}, {px(8), px(40)}}));
    EXPECT_EQ(thumb->background, f.colors().scrollbar_thumb);

    // Content exactly as tall as the view draws nothing.
    ScrollbarWindow exact(ScrollbarMode::Always, 4);
    EXPECT_TRUE(exact.track_quads().empty());
}

TEST(Scrollbar, TrackPressJumpsAndStopsAtTheEnds) {
    ScrollbarWindow f(ScrollbarMode::Always);
    struct Case {
        const char* name;
        float y;
        float offset;
    };
    // The thumb's middle goes to the pointer: (y − 20) / (200 − 40) of the 1000 px content, kept
    // within [−800, 0].
    for (const Case& c : {Case{"middle", 100, -500}, Case{"bottom edge", 199, -800}, Case{"near the top", 50, -187.5f},
                          Case{"above half a thumb", 10, 0}}) {
        f.cx.simulate_click(f.window, {px(292), px(c.y)});
        EXPECT_FLOAT_EQ(f.offset(), c.offset) << c.name;
    }
    EXPECT_EQ(f.presses(), 0);  // presses on the track never reach the content
}

TEST(Scrollbar, ThumbDragFollowsThePointerAndClamps) {
    ScrollbarWindow f(ScrollbarMode::Always);
    f.cx.simulate_mouse_down(f.window, {px(292), px(24)});  // 20 px into the thumb
    EXPECT_EQ(f.thumb()->background, f.colors().scrollbar_thumb_hover);
    struct Step {
        float y;
        float offset;
    };
    // (y − 20) / 160 of the 800 px it can travel.
    for (const Step& s : {Step{104, -420}, Step{400, -800}, Step{-50, 0}, Step{60, -200}}) {
        f.cx.advance_clock(10ms);
        f.cx.simulate_mouse_move(f.window, {px(292), px(s.y)}, pui::MouseButton::Left);
        EXPECT_FLOAT_EQ(f.offset(), s.offset) << s.y;
    }
    // Moves closer together than the 120-per-second limit wait for the next.
    f.cx.simulate_mouse_move(f.window, {px(292), px(140)}, pui::MouseButton::Left);
    EXPECT_FLOAT_EQ(f.offset(), -200);
    // A release anywhere, of any button, ends the drag.
    f.cx.simulate_mouse_up(f.window, {px(20), px(20)}, pui::MouseButton::Right);
    f.cx.advance_clock(10ms);
    f.cx.simulate_mouse_move(f.window, {px(292), px(180)}, pui::MouseButton::Left);
    EXPECT_FLOAT_EQ(f.offset(), -200);
    EXPECT_EQ(f.presses(), 0);
}

TEST(Scrollbar, WhileScrollingShowsAfterAScrollHoldsTheThumbThenHides) {
    ScrollbarWindow f(ScrollbarMode::WhileScrolling);
    EXPECT_TRUE(f.track_quads().empty());
    f.cx.simulate_click(f.window, {px(292), px(100)});
    EXPECT_EQ(f.presses(), 1);  // nothing shown: the press reaches the content

    f.wheel_then_one_frame(-120.0f);
    EXPECT_FLOAT_EQ(f.offset(), -120);
    // The first frame after the scroll draws track and thumb in the thin resting look, but the
    // scrollbar does not count as visible yet: a press still passes.
    EXPECT_TRUE(f.track_drawn());
    EXPECT_FLOAT_EQ(f.thumb()->bounds.size.width.value, 6.0f);
    f.click_on_last_frame({px(292), px(195)});
    EXPECT_EQ(f.presses(), 2);
    f.cx.run_until_parked();
    EXPECT_FLOAT_EQ(f.offset(), -120);

    // From the next frame: the thumb alone, and presses on the track are the scrollbar's.
    EXPECT_FALSE(f.track_drawn());
    ASSERT_TRUE(f.thumb());
    EXPECT_EQ(f.thumb()->background, f.colors().scrollbar_thumb);
    f.cx.simulate_click(f.window, {px(292), px(195)});
    EXPECT_EQ(f.presses(), 2);
    EXPECT_FLOAT_EQ(f.offset(), -800);
    // While the pointer rests on the track the scrollbar stays, emphasised, track and all.
    f.cx.advance_clock(4s);
    EXPECT_TRUE(f.track_drawn());
    EXPECT_FLOAT_EQ(f.thumb()->bounds.size.width.value, 8.0f);

    // Once it leaves, the clock runs from the last frame it was over the track.
    f.cx.simulate_mouse_move(f.window, {px(100), px(100)});
    EXPECT_FALSE(f.track_drawn());
    f.cx.advance_clock(1900ms);
    ASSERT_TRUE(f.thumb());
    EXPECT_EQ(f.thumb()->background, f.colors().scrollbar_thumb);
    f.cx.advance_clock(600ms);  // 2.5 s: fading
    ASSERT_TRUE(f.thumb());
    const float alpha = f.thumb()->background.a;
    EXPECT_LT(alpha, f.colors().scrollbar_thumb.a);
    EXPECT_NEAR(alpha, f.colors().scrollbar_thumb.a * (1.0f - std::pow(0.5f, 10.0f)), 1e-4f);
    f.cx.advance_clock(500ms);  // 3 s: hidden, and presses pass again
    EXPECT_TRUE(f.track_quads().empty());
    f.cx.simulate_click(f.window, {px(292), px(10)});
    EXPECT_EQ(f.presses(), 3);
    EXPECT_FLOAT_EQ(f.offset(), -800);
    // Hidden and idle: nothing keeps drawing.
    const auto frames = f.cx.frame_count(f.window);
    f.cx.advance_clock(5s);
    EXPECT_EQ(f.cx.frame_count(f.window), frames);
}

TEST(Scrollbar, OnHoverAppearsOverTheTrackWithoutAScroll) {
    ScrollbarWindow f(ScrollbarMode::OnHover);
    f.cx.simulate_mouse_move(f.window, {px(100), px(150)});
    EXPECT_TRUE(f.track_quads().empty());
    // From the content onto the track: nothing else changes hover, the scrollbar redraws itself.
    f.cx.simulate_mouse_move(f.window, {px(292), px(150)});
    EXPECT_TRUE(f.track_drawn());
    ASSERT_TRUE(f.thumb());
    EXPECT_EQ(f.thumb()->background, f.colors().scrollbar_thumb);
    EXPECT_FLOAT_EQ(f.thumb()->bounds.size.width.value, 8.0f);
    f.cx.simulate_mouse_move(f.window, {px(292), px(20)});  // onto the thumb
    EXPECT_EQ(f.thumb()->background, f.colors().scrollbar_thumb_hover);
}

// A scroll box with a scrollbar of its own over both axes, in a theme whose mode is WhileScrolling.
struct BothAxes {
    pui::TestAppContext cx;
    pui::ScrollHandle handle;
    pui::WindowId window;
    BothAxes() {
        use_dark_theme(cx.app());
        window = cx.open_window<Host>({px(300), px(200)}, [h = handle](pui::Context<Host>&) {
                       return Host{[h] {
                           return pui::into_any_element(
                               pui::div()
                                   .size_full()
                                   .relative()
                                   .child(pui::div().id("content").size_full().overflow_scroll().track_scroll(h).child(
                                       pui::div().w(px(600)).h(px(1000))))
                                   .child(pui::div().absolute().inset(px(0)).child(
                                       quenril::Scrollbar(h).id("bar").scrollbar_mode(ScrollbarMode::Always))));
                       }};
                   }).first;
    }
    std::vector<pui::Bounds<pui::Pixels>> thumbs() {
        std::vector<pui::Bounds<pui::Pixels>> out;
        for (const auto& q : primitives_of<pui::Quad>(cx.scene(window)))
            if (q.background == quenril::Theme::global(cx.app()).colors.scrollbar_thumb) out.push_back(q.bounds);
        return out;
    }
};

TEST(Scrollbar, OwnModeAndBothAxesLeaveTheCornerToTheVerticalTrack) {
    BothAxes b;
    // Shown under its own mode although the theme's would hide it; horizontal first.
    auto thumbs = b.thumbs();
    ASSERT_EQ(thumbs.size(), 2u);
    EXPECT_EQ(thumbs[0], (pui::Bounds<pui::Pixels>{{px(4), px(188)}, {px(142), px(8)}}));
    EXPECT_EQ(thumbs[1], (pui::Bounds<pui::Pixels>{{px(288), px(4)}, {px(8), px(40)}}));
    // At the far right the horizontal thumb stops 16 px before the edge.
    b.handle.set_offset({px(-300), px(0)});
    b.cx.refresh(b.window);
    b.cx.run_until_parked();
    thumbs = b.thumbs();
    ASSERT_EQ(thumbs.size(), 2u);
    EXPECT_FLOAT_EQ(thumbs[0].right().value, 300.0f - 16.0f - 4.0f);
}

}  // namespace
