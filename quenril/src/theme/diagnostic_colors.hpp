// The colours of a diagnostic's severity: text, border and background, from the highlight
// theme's status colours with the colour set's base colours as fallbacks. Read at each render.
#pragma once

#include "quenril/src/theme/theme.hpp"

#include <cstdint>

namespace quenril {

enum class DiagnosticSeverity : std::uint8_t { Hint, Error, Warning, Info };

// The status colour ("error", "warning", "info", "hint"), else red, yellow, blue or cyan.
Hsla diagnostic_color(DiagnosticSeverity severity, const Theme& theme);
// The status border colour, else the status colour, else the fallback colour.
Hsla diagnostic_border_color(DiagnosticSeverity severity, const Theme& theme);
// The status background as given, else the diagnostic colour at alpha 0.2 over the background.
Hsla diagnostic_background(DiagnosticSeverity severity, const Theme& theme);

// The same, reading the Theme global through the App or a Context.
template <typename Cx>
Hsla diagnostic_color(DiagnosticSeverity severity, const Cx& cx) {
    return diagnostic_color(severity, Theme::global(cx));
}
template <typename Cx>
Hsla diagnostic_border_color(DiagnosticSeverity severity, const Cx& cx) {
    return diagnostic_border_color(severity, Theme::global(cx));
}
template <typename Cx>
Hsla diagnostic_background(DiagnosticSeverity severity, const Cx& cx) {
    return diagnostic_background(severity, Theme::global(cx));
}

}  // namespace quenril
