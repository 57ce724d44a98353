// A press in a drag area moving the window on X11 (Xvfb will do; skipped without a display).
// No window manager runs there, so the move itself is not seen; what is checked is that SDL does
// not keep the button held after handing the pointer over, so the next press still arrives.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/ui/sdl/sdl_platform.hpp"
#include "platform/ui/ui.hpp"
#include "sdl_test_platform.hpp"

// X11's headers last: their macros clash with ordinary names.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform::ui {
namespace {

using namespace std::chrono_literals;

struct Caption {
    int presses = 0;
    AnyElement render(Window&, Context<Caption>& cx) {
        return into_any_element(div()
                                    .size_full()
                                    .window_control_area(WindowControlArea::Drag)
                                    .on_mouse_down(MouseButton::Left, cx.listener([](Caption& c, const MouseDownEvent&, Window&,
                                                                                     Context<Caption>&) { ++c.presses; })));
    }
};

// Sends the window an X button or motion event of button 1 at (x, y), as the X server would.
void send_pointer(SDL_Window* window, int type, int x, int y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    ::Display* display = info.info.x11.display;
    XEvent e{};
    if (type == MotionNotify) {
        e.xmotion.type = MotionNotify;
        e.xmotion.display = display;
        e.xmotion.window = info.info.x11.window;
        e.xmotion.root = DefaultRootWindow(display);
        e.xmotion.x = x;
        e.xmotion.y = y;
        e.xmotion.state = Button1Mask;
        e.xmotion.same_screen = True;
        XSendEvent(display, info.info.x11.window, False, PointerMotionMask | Button1MotionMask, &e);
    } else {
        e.xbutton.type = type;
        e.xbutton.display = display;
        e.xbutton.window = info.info.x11.window;
        e.xbutton.root = DefaultRootWindow(display);
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.button = Button1;
        e.xbutton.same_screen = True;
        XSendEvent(display, info.info.x11.window, False, ButtonPressMask | ButtonReleaseMask, &e);
    }
    XFlush(display);
}

TEST(SdlWindowMove, TheButtonIsNotLeftHeldAfterTheWindowManagerTakesThePointer) {
    auto created = test::sdl_platform_on_display();
    if (!created) GTEST_SKIP() << created.error();
    SdlPlatform& sdl = **created;
    App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
    sdl.attach(app);

    std::optional<Entity<Caption>> caption;
    bool held_after_press = false, held_after_move = true;
    app.run([&](App& cx) {
        WindowOptions options;
        options.bounds = Bounds<Pixels>{{px(0), px(0)}, {px(320), px(200)}};
        auto id = cx.open_window(options, [&](Window&, App& app) {
            caption = app.new_entity<Caption>([](Context<Caption>&) { return Caption{}; });
            return AnyView(*caption);
        });
        ASSERT_TRUE(id) << id.error();
        SDL_Window* window = SDL_GL_GetCurrentWindow();
        cx.foreground_executor().spawn_detached(
            [&, window, id = *id, async = cx.to_async(), fg = cx.foreground_executor()]() mutable -> Task<void> {
                co_await fg.timer(200ms);
                send_pointer(window, ButtonPress, 50, 50);
                co_await fg.timer(100ms);
                held_after_press = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
                send_pointer(window, MotionNotify, 90, 50);  // past the threshold: the move starts
                co_await fg.timer(100ms);
                held_after_move = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
                send_pointer(window, ButtonPress, 90, 50);
                co_await fg.timer(100ms);
                (void)async.update([&](App& app) {
                    app.remove_window(id);
                    app.quit();
                });
            });
    });
    if (!held_after_press) GTEST_SKIP() << "the display did not take synthetic pointer events";
    EXPECT_FALSE(held_after_move);
    EXPECT_EQ(caption->read(app).presses, 2) << "the press after the move arrives";
}

}  // namespace
}  // namespace platform::ui
