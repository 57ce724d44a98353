// The layout of an input's visible lines as its text element laid them out at the last paint:
// what hit tests, vertical moves and the platform text input read between frames.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/geometry.hpp"
#include "platform/ui/text_system.hpp"
#include "quenril/src/input/rope_ext.hpp"

namespace quenril::input {

// One visible logical line: a shaped row per display row, top to bottom.
struct LineLayout {
    std::vector<platform::ui::ShapedLine> rows;
    std::size_t len = 0;  // bytes, the line feed excluded
    platform::ui::Pixels width;  // of the widest row
};

struct LastLayout {
    std::optional<platform::ui::Pixels> wrap_width;
    // Shared with the frame that built it, never changed afterwards.
    std::shared_ptr<const std::vector<LineLayout>> lines = std::make_shared<std::vector<LineLayout>>();
    Range visible_range;         // logical lines
    Range visible_range_offset;  // bytes: start of the first to end of the last visible line
    std::optional<platform::ui::Bounds<platform::ui::Pixels>> cursor_bounds;
    platform::ui::Pixels visible_top;
    platform::ui::Pixels line_height;
    platform::ui::Pixels line_number_width;
};

}  // namespace quenril::input
