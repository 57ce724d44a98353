/*
 * Maps a point to the window edge or corner it would resize, and that edge to a cursor.
 */
#include "platform/ui/resize_zone.hpp"

namespace platform::ui {

std::optional<ResizeEdge> resize_edge_at(Point<Pixels> point, Size<Pixels> size, float depth) {
    const float x = point.x.value, y = point.y.value, w = size.width.value, h = size.height.value;
    // At width 800 and depth 4, x 3.9 is left, 796 is neither and 796.5 is right. In a window so
    // narrow that both hold, left wins below.
    const bool left = x<depth, right = x> w - depth;
    if (y < depth) return left ? ResizeEdge::TopLeft : right ? ResizeEdge::TopRight : ResizeEdge::Top;
    if (y > h - depth) return left ? ResizeEdge::BottomLeft : right ? ResizeEdge::BottomRight : ResizeEdge::Bottom;
    if (left) return ResizeEdge::Left;
    if (right) return ResizeEdge::Right;
    return std::nullopt;
}

CursorStyle resize_cursor(ResizeEdge edge) {
    switch (edge) {
        case ResizeEdge::TopLeft:
        case ResizeEdge::BottomRight: return CursorStyle::ResizeUpLeftDownRight;
        case ResizeEdge::TopRight:
        case ResizeEdge::BottomLeft: return CursorStyle::ResizeUpRightDownLeft;
        case ResizeEdge::Top:
        case ResizeEdge::Bottom: return CursorStyle::ResizeUpDown;
        case ResizeEdge::Left:
        case ResizeEdge::Right: return CursorStyle::ResizeLeftRight;
    }
    // Reached only by a value outside the enumerators, as the switch covers each of them.
    return CursorStyle::Arrow;
}

}  // namespace platform::ui
