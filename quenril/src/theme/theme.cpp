/*
 * Makes a configuration the active theme. Start-up picks a mode from the window appearance and
 * goes through switch_mode, which creates the App global on first use from the registry's defaults
 * and then applies the configuration kept for that mode. Applying fills unset values from the
 * built-in themes and fixed defaults, and stores the configuration back in its mode's slot. The
 * registry global must therefore be installed before the first switch.
 */
#include "quenril/src/theme/theme.hpp"

#include "platform/ui/app.hpp"
#include "platform/ui/window.hpp"

#include <utility>

namespace quenril {

Theme Theme::from_colors(const ThemeColor& colors) {
    Theme theme;
    theme.colors = colors;
    theme.light_theme = std::make_shared<const ThemeConfig>();
    theme.dark_theme = std::make_shared<const ThemeConfig>();
    theme.highlight_theme = builtin_mode_theme(ThemeMode::Light).highlight;
    return theme;
}

void Theme::apply_config(ThemeConfigHandle config) {
    const ThemeConfig& c = *config;
    if (c.highlight) {
        highlight_theme = std::make_shared<const HighlightTheme>(HighlightTheme{c.name, c.mode, *c.highlight});
    } else if (!highlight_theme || highlight_theme->appearance != c.mode) {
        // A configuration of the other mode without a highlight style of its own (every preset):
        // code takes the built-in highlight theme of that mode, not colours made for the other
        // background.
        highlight_theme = builtin_mode_theme(c.mode).highlight;
    }
    // Unset members take the defaults, never the previous theme's values.
    const ThemeColor base = *builtin_mode_theme(c.mode).colors;
    font_size = c.font_size.value_or(16.0f);
    font_family = c.font_family.value_or(std::string(kDefaultFontFamily));
    mono_font_family = c.mono_font_family.value_or(std::string(kDefaultFontFamily));
    mono_font_size = c.mono_font_size.value_or(13.0f);
    radius = c.radius ? static_cast<float>(*c.radius) : 0.0f;
    radius_lg = c.radius_lg ? static_cast<float>(*c.radius_lg) : 0.0f;
    shadow = c.shadow.value_or(true);
    // The old colours serve as the target, so a derived role with an unreadable text keeps the
    // colour it had before this call.
    ThemeColor::apply_config(colors, c, base);
    mode = c.mode;
    (c.mode == ThemeMode::Dark ? dark_theme : light_theme) = std::move(config);
}

void Theme::init_from_registry(platform::ui::Window* window, platform::ui::App& app) {
    const platform::ui::WindowAppearance appearance = window ? window->appearance() : app.window_appearance();
    switch_mode(platform::ui::is_dark(appearance) ? ThemeMode::Dark : ThemeMode::Light, window, app);
}

void Theme::switch_mode(ThemeMode mode, platform::ui::Window* window, platform::ui::App& app) {
    if (!app.has_global<Theme>()) {
        const ThemeRegistry& registry = ThemeRegistry::global(app);
        // The zero colours are a placeholder until apply_config below; the empty configurations
        // are replaced at once so that either mode can be applied later.
        Theme theme = from_colors(ThemeColor{});
        theme.light_theme = registry.default_theme(ThemeMode::Light);
        theme.dark_theme = registry.default_theme(ThemeMode::Dark);
        app.set_global(std::move(theme));
    }
    Theme& theme = global_mut(app);
    theme.mode = mode;
    // The handle is passed by value, so the configuration stays alive while apply_config reassigns
    // the very slot it came from.
    theme.apply_config(mode == ThemeMode::Dark ? theme.dark_theme : theme.light_theme);
    if (window) window->refresh();
}

}  // namespace quenril
