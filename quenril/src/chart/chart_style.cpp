#include "quenril/src/chart/chart_style.hpp"

#include "quenril/src/theme/theme_color.hpp"

#include <cstring>
#include <type_traits>

namespace quenril {

ChartStyle ChartStyle::from_theme(const ThemeColor& c) {
    const platform::ui::Hsla accent = platform::ui::hsla(0.204f, 1.0f, 0.655f, 1.0f);
    return {c.background,
            c.background,
            c.foreground.opacity(0.06f),
            c.foreground.opacity(0.1f),
            c.muted_foreground,
            c.foreground,
            accent.opacity(0.55f),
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
    return std::memcmp(this, &other, sizeof(ChartStyle)) == 0;
}

}  // namespace quenril
