// The palettes of the built-in presets as the colour texts they are written in.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace quenril {

using PaletteTexts = std::array<std::string_view, 96>;

struct PresetTexts {
    std::string_view name;
    const PaletteTexts& light;
    const PaletteTexts& dark;
};

// The ten presets in listing order.
std::span<const PresetTexts> preset_texts();

}  // namespace quenril
