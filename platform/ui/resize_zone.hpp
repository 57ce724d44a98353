// The bands along the edges of a window that draws its own frame, where a press resizes the
// window: 4 px deep, measured inward, with strict comparisons (a point exactly 4 px from an edge
// lies outside that edge's band). The window's border element and the window system's hit test
// (where the window system asks) both answer from this one rule.
#pragma once

#include <optional>

#include "platform/ui/geometry.hpp"
#include "platform/ui/platform.hpp"

namespace platform::ui {

inline constexpr float kResizeZoneDepth = 4.0f;

// The edge or corner whose band holds `point` in a window of `size` (same units for both and for
// `depth`); corners first, then the top, bottom, left and right bands.
std::optional<ResizeEdge> resize_edge_at(Point<Pixels> point, Size<Pixels> size, float depth = kResizeZoneDepth);

// The cursor shown over the band of `edge`.
CursorStyle resize_cursor(ResizeEdge edge);

}  // namespace platform::ui
