/*
 * Picks the colours of a diagnostic in two steps. status_colors gathers the theme's optional
 * colours for a severity with a base colour beside them, and the public functions then choose the
 * first one that is set.
 */
#include "quenril/src/theme/diagnostic_colors.hpp"

#include <optional>

namespace quenril {

namespace {

// The optionals are references into the highlight theme, so a value of this type must not outlive
// the theme it was made from; the fallback is a copy.
struct StatusColors {
    const std::optional<Hsla>& color;
    const std::optional<Hsla>& background;
    const std::optional<Hsla>& border;
    Hsla fallback;
};

StatusColors status_colors(DiagnosticSeverity severity, const Theme& theme) {
    const HighlightThemeStyle& s = theme.highlight_theme->style;
    const ThemeColor& c = theme.colors;
    switch (severity) {
        case DiagnosticSeverity::Error: return {s.error, s.error_background, s.error_border, c.red};
        case DiagnosticSeverity::Warning: return {s.warning, s.warning_background, s.warning_border, c.yellow};
        case DiagnosticSeverity::Info: return {s.info, s.info_background, s.info_border, c.blue};
        case DiagnosticSeverity::Hint: break;
    }
    // Hint leaves the switch and lands here, as would a value outside the enumerators.
    return {s.hint, s.hint_background, s.hint_border, c.cyan};
}

}  // namespace

Hsla diagnostic_color(DiagnosticSeverity severity, const Theme& theme) {
    StatusColors status = status_colors(severity, theme);
    return status.color.value_or(status.fallback);
}

Hsla diagnostic_border_color(DiagnosticSeverity severity, const Theme& theme) {
    StatusColors status = status_colors(severity, theme);
    return status.border.value_or(status.color.value_or(status.fallback));
}

Hsla diagnostic_background(DiagnosticSeverity severity, const Theme& theme) {
    StatusColors status = status_colors(severity, theme);
    if (status.background) return *status.background;
    // Only this derived background is blended; one given by the theme is returned above with its
    // own alpha.
    return blend_over(theme.colors.background, set_alpha(status.color.value_or(status.fallback), 0.2f));
}

}  // namespace quenril
