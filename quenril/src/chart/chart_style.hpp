// The full chart view's 17 colours, derived from the theme on every render of its owner. A
// value; two styles compare bit for bit, so an unchanged theme never empties the text cache.
#pragma once

#include "platform/ui/color.hpp"

namespace quenril {

struct ThemeColor;

struct ChartStyle {
    platform::ui::Hsla background;
    platform::ui::Hsla plot_background;
    platform::ui::Hsla grid;
    platform::ui::Hsla border;
    platform::ui::Hsla axis_text;
    platform::ui::Hsla text;
    platform::ui::Hsla crosshair;
    platform::ui::Hsla accent_fill;
    platform::ui::Hsla accent;
    platform::ui::Hsla accent_alt;
    platform::ui::Hsla bullish;
    platform::ui::Hsla bearish;
    platform::ui::Hsla muted_fill;
    platform::ui::Hsla label_background;
    platform::ui::Hsla label_text;
    platform::ui::Hsla volume_bullish;
    platform::ui::Hsla volume_bearish;

    static ChartStyle from_theme(const ThemeColor& colors);
    // Every component the same bit pattern.
    bool same_bits(const ChartStyle& other) const;
};

}  // namespace quenril
