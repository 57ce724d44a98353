/*
 * Opens a 400 x 300 px window through the library's root and checks its border: the resize
 * cursors, the resize requests sent to the platform and the frame line. `Bordered` owns both the
 * test app and the window; its methods move or press the mouse and read back the cursor, the
 * request list or the painted scene. The cases vary who decorates the window and which sides are
 * tiled.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/window.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;

struct Content {
    pui::AnyElement render(pui::Window&, pui::Context<Content>&) {
        return pui::into_any_element(pui::div().id("content").size_full());
    }
};

struct Bordered {
    pui::TestAppContext cx;
    pui::WindowId window;

    explicit Bordered(pui::WindowDecorations decorations = pui::WindowDecorations::Client,
                      std::optional<pui::Tiling> tiling = {}) {
        pui::WindowOptions options;
        options.bounds = pui::Bounds<pui::Pixels>{{}, {px(400), px(300)}};
        options.decorations = decorations;
        window = open_in_root<Content>(cx, options, [](pui::Context<Content>&) { return Content{}; }).first;
        // Tiling is set on the platform window once it is open, so another frame has to be drawn
        // before `frame_lines` can see its effect.
        if (tiling) {
            cx.platform_window(window).set_tiling(tiling);
            cx.refresh(window);
            cx.run_until_parked();
        }
    }
    pui::CursorStyle cursor_at(float x, float y) {
        cx.simulate_mouse_move(window, {px(x), px(y)});
        return cx.window(window).cursor_style();
    }
    std::vector<std::string> after_press(float x, float y, pui::MouseButton button) {
        cx.simulate_mouse_down(window, {px(x), px(y)}, button);
        cx.simulate_mouse_up(window, {px(x), px(y)}, button);
        return cx.platform_window(window).requests();
    }
    // The widths of the frame line on each side: the quad of the window's size with a border.
    pui::Edges<pui::Pixels> frame_lines() {
        // Asking for a visible border keeps a plain background of the same size from being taken
        // for the frame. The size must match the bounds set in the constructor. With no match the
        // widths are all zero, which equals a frame without lines.
        for (const auto& q : primitives_of<pui::Quad>(cx.scene(window)))
            if (q.bounds == pui::Bounds<pui::Pixels>{{}, {px(400), px(300)}} && q.border_color.a > 0) return q.border_widths;
        return {};
    }
};

TEST(WindowBorder, ResizeCursorsInTheBands) {
    using C = pui::CursorStyle;
    struct Case {
        float x, y;
        C cursor;
    };
    // The bands are 4 px wide, without their inner edge: 3.9 is inside and 4 is not; on the far
    // side 396 = 400 - 4 is outside and 396.5 inside. Where two bands meet, as at (3, 3), the
    // cursor is diagonal; (4, 3) lies in the top band alone.
    const Case cases[] = {
        {3, 3, C::ResizeUpLeftDownRight},
        {4, 3, C::ResizeUpDown},
        {4, 4, C::Arrow},
        {397, 2, C::ResizeUpRightDownLeft},
        {2, 297, C::ResizeUpRightDownLeft},
        {397, 297, C::ResizeUpLeftDownRight},
        {200, 297, C::ResizeUpDown},
        {3.9f, 150, C::ResizeLeftRight},
        {396, 150, C::Arrow},
        {396.5f, 150, C::ResizeLeftRight},
        {200, 150, C::Arrow},
    };
    Bordered b;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(b.cursor_at(c.x, c.y), c.cursor);
    }
}

TEST(WindowBorder, LeftPressInABandStartsAResize) {
    struct Case {
        const char* name;
        float x, y;
        pui::MouseButton button;
        std::vector<std::string> requests;
    };
    const Case cases[] = {
        {"top left", 2, 2, pui::MouseButton::Left, {"start_resize 7"}},
        {"right", 398, 150, pui::MouseButton::Left, {"start_resize 2"}},
        {"bottom", 200, 299, pui::MouseButton::Left, {"start_resize 4"}},
        {"right button", 2, 2, pui::MouseButton::Right, {}},
        {"middle of the window", 200, 150, pui::MouseButton::Left, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so the compared list holds this press alone.
        Bordered b;
        EXPECT_EQ(b.after_press(c.x, c.y, c.button), c.requests);
    }
}

TEST(WindowBorder, TiledSidesDrawNoLine) {
    const pui::Pixels one = px(1), none = px(0);
    EXPECT_EQ(Bordered().frame_lines(), (pui::Edges<pui::Pixels>{one, one, one, one}));
    // Snapped to the left, the window is tiled on three sides; the right one, second in the
    // expected widths, keeps its line.
    Bordered snapped_left(pui::WindowDecorations::Client, pui::Tiling{.top = true, .left = true, .right = false, .bottom = true});
    EXPECT_EQ(snapped_left.frame_lines(), (pui::Edges<pui::Pixels>{none, one, none, none})) << "only the right line";

    Bordered maximised(pui::WindowDecorations::Client, pui::Tiling::tiled());
    EXPECT_EQ(maximised.frame_lines(), (pui::Edges<pui::Pixels>{}));
    EXPECT_EQ(maximised.cursor_at(2, 2), pui::CursorStyle::ResizeUpLeftDownRight) << "the bands stay";
}

TEST(WindowBorder, SystemDecorationsLeaveTheEdgesAlone) {
    // The point (2, 2) shows a resize cursor and starts a resize under client decorations; here it
    // does neither.
    Bordered b(pui::WindowDecorations::Server);
    EXPECT_EQ(b.frame_lines(), (pui::Edges<pui::Pixels>{}));
    EXPECT_EQ(b.cursor_at(2, 2), pui::CursorStyle::Arrow);
    EXPECT_EQ(b.after_press(2, 2, pui::MouseButton::Left), std::vector<std::string>{});
    EXPECT_EQ(b.cx.bounds_of(b.window, "content"), (pui::Bounds<pui::Pixels>{{}, {px(400), px(300)}}))
        << "the content fills the window";
}

}  // namespace
