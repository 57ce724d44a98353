#include "quenril/src/chart/chart_style.hpp"

#include "quenril/src/theme/theme_color.hpp"

#include <cstring>
#include <type_traits>

namespace quenril {

ChartStyle ChartStyle::from_theme(const ThemeColor& c) {
    const platform::ui::Hsla accent = platform::ui::hsla(0.204f, 1.0f, 0.655f, 1.0f);
    // The accent is a light yellow-green: at 55 % it stands out on a dark ground but all but
    // vanishes on a light one, so there the crosshair keeps the hue, darkened and nearly opaque
    // (above 3:1 against white, as a 1 px line needs).
    const bool light_ground = c.background.l > 0.5f;
    const platform::ui::Hsla crosshair = light_ground ? platform::ui::hsla(accent.h, 1.0f, 0.27f, 0.9f) : accent.opacity(0.55f);
    return {c.background,
            c.background,
            c.foreground.opacity(0.06f),
            c.foreground.opacity(0.1f),
            c.muted_foreground,
            c.foreground,
            crosshair,
            accent.opacity(0.1f),
            accent,
            accent,
            c.bullish,
            c.bearish,
            c.muted_foreground.opacity(0.12f),
            c.background,
            c.foreground,
            c.bullish.opacity(0.45f),
            c.bearish.opacity(0.45f)};
}

bool ChartStyle::same_bits(const ChartStyle& other) const {
    static_assert(std::has_unique_object_representations_v<float> || sizeof(ChartStyle) == 17 * 4 * sizeof(float));
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit for bit on purpose, and no padding (above)
    return std::memcmp(this, &other, sizeof(ChartStyle)) == 0;
}

}  // namespace quenril
