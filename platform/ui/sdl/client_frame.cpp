#include "platform/ui/sdl/client_frame.hpp"

namespace platform::ui {

SDL_HitTestResult client_frame_hit_test(const ClientFrameQuery& q) {
    // A maximised or full-screen window has no edges to resize from; the caption still moves it.
    if (!q.maximized_or_fullscreen && q.resize_border > 0) {
        const bool left = q.x < q.resize_border, right = q.x >= q.width - q.resize_border;
        const bool top = q.y < q.resize_border, bottom = q.y >= q.height - q.resize_border;
        if (top && left) return SDL_HITTEST_RESIZE_TOPLEFT;
        if (top && right) return SDL_HITTEST_RESIZE_TOPRIGHT;
        if (bottom && left) return SDL_HITTEST_RESIZE_BOTTOMLEFT;
        if (bottom && right) return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        if (top) return SDL_HITTEST_RESIZE_TOP;
        if (bottom) return SDL_HITTEST_RESIZE_BOTTOM;
        if (left) return SDL_HITTEST_RESIZE_LEFT;
        if (right) return SDL_HITTEST_RESIZE_RIGHT;
    }
    return q.over_drag_area ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

}  // namespace platform::ui
