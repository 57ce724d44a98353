// The ten built-in colour presets: a light and a dark palette each, fixing the colour of 96 theme
// colour keys (all but "group_box.title.foreground" and the twelve base colours). Applying one
// turns its palette into a theme configuration and applies that to the theme.
#pragma once

#include "quenril/src/theme/theme.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace quenril {

inline constexpr std::array<std::string_view, 10> THEME_PRESET_NAMES = {
    "corporate", "gruvbox", "blueskies", "lover", "planet", "sunset", "winter", "lavender", "bee", "cherry",
};

inline constexpr std::size_t kPaletteSize = 96;

// One colour per palette key, in the order of kPaletteKeys.
using Palette = std::array<Hsla, kPaletteSize>;

// The palette keys: the colour keys in declaration order without "group_box.title.foreground"
// and the "base." keys. Entry i feeds colour role i.
const std::array<const ThemeConfigColorKey*, kPaletteSize>& palette_keys();

struct ThemePreset {
    std::string_view name;
    Palette light;
    Palette dark;

    // The preset of that exact name (bytes compared, nothing trimmed or folded); any other name
    // gives "corporate". Built afresh on every call.
    static ThemePreset by_name(std::string_view name);

    // A new configuration named after the preset, in the light or dark mode, with each palette
    // colour as "#rrggbb" (lower case, channels truncated) and both font families set.
    ThemeConfigHandle light_config() const;
    ThemeConfigHandle dark_config() const;
};

// Reads "hsl(h, s%, l%)" (the wrapper and the percent signs optional). Never fails: a text that
// is not three comma-separated pieces gives white; an unreadable hue or saturation gives 0, an
// unreadable lightness 1. Values are neither clamped nor wrapped.
Hsla parse_hsl(std::string_view text);

// "#rrggbb" of a colour: each channel of the HSL-to-RGB conversion scaled by 255 and truncated;
// the alpha is not written.
std::string hex_color_text(Hsla color);

// Applies the preset of `name` to the Theme global, in the dark appearance when `dark` is set,
// else the light one, and refreshes every window so that none keeps the old colours.
void apply_theme_preset(std::string_view name, bool dark, platform::ui::App& app);

}  // namespace quenril
