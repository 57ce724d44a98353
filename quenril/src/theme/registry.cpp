/*
 * Builds two things from the embedded theme text, each parsing it for itself: a process-wide map
 * of resolved colours and highlight themes per mode, and an App global holding the unresolved
 * configurations by mode and by name. Theme takes its starting configurations from the global and
 * its fallback colours and highlight themes from the map. Later changes of the global run an
 * observer that swaps in configurations with matching names and applies the active mode again.
 * That observer reads the Theme global, so the theme must exist by then.
 */
#include "quenril/src/theme/registry.hpp"

#include "platform/log/log.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/fatal.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

BuiltinModeThemes build_builtin_mode_themes(const ThemeSet& set) {
    BuiltinModeThemes map;
    // The base is zero because this function makes the built-in colours: asking builtin_mode_theme
    // for a base here would re-enter the static initialiser that is still running. A base role
    // without a usable text therefore ends up as transparent black.
    const ThemeColor zero{};
    for (const ThemeConfig& config : set.themes) {
        auto colors = std::make_shared<ThemeColor>();
        ThemeColor::apply_config(*colors, config, zero);
        auto highlight = std::make_shared<const HighlightTheme>(
            HighlightTheme{config.name, config.mode, config.highlight.value_or(HighlightThemeStyle{})});
        map.insert_or_assign(config.mode, BuiltinModeTheme{std::move(colors), std::move(highlight)});
    }
    return map;
}

const BuiltinModeThemes& builtin_mode_themes() {
    static const BuiltinModeThemes map = [] {
        auto set = ThemeSet::deserialize(default_theme_set_text());
        if (!set) platform::ui::fatal("Failed to parse themes/default.json: {}", set.error().to_string());
        return build_builtin_mode_themes(*set);
    }();
    return map;
}

const BuiltinModeTheme& builtin_mode_theme(ThemeMode mode) {
    const auto& map = builtin_mode_themes();
    auto found = map.find(mode);
    if (found == map.end()) platform::ui::fatal("no entry found for key");
    return found->second;
}

void ThemeRegistry::init_default(platform::ui::App& app) {
    app.set_global(from_default_set());
    // Added after the global was set, so its own change does not run the observer.
    app.observe_global<ThemeRegistry>([](platform::ui::App& app) { return reapply_active_theme(app); }).detach();
}

ThemeRegistry ThemeRegistry::from_default_set() {
    auto set = ThemeSet::deserialize(default_theme_set_text());
    if (!set) platform::ui::fatal("failed to parse default theme.: {}", set.error().to_string());
    return from_set(*set);
}

ThemeRegistry ThemeRegistry::from_set(const ThemeSet& set) {
    ThemeRegistry registry;
    for (const ThemeConfig& config : set.themes) {
        registry.defaults_by_mode.insert_or_assign(config.mode, std::make_shared<const ThemeConfig>(config));
    }
    // Runs over the finished defaults, not the set, so a replaced theme cannot be found by name:
    // dark themes A then B leave B in both tables, sharing one configuration.
    for (const auto& [mode, config] : registry.defaults_by_mode) {
        registry.themes_by_name.insert_or_assign(config->name, config);
    }
    return registry;
}

const ThemeConfigHandle& ThemeRegistry::default_theme(ThemeMode mode) const {
    auto found = defaults_by_mode.find(mode);
    if (found == defaults_by_mode.end()) platform::ui::fatal("no entry found for key");
    return found->second;
}

ThemeConfigHandle ThemeRegistry::find(std::string_view name) const {
    auto found = themes_by_name.find(name);
    return found == themes_by_name.end() ? nullptr : found->second;
}

bool reapply_active_theme(platform::ui::App& app) {
    const ThemeRegistry& registry = ThemeRegistry::global(app);
    const Theme& current = Theme::global(app);
    const ThemeMode mode = current.mode;
    // The names are copied because replacing the handles below can free the configurations they
    // come from, and the log line still needs them.
    const std::string light_name = current.light_theme->name;
    const std::string dark_name = current.dark_theme->name;
    if (!registry.themes_by_name.empty()) {
        ThemeConfigHandle light = registry.find(light_name);
        ThemeConfigHandle dark = registry.find(dark_name);
        if (light || dark) {
            Theme& theme = Theme::global_mut(app);
            if (light) theme.light_theme = std::move(light);
            if (dark) theme.dark_theme = std::move(dark);
        }
    }
    platform::log::info("quenril::theme::registry", "Reload active theme: {}...",
                        mode == ThemeMode::Dark ? dark_name : light_name);
    Theme::switch_mode(mode, nullptr, app);
    app.refresh_windows();
    return true;
}

}  // namespace quenril
