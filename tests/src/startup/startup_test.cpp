// The start-up task on the test platform: the main window opens with the main view inside the
// library's root view, and only closing that window quits.
#include "src/startup.hpp"

#include <gtest/gtest.h>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/root.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"

namespace orvane {
namespace {

using namespace platform::ui;

// A bare view with an empty div, used only to open further windows that are not the main one.
struct Other {
    AnyElement render(Window&, Context<Other>&) { return into_any_element(div()); }
};

// A configuration folder of the test's own, and no service or update host to reach.
struct StartupEnv {
    // Declared before env, so it is destroyed after it: members go in reverse order, and the
    // folder outlasts the environment object that was given its path.
    orvane::testing::TempFolder config{"orvane-startup"};
    orvane::testing::ScopedEnv env;
    StartupEnv() {
        env.set("APPDATA", config.path().string());
        env.set("ORVANE_API_URL", nullptr);
        env.set("ORVANE_REST_URL", nullptr);
        // A loopback address, so a version check made during a test stays on this machine.
        env.set("ORVANE_VERSION_URL", "http://127.0.0.1:9/alpha/version.json");
    }
};

// Runs the start-up task to its end; it must succeed.
void start(TestAppContext& cx) {
    // Runs before the task is spawned, because the window the task opens has the library's root
    // view as its root.
    quenril::init_component_library(cx.app());
    // Empty until the task finishes, so the final assertion tells apart a task still suspended (no
    // value) and one that ended in an error; either fails. The coroutine writes here by reference,
    // so this must be declared before the task and outlive it.
    std::optional<tl::expected<void, std::string>> result;
    auto task = cx.app().foreground_executor().spawn(
        [&, async = cx.app().to_async()]() -> Task<void> { result = co_await run_startup_task({}, async); });
    cx.run_until_parked();
    // A fatal assertion returns from this helper only, which is why each caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop its own test too.
    ASSERT_TRUE(result && *result);
}

TEST(Startup, OnlyClosingTheMainWindowQuits) {
    StartupEnv env;
    TestAppContext cx;
    ASSERT_NO_FATAL_FAILURE(start(cx));
    ASSERT_EQ(cx.app().windows().size(), 1u);
    // Taken while exactly one window is open, so the front entry can only be the main window.
    WindowId main_window = cx.app().windows().front();
    EXPECT_TRUE(cx.window(main_window).root<quenril::Root>()) << "the main view inside the library's root view";

    auto [detached, view] = cx.open_window<Other>({px(300), px(200)}, [](Context<Other>&) { return Other{}; });
    cx.app().update([&] { cx.app().remove_window(detached); });
    cx.run_until_parked();
    EXPECT_FALSE(cx.platform().quit_requested()) << "a second window closed";

    // Left open on purpose: with it still there, the quit below must come from the main window
    // closing and not from the last window going away.
    auto [another, view2] = cx.open_window<Other>({px(300), px(200)}, [](Context<Other>&) { return Other{}; });
    cx.app().update([&] { cx.app().remove_window(main_window); });
    cx.run_until_parked();
    EXPECT_TRUE(cx.platform().quit_requested()) << "the main window closed while another is open";
}

TEST(Startup, TitleBarCarriesTheWindowControls) {
    StartupEnv env;
    TestAppContext cx;
    ASSERT_NO_FATAL_FAILURE(start(cx));
    const WindowId main_window = cx.app().windows().front();
    // The controls sit at the right end of the bar, so the probes count back from its width. They
    // lie 23, 69 and 115 px from the edge, 46 px apart, for close, maximize and minimize; 200 px
    // is already past them, in the drag area.
    const float width = cx.window(main_window).viewport_size().width.value;
    const Window& window = cx.window(main_window);
    EXPECT_TRUE(window.window_control_area_at({px(width - 200), px(10)}) == WindowControlArea::Drag);
    EXPECT_TRUE(window.window_control_area_at({px(width - 115), px(10)}) == WindowControlArea::Min);
    EXPECT_TRUE(window.window_control_area_at({px(width - 69), px(10)}) == WindowControlArea::Max);
    EXPECT_FALSE(window.window_control_area_at({px(100), px(100)})) << "below the title bar";

    cx.simulate_click(main_window, {px(width - 69), px(10)});
    // Compares the whole request list, so an extra or repeated request fails as well.
    EXPECT_EQ(cx.platform_window(main_window).requests(), (std::vector<std::string>{"toggle_maximize"}));
    cx.simulate_click(main_window, {px(width - 23), px(10)});
    cx.run_until_parked();
    EXPECT_TRUE(cx.platform().quit_requested()) << "closing the main window from its title bar quits";
}

TEST(Startup, MainWindowOptions) {
    // Two arbitrary bytes are enough, as the test only checks that the icon reaches the options
    // unchanged.
    std::vector<std::byte> icon{std::byte{1}, std::byte{2}};
    WindowOptions o = main_window_options(icon);
    EXPECT_FALSE(o.bounds);
    EXPECT_EQ(o.min_size, (Size<Pixels>{px(800), px(600)}));
    // Fatal, because the next two lines dereference the title bar options.
    ASSERT_TRUE(o.titlebar);
    EXPECT_FALSE(o.titlebar->title);
    EXPECT_TRUE(o.titlebar->appears_transparent);
    EXPECT_EQ(o.decorations, WindowDecorations::Client);
    EXPECT_EQ(o.app_id, kAppId);
    EXPECT_EQ(o.icon_png, icon);
}

}  // namespace
}  // namespace orvane
