// What a window drawn by the program answers when the window system asks what lies under the
// pointer at a press: one of the eight resize edges, the caption (a drag area, on window systems
// where the program cannot start a move itself), or its own content.
//
// The edges have one owner per window system. Where the program can start a resize itself (X11),
// the window system is told of no edge: the press reaches the window's border element, whose
// bands call `start_window_resize`. Elsewhere (Wayland) the window system hears of the same bands
// (resize_zone.hpp) here, and the press is its.
#pragma once

#include <SDL_video.h>

namespace platform::ui {

struct ClientFrameQuery {
    int x = 0, y = 0;           // the pointer, in SDL's window coordinates
    int width = 0, height = 0;  // the window, likewise
    int resize_border = 0;      // the depth of the resize bands; 0: no edge is answered here
    bool maximized_or_fullscreen = false;
    bool over_drag_area = false;
};

SDL_HitTestResult client_frame_hit_test(const ClientFrameQuery& q);

}  // namespace platform::ui
