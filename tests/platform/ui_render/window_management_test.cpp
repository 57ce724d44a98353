// Window management goes from the Window to its platform window; the test platform records it.
#include <gtest/gtest.h>

#include "blank_view.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace platform::ui {
namespace {

using test::Blank;

TEST(WindowManagement, RequestsReachThePlatformInOrder) {
    TestAppContext cx;
    auto [id, view] = cx.open_window<Blank>({px(200), px(100)}, [](Context<Blank>&) { return Blank{}; });
    Window& w = cx.window(id);
    EXPECT_FALSE(w.is_maximized());
    // zoom_window() is a toggle: the first call maximizes, the second further down restores, and
    // both are recorded under the same name, toggle_maximize.
    w.zoom_window();
    EXPECT_TRUE(w.is_maximized());
    w.minimize_window();
    w.start_window_move();
    w.start_window_resize(ResizeEdge::BottomRight);
    w.activate_window();
    w.zoom_window();
    EXPECT_FALSE(w.is_maximized());
    // The log holds one entry for each call, in the order made. The resize edge goes in as a
    // number, 3 for BottomRight, so giving that edge another value would change this text.
    EXPECT_EQ(cx.platform_window(id).requests(), (std::vector<std::string>{"toggle_maximize", "minimize", "start_move",
                                                                           "start_resize 3", "activate", "toggle_maximize"}));
    EXPECT_EQ(w.window_bounds().size, (Size<Pixels>{px(200), px(100)}));
}

}  // namespace
}  // namespace platform::ui
