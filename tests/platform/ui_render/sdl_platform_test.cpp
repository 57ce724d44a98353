// The desktop platform on a real display (Xvfb will do); skipped where there is none.
#include "platform/ui/sdl/sdl_platform.hpp"

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/ui/app.hpp"
#include "platform/ui/ui.hpp"

namespace platform::ui {
namespace {

using namespace std::chrono_literals;

struct Panel {
    std::uint32_t color;
    AnyElement render(Window&, Context<Panel>&) { return into_any_element(div().size_full().bg(rgb(color))); }
};

TEST(SdlPlatform, WindowsShareOneContextAndCloseOneByOne) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display (set DISPLAY, for example to an Xvfb server)";
    auto created = SdlPlatform::create("com.vandrel.orvane.test");
    if (!created) GTEST_SKIP() << "no usable display: " << created.error();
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
        cx.foreground_executor().spawn_detached([&, async = cx.to_async(), fg = cx.foreground_executor()]() mutable -> Task<void> {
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
}

}  // namespace
}  // namespace platform::ui
