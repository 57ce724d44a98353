// Keyboard focus moving between two real windows (Xvfb will do) reaches the windows' activation
// observers; skipped where there is no display.
#include <SDL.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/app.hpp"
#include "platform/ui/ui.hpp"
#include "sdl_test_platform.hpp"

namespace platform::ui {
namespace {

using namespace std::chrono_literals;

struct Blank {
    AnyElement render(Window&, Context<Blank>&) { return into_any_element(div().size_full()); }
};

SDL_Window* sdl_window_titled(std::string_view title) {
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && title == SDL_GetWindowTitle(w)) return w;
    return nullptr;
}

TEST(SdlActivation, FocusGainedAndLostReachTheActivationObservers) {
    auto created = test::sdl_platform_on_display();
    if (!created) GTEST_SKIP() << created.error();
    SdlPlatform& sdl = **created;
    App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
    sdl.attach(app);

    std::vector<bool> seen;  // the first window's activity at each activation change
    bool first_had_focus = false;
    Subscription observing;
    app.run([&](App& cx) {
        auto open = [&](std::string title, int x) {
            WindowOptions options;
            options.bounds = Bounds<Pixels>{{px(static_cast<float>(x)), px(40)}, {px(200), px(150)}};
            options.titlebar = TitlebarOptions{.title = std::move(title)};
            return *cx.open_window(options, [](Window&, App& app) {
                return AnyView(app.new_entity<Blank>([](Context<Blank>&) { return Blank{}; }));
            });
        };
        WindowId first = open("activation-a", 20);
        open("activation-b", 260);
        observing = cx.window(first)->observe_activation([&](Window& w, App&) { seen.push_back(w.is_window_active()); });
        cx.foreground_executor().spawn_detached([&, async = cx.to_async(), fg = cx.foreground_executor(), first]() mutable -> Task<void> {
            co_await fg.timer(200ms);
            SDL_SetWindowInputFocus(sdl_window_titled("activation-a"));
            co_await fg.timer(300ms);
            (void)async.update([&](App& app) { first_had_focus = app.window(first)->is_window_active(); });
            SDL_SetWindowInputFocus(sdl_window_titled("activation-b"));
            co_await fg.timer(300ms);
            (void)async.update([](App& app) { app.quit(); });
        });
    });
    if (!first_had_focus) GTEST_SKIP() << "the display gave no window the keyboard focus";
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(seen[seen.size() - 2]);
    EXPECT_FALSE(seen.back());
}

}  // namespace
}  // namespace platform::ui
