// The active theme: the resolved colour set, the mode, fonts, radii, the shadow switch, the
// scrollbar mode, the configuration kept for each mode and the highlight theme of code views.
// Every view reads it when it renders; nothing of it is cached in a view between frames.
//
// UI thread only. Until the application's global storage exists the theme is held by its owner
// (an std::optional<Theme> stands for the global slot, empty before start-up).
#pragma once

#include "quenril/src/highlighter/highlight_theme.hpp"
#include "quenril/src/theme/registry.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "quenril/src/theme/theme_config.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenril {

enum class ScrollbarMode : std::uint8_t { WhileScrolling, OnHover, Always };

inline constexpr std::string_view kDefaultFontFamily = "JetBrainsMono Nerd Font";

struct Theme {
    ThemeColor colors;
    ThemeMode mode = ThemeMode::Light;
    std::string font_family{kDefaultFontFamily};
    float font_size = 16.0f;
    std::string mono_font_family{kDefaultFontFamily};
    float mono_font_size = 13.0f;
    float radius = 0.0f;
    float radius_lg = 0.0f;
    bool shadow = true;
    Hsla transparent{0, 0, 0, 0};
    ScrollbarMode scrollbar_mode = ScrollbarMode::WhileScrolling;
    // The configuration last applied for each mode; never changed through the theme.
    ThemeConfigHandle light_theme;
    ThemeConfigHandle dark_theme;
    HighlightThemeHandle highlight_theme;

    // A theme around a copy of `colors`, every other member at its default: two empty
    // configurations and the built-in light highlight theme.
    static Theme from_colors(const ThemeColor& colors);

    // Keeps the configuration as the theme of its mode, takes its highlight style when it has
    // one, resets fonts, radii and shadow to the configuration's or the defaults, resolves the
    // colours over the built-in set of its mode, and switches to its mode. Redraws nothing.
    void apply_config(ThemeConfigHandle config);

    // Creates the theme in `global` when it holds none (over an all-zero colour set, with the
    // registry's default configurations), then applies the configuration of `mode`. A registry
    // without a default of either mode stops the program with "no entry found for key".
    static void init_from_registry(std::optional<Theme>& global, const ThemeRegistry& registry,
                                   ThemeMode system_mode);
    static void switch_mode(std::optional<Theme>& global, const ThemeRegistry& registry, ThemeMode mode);
};

}  // namespace quenril
