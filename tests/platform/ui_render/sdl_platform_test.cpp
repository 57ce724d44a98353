// The desktop platform on a real display (Xvfb will do); skipped where there is none.
#include "platform/ui/sdl/sdl_platform.hpp"
#include "platform/ui/sdl/window_placement.hpp"
#include "platform/ui/window.hpp"
#include "sdl_test_platform.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "platform/ui/app.hpp"
#include "platform/ui/ui.hpp"

// Last: Xlib's macros (None, Bool…) would reach the headers after it.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace platform::ui {
namespace {

using namespace std::chrono_literals;

struct Panel {
    std::uint32_t color;
    AnyElement render(Window&, Context<Panel>&) { return into_any_element(div().size_full().bg(rgb(color))); }
};

// Two boxes side by side; the right one's colour changes.
struct Halves {
    std::uint32_t left, right;
    AnyElement render(Window&, Context<Halves>&) {
        return into_any_element(div()
                                    .flex()
                                    .size_full()
                                    .child(div().w(px(100)).h_full().bg(rgb(left)))
                                    .child(div().flex_1().h_full().bg(rgb(right))));
    }
};

// A 200×100 window at (60, 40) of red and blue halves, its view kept in `halves`.
tl::expected<WindowId, std::string> open_halves(App& cx, std::optional<Entity<Halves>>& halves) {
    WindowOptions options;
    options.bounds = Bounds<Pixels>{{px(60), px(40)}, {px(200), px(100)}};
    return cx.open_window(options, [&](Window&, App& app) {
        halves = app.new_entity<Halves>([](Context<Halves>&) { return Halves{0xff0000, 0x0000ff}; });
        return AnyView(*halves);
    });
}

// Three boxes side by side, 100 px each.
struct Thirds {
    std::array<std::uint32_t, 3> colors;
    AnyElement render(Window&, Context<Thirds>&) {
        auto row = div().flex().size_full();
        for (const std::uint32_t color : colors) row.child(div().w(px(100)).h_full().bg(rgb(color)));
        return into_any_element(std::move(row));
    }
};

// The colour of the window's back buffer at `x`, `y` (device pixels from the top): the picture
// that the window system is shown parts of. Read through the GL context the platform left current
// after its last frame (the test's only window). Other tests' windows may cover this one on the
// shared display, so the screen itself is not read.
std::uint32_t back_buffer_pixel(int x, int y, int height) {
    std::uint8_t rgba[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return static_cast<std::uint32_t>(rgba[0]) << 16 | static_cast<std::uint32_t>(rgba[1]) << 8 | rgba[2];
}

// Until nothing more is presented for 200 ms: a window's first exposes may come late on a loaded
// machine, each one a frame. Waits for states, not for time.
Task<void> until_quiet(SdlPlatform& sdl, ForegroundExecutor fg) {
    const auto presented = [&] { return sdl.render_totals().frames_presented; };
    for (std::uint64_t seen = presented(), still = 0, i = 0; still < 20 && i < 1000; ++i) {
        co_await fg.timer(10ms);
        still = presented() == seen ? still + 1 : 0;
        seen = presented();
    }
}

// Until the first frame is presented, when the GL has started however long a loaded machine
// takes, and then until it is quiet.
Task<void> until_shown(SdlPlatform& sdl, ForegroundExecutor fg) {
    for (int i = 0; i < 1000 && sdl.render_totals().frames_presented == 0; ++i) co_await fg.timer(10ms);
    co_await until_quiet(sdl, fg);
}

// The picture is kept between frames and only what changed is painted and resolved into the
// window: after the right box changes colour, the left one still shows, and the frame's
// rasterised pixels are the right box's.
TEST(SdlPlatform, AWindowKeepsItsPictureAndTakesInOnlyWhatChanged) {
    auto created = test::sdl_platform_on_display();
    if (!created) GTEST_SKIP() << created.error();
    SdlPlatform& sdl = **created;
    App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
    sdl.attach(app);

    std::uint32_t first_left = 0, first_right = 0, then_left = 0, then_right = 0;
    RenderTotals first{}, then{};
    float scale = 1;
    app.run([&](App& cx) {
        std::optional<Entity<Halves>> halves;
        auto id = open_halves(cx, halves);
        ASSERT_TRUE(id) << id.error();
        // A point of each box, in device pixels.
        auto sample = [window = *id](App& app, float x) {
            Window& w = *app.window(window);
            const float s = w.scale_factor();
            return back_buffer_pixel(static_cast<int>(std::lround(x * s)), static_cast<int>(std::lround(50 * s)),
                                     static_cast<int>(std::lround(w.viewport_size().height.value * s)));
        };
        cx.foreground_executor().spawn_detached([&, sample, window = *id, view = *halves, async = cx.to_async(),
                                                 fg = cx.foreground_executor()]() mutable -> Task<void> {
            auto presented = [&] { return sdl.render_totals().frames_presented; };
            co_await until_shown(sdl, fg);
            (void)async.update([&](App& app) {
                first_left = sample(app, 50);
                first_right = sample(app, 150);
                first = sdl.render_totals();
                scale = app.window(window)->scale_factor();
                view.update(app, [](Halves& h, Context<Halves>& hcx) {
                    h.right = 0x00ff00;
                    hcx.notify();
                });
            });
            for (int i = 0; i < 1000 && presented() == first.frames_presented; ++i) co_await fg.timer(10ms);
            // Nothing more may come of the one change.
            co_await fg.timer(300ms);
            (void)async.update([&](App& app) {
                then_left = sample(app, 50);
                then_right = sample(app, 150);
                then = sdl.render_totals();
                app.quit();
            });
        });
    });
    EXPECT_EQ(first_left, 0xff0000u);
    EXPECT_EQ(first_right, 0x0000ffu);
    EXPECT_EQ(then_left, 0xff0000u) << "the part that did not change is still there";
    EXPECT_EQ(then_right, 0x00ff00u);
    // One frame of the change; a frame that only shows the kept picture again, as the window system
    // asks when another window on the display stops covering this one, is not of it.
    EXPECT_EQ(then.frames_presented - then.frames_reshown, first.frames_presented - first.frames_reshown + 1);
    const auto box = static_cast<std::uint64_t>(std::lround(100 * scale)) * static_cast<std::uint64_t>(std::lround(100 * scale));
    EXPECT_GE(then.pixels_rasterised - first.pixels_rasterised, box);
    EXPECT_LE(then.pixels_rasterised - first.pixels_rasterised, box + static_cast<std::uint64_t>(std::lround(100 * scale)) * 2)
        << "the right box and the column of pixels its edge blends into";
    EXPECT_EQ(then.window_pixels,
              static_cast<std::uint64_t>(std::lround(200 * scale)) * static_cast<std::uint64_t>(std::lround(100 * scale)));
}

// The colour the display shows at `x`, `y` of its screen. The windows of the tests that open them
// take the display one test at a time, so nothing else covers this test's windows.
std::uint32_t screen_pixel(int x, int y) {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return 0xdeadbeef;
    std::uint32_t out = 0xdeadbeef;
    if (XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap)) {
        out = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xffffff);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return out;
}

// Gives the display's focus to the window under the pointer, none of this test's: a window that
// had it then draws its frame for losing it now, not when the next window opens.
void move_focus_away() {
    if (::Display* display = XOpenDisplay(nullptr)) {
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
    }
}

// A window that shares the GL with another keeps its picture: after the other has drawn over it
// and closed, the window shows all of itself again, as it was, and then what changed. The other
// takes the focus (the first then draws a frame for losing it) or opens without it while the
// first has none either (the first stays idle while the other draws).
void keeps_its_picture_while_another_draws(bool second_takes_focus) {
    auto created = test::sdl_platform_on_display();
    if (!created) GTEST_SKIP() << created.error();
    SdlPlatform& sdl = **created;
    App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
    sdl.attach(app);

    struct Seen {
        std::uint32_t left = 0, right = 0;
    };
    Seen shown_again, changed;
    std::optional<Entity<Halves>> first_view, second_view;
    const auto open = [](App& app, float x, std::uint32_t left, std::uint32_t right, std::optional<Entity<Halves>>& view,
                         bool focus = true) {
        WindowOptions options;
        options.bounds = Bounds<Pixels>{{px(x), px(40)}, {px(200), px(100)}};
        options.focus = focus;
        return app.open_window(options, [&view, left, right](Window&, App& app) {
            view = app.new_entity<Halves>([=](Context<Halves>&) { return Halves{left, right}; });
            return AnyView(*view);
        });
    };
    app.run([&](App& cx) {
        auto first = open(cx, 60, 0xff0000, 0x0000ff, first_view);
        ASSERT_TRUE(first) << first.error();
        cx.foreground_executor().spawn_detached([&, window = *first, view = *first_view, async = cx.to_async(),
                                                 fg = cx.foreground_executor()]() mutable -> Task<void> {
            const auto quiet = [&] { return until_quiet(sdl, fg); };
            co_await until_shown(sdl, fg);
            if (!second_takes_focus) {
                move_focus_away();
                co_await quiet();
            }
            // The second window covers the first's right half and draws, its right half changing.
            std::optional<WindowId> second;
            (void)async.update([&](App& app) {
                if (auto opened = open(app, 160, 0x00ff00, 0xffff00, second_view, second_takes_focus)) second = *opened;
            });
            co_await quiet();
            (void)async.update([&](App& app) {
                second_view->update(app, [](Halves& h, Context<Halves>& hcx) {
                    h.right = 0xff00ff;
                    hcx.notify();
                });
            });
            co_await quiet();
            // Once it is gone the first is shown again whole, then its right half changes. The
            // windows stand where they were placed (the test display has no window manager).
            const auto sample = [&](App& app, float x) {
                const float scale = app.window(window)->scale_factor();
                return screen_pixel(static_cast<int>(std::lround((60 + x) * scale)), static_cast<int>(std::lround(90 * scale)));
            };
            (void)async.update([&](App& app) {
                if (second) app.remove_window(*second);
            });
            co_await quiet();
            (void)async.update([&](App& app) {
                app.window(window)->refresh();
            });
            co_await quiet();
            (void)async.update([&](App& app) {
                shown_again = {sample(app, 50), sample(app, 150)};
                view.update(app, [](Halves& h, Context<Halves>& hcx) {
                    h.right = 0x00ffff;
                    hcx.notify();
                });
            });
            co_await quiet();
            (void)async.update([&](App& app) {
                changed = {sample(app, 50), sample(app, 150)};
                app.quit();
            });
        });
    });
    ASSERT_FALSE(sdl.failure()) << *sdl.failure();
    EXPECT_EQ(shown_again.left, 0xff0000u);
    EXPECT_EQ(shown_again.right, 0x0000ffu);
    EXPECT_EQ(changed.left, 0xff0000u) << "the part that did not change is still shown";
    EXPECT_EQ(changed.right, 0x00ffffu);
}

// Parts painted near each other go out to the screen as one rectangle: what lies between them
// comes from the window's own picture, not from a back buffer the other window's frames took.
TEST(SdlPlatform, WhatLiesBetweenTwoChangesShowsWhileAnotherWindowDraws) {
    auto created = test::sdl_platform_on_display();
    if (!created) GTEST_SKIP() << created.error();
    SdlPlatform& sdl = **created;
    App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
    sdl.attach(app);

    std::uint32_t between = 0;
    std::optional<Entity<Thirds>> thirds;
    std::optional<Entity<Halves>> other;
    app.run([&](App& cx) {
        WindowOptions options;
        options.bounds = Bounds<Pixels>{{px(60), px(40)}, {px(300), px(100)}};
        auto first = cx.open_window(options, [&](Window&, App& app) {
            thirds = app.new_entity<Thirds>([](Context<Thirds>&) { return Thirds{{0xff0000, 0x00ff00, 0x0000ff}}; });
            return AnyView(*thirds);
        });
        ASSERT_TRUE(first) << first.error();
        cx.foreground_executor().spawn_detached([&, window = *first, async = cx.to_async(),
                                                 fg = cx.foreground_executor()]() mutable -> Task<void> {
            co_await until_shown(sdl, fg);
            (void)async.update([&](App& app) {
                WindowOptions beside;
                beside.bounds = Bounds<Pixels>{{px(420), px(40)}, {px(200), px(100)}};
                (void)app.open_window(beside, [&](Window&, App& app) {
                    other = app.new_entity<Halves>([](Context<Halves>&) { return Halves{0x808080, 0x404040}; });
                    return AnyView(*other);
                });
            });
            co_await until_quiet(sdl, fg);
            // Each window draws a change in turn; then the first changes its two outer boxes.
            const auto change = [&](auto& view, auto&& edit) {
                (void)async.update([&](App& app) {
                    view->update(app, [&](auto& state, auto& vcx) {
                        edit(state);
                        vcx.notify();
                    });
                });
            };
            change(thirds, [](Thirds& t) { t.colors[1] = 0x00ffff; });
            co_await until_quiet(sdl, fg);
            change(other, [](Halves& h) { h.right = 0xffff00; });
            co_await until_quiet(sdl, fg);
            change(thirds, [](Thirds& t) { t.colors = {0xff00ff, 0x00ffff, 0xffffff}; });
            co_await until_quiet(sdl, fg);
            (void)async.update([&](App& app) {
                const float scale = app.window(window)->scale_factor();
                between = screen_pixel(static_cast<int>(std::lround(210 * scale)), static_cast<int>(std::lround(90 * scale)));
                app.quit();
            });
        });
    });
    ASSERT_FALSE(sdl.failure()) << *sdl.failure();
    EXPECT_EQ(between, 0x00ffffu);
}

TEST(SdlPlatform, AWindowKeepsItsPictureWhileAnotherDrawsBesideIt) { keeps_its_picture_while_another_draws(true); }
TEST(SdlPlatform, AnIdleWindowKeepsItsPictureWhileAnotherDrawsBesideIt) { keeps_its_picture_while_another_draws(false); }

// A minimised or unmapped window is not drawn while its views change (a live dashboard would
// otherwise go on drawing ten frames a second that nobody sees); shown again, it draws what changed.
TEST(SdlPlatform, AHiddenWindowDrawsNothingUntilItIsShownAgain) {
    auto created = test::sdl_platform_on_display();
    if (!created) GTEST_SKIP() << created.error();
    SdlPlatform& sdl = **created;
    App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
    sdl.attach(app);

    const std::array<std::uint32_t, 3> changes{0x00ff00, 0xffff00, 0x00ff00};
    RenderTotals hidden{}, while_hidden{};
    std::uint64_t frames_hidden = 0, frames_while_hidden = 0, frames_shown = 0;
    std::uint32_t right_shown = 0;
    app.run([&](App& cx) {
        std::optional<Entity<Halves>> halves;
        auto id = open_halves(cx, halves);
        ASSERT_TRUE(id) << id.error();
        cx.foreground_executor().spawn_detached([&, window = *id, view = *halves, async = cx.to_async(),
                                                 fg = cx.foreground_executor()]() mutable -> Task<void> {
            co_await until_shown(sdl, fg);
            // The GL was last made current with this window, the test's only one, to draw it.
            SDL_Window* sdl_window = SDL_GL_GetCurrentWindow();
            if (!sdl_window) {
                (void)async.update([](App& app) { app.quit(); });
                co_return;
            }
            SDL_HideWindow(sdl_window);
            co_await until_quiet(sdl, fg);
            (void)async.update([&](App& app) {
                hidden = sdl.render_totals();
                frames_hidden = app.window(window)->frame_count();
            });
            for (const std::uint32_t color : changes) {
                (void)async.update([&](App& app) {
                    view.update(app, [color](Halves& h, Context<Halves>& hcx) {
                        h.right = color;
                        hcx.notify();
                    });
                });
                co_await fg.timer(100ms);
            }
            co_await fg.timer(200ms);
            (void)async.update([&](App& app) {
                while_hidden = sdl.render_totals();
                frames_while_hidden = app.window(window)->frame_count();
            });
            SDL_ShowWindow(sdl_window);
            for (int i = 0; i < 1000 && sdl.render_totals().frames_presented == while_hidden.frames_presented; ++i)
                co_await fg.timer(10ms);
            co_await until_quiet(sdl, fg);
            (void)async.update([&](App& app) {
                Window& w = *app.window(window);
                frames_shown = w.frame_count();
                const float s = w.scale_factor();
                right_shown = back_buffer_pixel(static_cast<int>(std::lround(150 * s)), static_cast<int>(std::lround(50 * s)),
                                                static_cast<int>(std::lround(w.viewport_size().height.value * s)));
                app.quit();
            });
        });
    });
    ASSERT_FALSE(sdl.failure()) << *sdl.failure();
    EXPECT_EQ(frames_while_hidden, frames_hidden) << "no frame is drawn while the window is hidden";
    EXPECT_EQ(while_hidden.frames_presented, hidden.frames_presented);
    EXPECT_GT(frames_shown, frames_while_hidden);
    EXPECT_EQ(right_shown, 0x00ff00u) << "shown again, the window shows its views as they are now";
}

// A runtime's result reaches the UI thread through its dispatcher from another thread: that wakes
// the loop at once, though it sleeps with nothing due for seconds.
TEST(SdlPlatform, WorkHandedOverFromAnotherThreadWakesTheSleepingLoop) {
    auto created = test::sdl_platform_on_display();
    if (!created) GTEST_SKIP() << created.error();
    SdlPlatform& sdl = **created;
    App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
    sdl.attach(app);

    using Clock = std::chrono::steady_clock;
    Clock::time_point handed_over{}, ran{};
    std::thread other;
    app.run([&](App& cx) {
        WindowOptions options;
        options.bounds = Bounds<Pixels>{{px(60), px(40)}, {px(200), px(100)}};
        auto id = cx.open_window(options, [](Window&, App& app) {
            return AnyView(app.new_entity<Panel>([](Context<Panel>&) { return Panel{0x808080}; }));
        });
        ASSERT_TRUE(id) << id.error();
        // Only if the hand-over did not wake it.
        cx.foreground_executor().spawn_detached([async = cx.to_async(), fg = cx.foreground_executor()]() mutable -> Task<void> {
            co_await fg.timer(5s);
            (void)async.update([](App& app) { app.quit(); });
        });
        other = std::thread([&] {
            std::this_thread::sleep_for(1s);
            handed_over = Clock::now();
            sdl.dispatcher().dispatch([&] {
                ran = Clock::now();
                app.quit();
            });
        });
    });
    other.join();
    ASSERT_NE(ran, Clock::time_point{}) << "the work never ran";
    EXPECT_LT(ran - handed_over, 1s);
}

TEST(SdlPlatform, WindowsShareOneContextAndCloseOneByOne) {
    auto created = test::sdl_platform_on_display();
    if (!created) GTEST_SKIP() << created.error();
    SdlPlatform& sdl = **created;
    App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
    sdl.attach(app);

    std::optional<WindowId> first, second;
    std::uint64_t second_frames_before = 0, second_frames_after = 0;
    std::size_t open_after_close = 0;
    app.run([&](App& cx) {
        auto open = [&](std::uint32_t color) {
            WindowOptions options;
            options.bounds = Bounds<Pixels>{{px(50), px(50)}, {px(320), px(200)}};
            return cx.open_window(options, [color](Window&, App& app) {
                return AnyView(app.new_entity<Panel>([color](Context<Panel>&) { return Panel{color}; }));
            });
        };
        auto a = open(0xff0000);
        auto b = open(0x0000ff);
        ASSERT_TRUE(a) << a.error();
        ASSERT_TRUE(b) << b.error();
        first = *a;
        second = *b;
        cx.foreground_executor().spawn_detached(
            [&, async = cx.to_async(), fg = cx.foreground_executor()]() mutable -> Task<void> {
                co_await fg.timer(300ms);
                (void)async.update([&](App& app) {
                    second_frames_before = app.window(*second)->frame_count();
                    app.remove_window(*first);
                });
                co_await fg.timer(100ms);
                (void)async.update([&](App& app) {
                    open_after_close = app.windows().size();
                    app.window(*second)->refresh();
                });
                co_await fg.timer(200ms);
                (void)async.update([&](App& app) {
                    second_frames_after = app.window(*second)->frame_count();
                    app.remove_window(*second);
                    app.quit();
                });
            });
    });
    EXPECT_GE(second_frames_before, 1u);
    EXPECT_EQ(open_after_close, 1u);
    EXPECT_GT(second_frames_after, second_frames_before) << "the remaining window still draws";
    EXPECT_FALSE(sdl.failure()) << *sdl.failure();
}

// This process's top-level windows on the display, as another client sees them (other tests'
// windows may share the display).
std::vector<::Window> own_top_level_windows(::Display* display) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> windows;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) || !children) return windows;
    const ::Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    for (unsigned int i = 0; i < count; ++i) {
        ::Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data) {
            if (format == 32 && items == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(getpid()))
                windows.push_back(children[i]);
            XFree(data);
        }
    }
    XFree(children);
    return windows;
}

// A window whose X window another client destroys closes in the program as a closed one does,
// instead of staying open and drawing into nothing.
TEST(SdlPlatform, AWindowDestroyedFromOutsideCloses) {
    auto created = test::sdl_platform_on_display();
    if (!created) GTEST_SKIP() << created.error();
    SdlPlatform& sdl = **created;
    ::Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
    sdl.attach(app);

    std::size_t open_before = 0, open_after = 0;
    bool destroyed = false;
    app.run([&](App& cx) {
        WindowOptions options;
        options.bounds = Bounds<Pixels>{{px(50), px(50)}, {px(320), px(200)}};
        auto opened = cx.open_window(options, [](Window&, App& app) {
            return AnyView(app.new_entity<Panel>([](Context<Panel>&) { return Panel{0x00ff00}; }));
        });
        ASSERT_TRUE(opened) << opened.error();
        cx.foreground_executor().spawn_detached(
            [&, async = cx.to_async(), fg = cx.foreground_executor()]() mutable -> Task<void> {
                co_await until_shown(sdl, fg);
                (void)async.update([&](App& app) { open_before = app.windows().size(); });
                XSync(other, False);
                for (const ::Window w : own_top_level_windows(other)) {
                    XDestroyWindow(other, w);
                    destroyed = true;
                }
                XSync(other, False);
                for (int i = 0; i < 200 && open_after != 0; ++i) {
                    co_await fg.timer(10ms);
                    (void)async.update([&](App& app) { open_after = app.windows().size(); });
                }
                (void)async.update([&](App& app) { app.quit(); });
            });
        open_after = 1;
    });
    XCloseDisplay(other);
    ASSERT_TRUE(destroyed) << "the window was not found on the display";
    EXPECT_EQ(open_before, 1u);
    EXPECT_EQ(open_after, 0u);
    EXPECT_FALSE(sdl.failure()) << *sdl.failure();
}

// A frame a window's border around a panel, a rounded badge on the panel: a badge's new colour is
// painted through the shader that draws the border too, into the window's picture.
struct Framed {
    std::uint32_t badge = 0xff8000;
    AnyElement render(Window&, Context<Framed>&) {
        return into_any_element(div().size_full().border_1().border_color(rgb(0x262626)).child(
            div().size_full().bg(rgb(0x101010)).p(px(20)).child(div().w(px(60)).h(px(30)).rounded(px(6)).bg(rgb(badge)))));
    }
};

// The platform with the picture check on, its pictures written to the test's temporary folder
// (the variable is read as the platform is made).
tl::expected<std::unique_ptr<SdlPlatform>, std::string> platform_checking_pictures() {
    ::setenv("ORVANE_CHECK_PICTURE", ::testing::TempDir().c_str(), 1);
    auto created = test::sdl_platform_on_display();
    ::unsetenv("ORVANE_CHECK_PICTURE");
    return created;
}

// With the picture check on, every frame the window keeps equals the whole frame the check
// paints: after the badge changed its colour (painted alone, into the window's picture), the
// whole frame shows the window's border all round, as the kept one does. The window is taller
// than one of the renderer's strips, so a whole frame is painted in more than one.
TEST(SdlPlatform, AKeptFrameEqualsTheWholeFrameThePictureCheckPaints) {
    auto created = platform_checking_pictures();
    if (!created) GTEST_SKIP() << created.error();
    SdlPlatform& sdl = **created;
    App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
    sdl.attach(app);

    RenderTotals first{}, then{};
    std::uint32_t left_edge = 0, top_edge = 0, badge = 0;
    app.run([&](App& cx) {
        WindowOptions options;
        options.bounds = Bounds<Pixels>{{px(60), px(40)}, {px(240), px(300)}};
        std::optional<Entity<Framed>> framed;
        auto id = cx.open_window(options, [&](Window&, App& app) {
            framed = app.new_entity<Framed>([](Context<Framed>&) { return Framed{}; });
            return AnyView(*framed);
        });
        ASSERT_TRUE(id) << id.error();
        cx.foreground_executor().spawn_detached(
            [&, view = *framed, window = *id, async = cx.to_async(), fg = cx.foreground_executor()]() mutable -> Task<void> {
                co_await until_shown(sdl, fg);
                for (const std::uint32_t colour : {0x00c0ff, 0x40ff40, 0xff40c0}) {
                    (void)async.update([&](App& app) {
                        if (first.frames_checked == 0) first = sdl.render_totals();
                        view.update(app, [colour](Framed& f, Context<Framed>& fcx) {
                            f.badge = colour;
                            fcx.notify();
                        });
                    });
                    co_await until_quiet(sdl, fg);
                }
                (void)async.update([&](App& app) {
                    then = sdl.render_totals();
                    // The window's picture after the check: the kept one, put back.
                    const Window& w = *app.window(window);
                    const float scale = w.scale_factor();
                    const auto at = [&](float x, float y) {
                        return back_buffer_pixel(static_cast<int>(x * scale), static_cast<int>(y * scale),
                                                 static_cast<int>(std::lround(w.viewport_size().height.value * scale)));
                    };
                    left_edge = at(0, 150), top_edge = at(120, 0), badge = at(50, 35);
                    app.quit();
                });
            });
    });
    EXPECT_EQ(left_edge, 0x262626u);
    EXPECT_EQ(top_edge, 0x262626u);
    EXPECT_EQ(badge, 0xff40c0u);
    ASSERT_GT(first.frames_checked, 0u) << "the check ran from the first frame";
    EXPECT_GE(then.frames_checked - first.frames_checked, 3u) << "each change a frame checked";
    EXPECT_EQ(then.frames_differing, 0u);
    EXPECT_FALSE(sdl.failure()) << *sdl.failure();
}

// A second window of the same view, opened after the first has drawn a few frames (its pictures
// then kept in framebuffers of their own), shows its border all round on the screen, as the first
// does, after both changed twice more; and the picture check finds every kept frame equal to the
// whole one.
TEST(SdlPlatform, ASecondWindowShowsItsWholeBorderOnTheScreen) {
    auto created = platform_checking_pictures();
    if (!created) GTEST_SKIP() << created.error();
    SdlPlatform& sdl = **created;
    App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
    sdl.attach(app);

    // The border's pixels on the screen, window by window: left, top, right and bottom edges, each
    // at a quarter, the middle and three quarters of its length.
    constexpr float kWidth = 240, kHeight = 300, kTop = 40;
    constexpr std::array<float, 2> kLeft = {60, 340};
    std::array<std::vector<std::uint32_t>, 2> edges;
    RenderTotals totals{};
    std::array<std::optional<Entity<Framed>>, 2> views;
    const auto open = [&](App& app, int i) {
        WindowOptions options;
        options.bounds = Bounds<Pixels>{{px(kLeft[static_cast<std::size_t>(i)]), px(kTop)}, {px(kWidth), px(kHeight)}};
        return app.open_window(options, [&views, i](Window&, App& app) {
            views[static_cast<std::size_t>(i)] = app.new_entity<Framed>([](Context<Framed>&) { return Framed{}; });
            return AnyView(*views[static_cast<std::size_t>(i)]);
        });
    };
    app.run([&](App& cx) {
        auto first = open(cx, 0);
        ASSERT_TRUE(first) << first.error();
        cx.foreground_executor().spawn_detached(
            [&, window = *first, async = cx.to_async(), fg = cx.foreground_executor()]() mutable -> Task<void> {
                co_await until_shown(sdl, fg);
                const auto change = [&](std::size_t windows, std::uint32_t colour) -> Task<void> {
                    (void)async.update([&](App& app) {
                        for (std::size_t i = 0; i < windows; ++i)
                            views[i]->update(app, [colour](Framed& f, Context<Framed>& fcx) {
                                f.badge = colour;
                                fcx.notify();
                            });
                    });
                    co_await until_quiet(sdl, fg);
                };
                co_await change(1, 0x00c0ff);
                co_await change(1, 0x40ff40);
                (void)async.update([&](App& app) { ASSERT_TRUE(open(app, 1)); });
                co_await until_quiet(sdl, fg);
                co_await change(2, 0xff40c0);
                co_await change(2, 0xc0c000);
                (void)async.update([&](App& app) {
                    const float scale = app.window(window)->scale_factor();
                    const auto at = [&](float x, float y) {
                        return screen_pixel(static_cast<int>(std::lround(x * scale)), static_cast<int>(std::lround(y * scale)));
                    };
                    for (std::size_t i = 0; i < 2; ++i) {
                        const float x0 = kLeft[i], x1 = kLeft[i] + kWidth - 1, y1 = kTop + kHeight - 1;
                        for (const float f : {0.25f, 0.5f, 0.75f}) {
                            edges[i].push_back(at(x0, kTop + kHeight * f));
                            edges[i].push_back(at(x0 + kWidth * f, kTop));
                            edges[i].push_back(at(x1, kTop + kHeight * f));
                            edges[i].push_back(at(x0 + kWidth * f, y1));
                        }
                    }
                    totals = sdl.render_totals();
                    app.quit();
                });
            });
    });
    ASSERT_FALSE(sdl.failure()) << *sdl.failure();
    for (std::size_t i = 0; i < 2; ++i)
        for (std::size_t k = 0; k < edges[i].size(); ++k)
            EXPECT_EQ(edges[i][k], 0x262626u) << "window " << i + 1 << ", border pixel " << k;
    EXPECT_GE(totals.frames_checked, 6u);
    EXPECT_EQ(totals.frames_differing, 0u);
}

// Opens a window on a GL that offers less than 3.3 and runs until the loop ends; exits 1 with the
// run's failure on stderr, 0 without one.
[[noreturn]] void run_on_an_old_gl() {
    ::setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);  // read as the process first reaches the GL
    auto created = test::sdl_platform_on_display();
    if (!created) std::_Exit(2);
    SdlPlatform& sdl = **created;
    std::optional<std::string> failure;
    {
        App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
        sdl.attach(app);
        app.run([](App& cx) {
            WindowOptions options;
            options.bounds = Bounds<Pixels>{{px(50), px(50)}, {px(200), px(100)}};
            auto id = cx.open_window(options, [](Window&, App& app) {
                return AnyView(app.new_entity<Panel>([](Context<Panel>&) { return Panel{0x00ff00}; }));
            });
            if (!id) std::_Exit(3);  // the window itself opens; its GL starts beside it
            // Only if the GL starts after all: the run ends without a failure.
            cx.foreground_executor().spawn_detached(
                [async = cx.to_async(), fg = cx.foreground_executor()]() mutable -> Task<void> {
                    co_await fg.timer(10s);
                    (void)async.update([](App& app) { app.quit(); });
                });
        });
        failure = sdl.failure();
    }
    if (failure) std::fprintf(stderr, "%s\n", failure->c_str());
    std::fflush(stderr);
    std::_Exit(failure ? 1 : 0);
}

// The GL starts beside the window's opening, so its failure shows at the first frame: the run
// still ends as a failure, with the reason, rather than as a quit.
TEST(SdlPlatformDeathTest, AGlThatCannotStartEndsTheRunAsAFailure) {
    if (const char* display = std::getenv("DISPLAY"); !display || !*display) GTEST_SKIP() << "no X display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, whose GL is not yet set up
    EXPECT_EXIT(run_on_an_old_gl(), ::testing::ExitedWithCode(1), "OpenGL 3\\.3");
}

TEST(WindowPlacement, LogicalSizesBecomeWindowUnits) {
    const Size<Pixels> fallback{px(1280), px(800)};
    const Bounds<Pixels> at{{px(10), px(20)}, {px(401), px(300)}};
    const Size<Pixels> min{px(800), px(600)};
    struct Case {
        const char* name;
        std::optional<Bounds<Pixels>> bounds;
        std::optional<Size<Pixels>> min_size;
        float factor;
        WindowPlacement expected;
        int screen_width = 0;
        int screen_height = 0;
    };
    const Case cases[] = {
        {"unscaled", at, {}, 1.0f, {401, 300, 0, 0, 10, 20}},
        {"doubled", at, {}, 2.0f, {802, 600, 0, 0, 20, 40}},
        {"one and a half, rounded", at, {}, 1.5f, {602, 450, 0, 0, 15, 30}},
        {"default size, centred", {}, {}, 2.0f, {2560, 1600, 0, 0, std::nullopt, std::nullopt}},
        {"never below the minimum", at, min, 1.25f, {1000, 750, 1000, 750, 13, 25}},
        {"a nonsense factor counts as 1", at, {}, 0.0f, {401, 300, 0, 0, 10, 20}},
        {"cut to the screen", {}, {}, 1.5f, {1920, 1024, 0, 0, std::nullopt, std::nullopt}, 2560, 1024},
        {"but not below the minimum", {}, min, 1.5f, {1200, 900, 1200, 900, std::nullopt, std::nullopt}, 1000, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(place_window(c.bounds, c.min_size, c.factor, fallback, c.screen_width, c.screen_height), c.expected);
    }
}

TEST(SdlPlatform, AScaledDesktopOpensWindowsInLogicalPixels) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display (set DISPLAY, for example to an Xvfb server)";
    const char* old_scale = std::getenv("ORVANE_SCALE_FACTOR");
    std::optional<std::string> saved = old_scale ? std::optional<std::string>(old_scale) : std::nullopt;
    setenv("ORVANE_SCALE_FACTOR", "2", 1);
    auto created = SdlPlatform::create("com.vandrel.orvane.test");
    if (!created) {
        if (saved) setenv("ORVANE_SCALE_FACTOR", saved->c_str(), 1);
        else unsetenv("ORVANE_SCALE_FACTOR");
        GTEST_SKIP() << "no usable display: " << created.error();
    }
    SdlPlatform& sdl = **created;
    App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
    sdl.attach(app);
    Size<Pixels> viewport{}, bounds{};
    float scale = 0;
    app.run([&](App& cx) {
        WindowOptions options;
        options.bounds = Bounds<Pixels>{{px(40), px(30)}, {px(320), px(200)}};
        auto id = cx.open_window(options, [](Window&, App& app) {
            return AnyView(app.new_entity<Panel>([](Context<Panel>&) { return Panel{0x00ff00}; }));
        });
        ASSERT_TRUE(id) << id.error();
        Window& w = *cx.window(*id);
        viewport = w.viewport_size();
        bounds = w.window_bounds().size;
        scale = w.scale_factor();
        cx.remove_window(*id);
        cx.quit();
    });
    if (saved) setenv("ORVANE_SCALE_FACTOR", saved->c_str(), 1);
    else unsetenv("ORVANE_SCALE_FACTOR");
    EXPECT_EQ(scale, 2.0f);
    EXPECT_EQ(viewport, (Size<Pixels>{px(320), px(200)}));
    EXPECT_EQ(bounds, (Size<Pixels>{px(320), px(200)}));
}

}  // namespace
}  // namespace platform::ui
