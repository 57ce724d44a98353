// The active theme: the resolved colour set, the mode, fonts, radii, the shadow switch, the
// scrollbar mode, the configuration kept for each mode and the highlight theme of code views.
// A global of the App: every view reads it when it renders, and nothing of it is cached in a view
// between frames.
//
// UI thread only.
#pragma once

#include "platform/ui/fwd.hpp"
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

    // The global, through the App or any Context. Absent, it stops the program with
    // "no state of type {} exists".
    template <typename Cx>
    static const Theme& global(const Cx& cx) {
        return cx.template global<Theme>();
    }
    // Marks the global changed before handing it out.
    template <typename Cx>
    static Theme& global_mut(Cx& cx) {
        return cx.template global_mut<Theme>();
    }

    // A theme around a copy of `colors`, every other member at its default: two empty
    // configurations and the built-in light highlight theme.
    static Theme from_colors(const ThemeColor& colors);

    // Keeps the configuration as the theme of its mode, takes its highlight style when it has
    // one, resets fonts, radii and shadow to the configuration's or the defaults, resolves the
    // colours over the built-in set of its mode, and switches to its mode. Redraws nothing.
    void apply_config(ThemeConfigHandle config);

    // Creates the global at start-up from the registry's default configurations (a registry
    // without a default of either mode stops the program with "no entry found for key") and
    // applies the configuration of the mode of the window's appearance (without a window, the
    // application's): dark for the dark appearances, else light.
    static void init_from_registry(platform::ui::Window* window, platform::ui::App& app);
    // Applies the kept configuration of `mode`, creating the global as start-up does when it is
    // missing; redraws `window` when one is given.
    static void switch_mode(ThemeMode mode, platform::ui::Window* window, platform::ui::App& app);
};

}  // namespace quenril
