// The field reader of optional colours in theme files: null is no colour, a string is a hex
// colour text read as the colour set reads one. Unlike the colour set's resolution, an unusable
// text fails the reading.
#pragma once

#include "platform/json/json.hpp"
#include "platform/ui/color.hpp"

#include <optional>

namespace quenril {

// Consumes exactly one value. Instantiated for platform::json::Reader and ValueReader.
template <typename Src>
platform::json::Result<std::optional<platform::ui::Hsla>> deserialize_optional_color(Src& src);

}  // namespace quenril
