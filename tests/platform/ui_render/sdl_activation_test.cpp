// Keyboard focus moving between two real windows (Xvfb will do) reaches the windows' activation
// observers; skipped where there is no display.
#include <SDL.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/app.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"
#include "sdl_test_platform.hpp"

namespace platform::ui {
namespace {

using namespace std::chrono_literals;

// Sends SDL focus events through a running App and counts the calls that reach each window's
// activation observers. The test opens two windows, then a coroutine on the foreground executor
// finds them by title and pushes the events into SDL's queue. Timers before and after give the
// loop time to settle and then to deliver them. Removing the windows and quitting ends the run,
// after which the counts are checked.
struct FilledWindow {
    AnyElement render(Window&, Context<FilledWindow>&) { return into_any_element(div().size_full()); }
};

// SDL has no lookup by title, so this tries the ids from 1 to 63; null means no window has that
// title.
SDL_Window* sdl_window_titled(std::string_view title) {
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && title == SDL_GetWindowTitle(w)) return w;
    return nullptr;
}

// SDL_PushEvent copies the event into the queue, so the local one may go out of scope at once.
void push_focus(SDL_Window* window, SDL_WindowEventID event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(event);
    e.window.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&e);
}

TEST(SdlActivation, FocusGainedAndLostReachTheActivationObservers) {
    auto created = test::sdl_platform_on_display();
    if (!created) GTEST_SKIP() << created.error();
    // Taken before the pointer moves into the App: the platform object itself stays where it is,
    // so the reference remains good.
    SdlPlatform& sdl = **created;
    App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
    sdl.attach(app);

    int first_changes = 0, second_changes = 0;
    // Declared outside the callback, which returns before the coroutine pushes its events.
    std::vector<Subscription> observing;
    app.run([&](App& cx) {
        auto open = [&](std::string title, int x) {
            WindowOptions options;
            options.bounds = Bounds<Pixels>{{px(static_cast<float>(x)), px(40)}, {px(200), px(150)}};
            options.titlebar = TitlebarOptions{.title = std::move(title)};
            return *cx.open_window(options, [](Window&, App& app) {
                return AnyView(app.new_entity<FilledWindow>([](Context<FilledWindow>&) { return FilledWindow{}; }));
            });
        };
        const WindowId first = open("activation-a", 20), second = open("activation-b", 260);
        observing.push_back(cx.window(first)->observe_activation([&](Window&, App&) { ++first_changes; }));
        observing.push_back(cx.window(second)->observe_activation([&](Window&, App&) { ++second_changes; }));
        // The window ids are captured by value because the callback's locals are gone when the
        // timer fires.
        cx.foreground_executor().spawn_detached(
            [&, async = cx.to_async(), fg = cx.foreground_executor(), first, second]() mutable -> Task<void> {
                co_await fg.timer(200ms);
            // What the window system sends when the keyboard moves from one window to the other.
                push_focus(sdl_window_titled("activation-a"), SDL_WINDOWEVENT_FOCUS_GAINED);
                push_focus(sdl_window_titled("activation-a"), SDL_WINDOWEVENT_FOCUS_LOST);
                push_focus(sdl_window_titled("activation-b"), SDL_WINDOWEVENT_FOCUS_GAINED);
                co_await fg.timer(200ms);
                (void)async.update([&](App& app) {
                    app.remove_window(first);
                    app.remove_window(second);
                    app.quit();
                });
            });
    });
    // A real window manager may move the focus on its own as well: at least these arrived.
    EXPECT_GE(first_changes, 2);
    // The pushed events make two changes for the first window, a gain and a loss, and one gain for
    // the second.
    EXPECT_GE(second_changes, 1);
}

}  // namespace
}  // namespace platform::ui
