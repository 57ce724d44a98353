// A measured leaf for layout tests: 60 px of words on one line, 10 px at the narrowest (its
// longest word), 10 px per line when it wraps.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/ui/layout.hpp"

namespace platform::ui::testing {

inline Size<Pixels> sixty_px_of_words(Size<std::optional<Pixels>> known, Size<AvailableSpace> space) {
    float width = 60;
    if (known.width) width = known.width->value;
    else if (space.width.kind == AvailableSpace::Kind::MinContent) width = 10;
    else if (space.width.is_definite()) width = std::min(width, space.width.value);
    return Size<Pixels>{px(width), px(10 * std::ceil(60 / std::max(width, 10.0f)))};
}

}  // namespace platform::ui::testing
