// The answer a borderless window gives the window system at a press, without a display.
#include "platform/ui/sdl/client_frame.hpp"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

TEST(ClientFrameHitTest, EdgesResizeThenDragAreasThenContent) {
    // A 400 × 300 window; where the window system is asked for edges (Wayland) they are the
    // window border's 4 px bands, else (X11, border 0) the border element owns them.
    auto at = [](int x, int y, bool drag = false, bool maximized = false, int border = 4) {
        return client_frame_hit_test(ClientFrameQuery{x, y, 400, 300, border, maximized, drag});
    };
    struct Case {
        const char* name;
        SDL_HitTestResult got, expected;
    } cases[] = {
        {"top-left corner", at(3, 3), SDL_HITTEST_RESIZE_TOPLEFT},
        {"top-right corner", at(399, 3), SDL_HITTEST_RESIZE_TOPRIGHT},
        {"bottom-left corner", at(3, 299), SDL_HITTEST_RESIZE_BOTTOMLEFT},
        {"bottom-right corner", at(397, 297), SDL_HITTEST_RESIZE_BOTTOMRIGHT},
        {"top edge", at(4, 3), SDL_HITTEST_RESIZE_TOP},
        {"bottom edge", at(200, 297), SDL_HITTEST_RESIZE_BOTTOM},
        {"left edge", at(3, 150), SDL_HITTEST_RESIZE_LEFT},
        {"right edge", at(397, 150), SDL_HITTEST_RESIZE_RIGHT},
        {"4 px in: content", at(4, 4), SDL_HITTEST_NORMAL},
        {"4 px in from the right: content", at(396, 150), SDL_HITTEST_NORMAL},
        {"an edge wins over a drag area", at(200, 2, true), SDL_HITTEST_RESIZE_TOP},
        {"a drag area inside", at(200, 20, true), SDL_HITTEST_DRAGGABLE},
        {"maximised: no edges", at(0, 0, false, true), SDL_HITTEST_NORMAL},
        {"maximised: the caption still drags", at(200, 2, true, true), SDL_HITTEST_DRAGGABLE},
        {"no bands answered here: the press is the window's", at(0, 0, false, false, 0), SDL_HITTEST_NORMAL},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

}  // namespace
}  // namespace platform::ui
