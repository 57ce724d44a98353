/*
 * Turns a pointer position into the hit-test answer SDL expects, trying the resize edges first,
 * then the drag area, then plain content. It keeps no state: the answer depends on the query
 * alone, and `hit_test_result` only translates an edge into SDL's constant.
 */
#include "platform/ui/sdl/client_frame.hpp"

#include "platform/ui/resize_zone.hpp"

namespace platform::ui {

namespace {
SDL_HitTestResult hit_test_result(ResizeEdge edge) {
    switch (edge) {
        case ResizeEdge::TopLeft: return SDL_HITTEST_RESIZE_TOPLEFT;
        case ResizeEdge::Top: return SDL_HITTEST_RESIZE_TOP;
        case ResizeEdge::TopRight: return SDL_HITTEST_RESIZE_TOPRIGHT;
        case ResizeEdge::Right: return SDL_HITTEST_RESIZE_RIGHT;
        case ResizeEdge::BottomRight: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        case ResizeEdge::Bottom: return SDL_HITTEST_RESIZE_BOTTOM;
        case ResizeEdge::BottomLeft: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
        case ResizeEdge::Left: return SDL_HITTEST_RESIZE_LEFT;
    }
    // A value that matches no case counts as content.
    return SDL_HITTEST_NORMAL;
}
}  // namespace

SDL_HitTestResult client_frame_hit_test(const ClientFrameQuery& q) {
    // A maximised or full-screen window has no edges to resize from; the caption still moves it.
    if (!q.maximized_or_fullscreen && q.resize_border > 0) {
        const auto edge = resize_edge_at({px(static_cast<float>(q.x)), px(static_cast<float>(q.y))},
                                         {px(static_cast<float>(q.width)), px(static_cast<float>(q.height))},
                                         static_cast<float>(q.resize_border));
        // Returning here lets an edge win where a resize band overlaps the drag area, so the
        // window can still be resized from along its caption.
        if (edge) return hit_test_result(*edge);
    }
    return q.over_drag_area ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

}  // namespace platform::ui
