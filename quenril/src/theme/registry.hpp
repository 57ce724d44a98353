// The theme registry (the default configuration of each mode and the configurations by name) and
// the built-in mode themes (the colour set and highlight theme each mode of the embedded theme
// set resolves to), both made from the embedded "themes/default.json".
#pragma once

#include "platform/ui/fwd.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "quenril/src/theme/theme_config.hpp"
#include "quenril/src/theme/theme_set.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quenril {

struct Theme;

struct BuiltinModeTheme {
    std::shared_ptr<const ThemeColor> colors;
    std::shared_ptr<const HighlightTheme> highlight;
};

using BuiltinModeThemes = std::map<ThemeMode, BuiltinModeTheme>;

// One entry per mode of the set, a later theme of a mode replacing an earlier one; each theme's
// colours are resolved over an all-zero target and base.
BuiltinModeThemes build_builtin_mode_themes(const ThemeSet& set);

// The process-wide map from the embedded set: built once, on the first read from any thread, and
// never changed. A set that does not parse stops the program.
const BuiltinModeThemes& builtin_mode_themes();
// The entry of a mode; a mode without one stops the program with "no entry found for key".
const BuiltinModeTheme& builtin_mode_theme(ThemeMode mode);

// A global of the App, UI thread only. Filled once at start-up and unchanged afterwards.
struct ThemeRegistry {
    std::map<ThemeMode, ThemeConfigHandle> defaults_by_mode;
    std::map<std::string, ThemeConfigHandle, std::less<>> themes_by_name;

    // Installs the registry of the embedded set as the global (replacing an earlier one) and
    // keeps reapply_active_theme as its observer for the life of the App. A set that does not
    // parse stops the program.
    static void init_default(platform::ui::App& app);
    template <typename Cx>
    static const ThemeRegistry& global(const Cx& cx) {
        return cx.template global<ThemeRegistry>();
    }

    // The registry of the embedded set.
    static ThemeRegistry from_default_set();
    // Each theme of the set in order becomes its mode's default (a later one replacing an
    // earlier one); the name table then holds exactly the defaults.
    static ThemeRegistry from_set(const ThemeSet& set);

    // The default configuration of a mode; a mode without one stops the program with
    // "no entry found for key".
    const ThemeConfigHandle& default_theme(ThemeMode mode) const;
    // A configuration by exact name, or null.
    ThemeConfigHandle find(std::string_view name) const;
};

// The registry's reload observer: takes the registry's configurations named like the active
// theme's, applies the active mode again, refreshes every window and returns true (it stays
// registered).
bool reapply_active_theme(platform::ui::App& app);

}  // namespace quenril
