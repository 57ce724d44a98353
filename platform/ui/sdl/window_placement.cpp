/*
 * Scales a window's logical size to whole window units, cuts it to the screen, then raises it to
 * the minimum; an origin is scaled only when bounds are given.
 */
#include "platform/ui/sdl/window_placement.hpp"

#include <algorithm>
#include <cmath>

namespace platform::ui {

WindowPlacement place_window(const std::optional<Bounds<Pixels>>& bounds, const std::optional<Size<Pixels>>& min_size,
                             float units_per_logical, Size<Pixels> default_size, int screen_width, int screen_height) {
    // NaN, infinite, zero and negative factors all become 1, so none of them reaches `lround`.
    const float f = units_per_logical > 0.0f && std::isfinite(units_per_logical) ? units_per_logical : 1.0f;
    auto units = [f](Pixels v) { return static_cast<int>(std::lround(v.value * f)); };
    WindowPlacement p;
    Size<Pixels> size = bounds ? bounds->size : default_size;
    p.width = std::max(1, units(size.width));
    p.height = std::max(1, units(size.height));
    if (screen_width > 0) p.width = std::min(p.width, screen_width);
    if (screen_height > 0) p.height = std::min(p.height, screen_height);
    // Must follow the screen cut so that the minimum wins: width 800, screen 600, minimum 700 goes
    // to 600, then 700.
    if (min_size) {
        p.min_width = std::max(0, units(min_size->width));
        p.min_height = std::max(0, units(min_size->height));
        p.width = std::max(p.width, p.min_width);
        p.height = std::max(p.height, p.min_height);
    }
    // The origin isn't clamped: -10 at factor 2 gives -20.
    if (bounds) {
        p.x = units(bounds->origin.x);
        p.y = units(bounds->origin.y);
    }
    return p;
}

}  // namespace platform::ui
