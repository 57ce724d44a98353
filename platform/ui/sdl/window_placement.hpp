// Where a new window goes in SDL's window units, from the logical bounds and minimum size it is
// opened with.
#pragma once

#include <optional>

#include "platform/ui/geometry.hpp"

namespace platform::ui {

struct WindowPlacement {
    int width = 1;
    int height = 1;
    int min_width = 0;  // 0: no minimum
    int min_height = 0;
    std::optional<int> x;  // none: centred
    std::optional<int> y;
    bool operator==(const WindowPlacement&) const = default;
};

// `units_per_logical`: SDL's window units per logical pixel (the scale factor on X11, where SDL
// counts device pixels). Without bounds the window takes `default_size` and is centred. The size
// is cut to `screen_width` × `screen_height` (SDL units of the display's usable area; 0: unknown)
// but never below the minimum size.
WindowPlacement place_window(const std::optional<Bounds<Pixels>>& bounds, const std::optional<Size<Pixels>>& min_size,
                             float units_per_logical, Size<Pixels> default_size, int screen_width = 0, int screen_height = 0);

}  // namespace platform::ui
