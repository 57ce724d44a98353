/*
 * Draws both parts of a style from the condition's name: the data layer gives its glyph and
 * direction, and the direction picks the theme key.
 */
#include "src/components/ui/alerts_panel/condition_style.hpp"

#include "quenril/src/theme/theme.hpp"
#include "src/data/alerts/alert_conditions.hpp"

namespace orvane::components {

ConditionStyle condition_style(std::string_view condition, const quenril::Theme& theme) {
    using data::ConditionDirection;
    ConditionStyle style;
    style.glyph = data::condition_glyph(condition);
    switch (data::condition_direction(condition)) {
        case ConditionDirection::Up: style.color_key = "bullish.background"; break;
        case ConditionDirection::Down: style.color_key = "bearish.background"; break;
        case ConditionDirection::Neutral: style.color_key = "info.background"; break;
    }
    // A theme without the key leaves `color` at its default, though `color_key` still names it.
    if (const platform::ui::Hsla* color = theme.colors.by_key(style.color_key)) style.color = *color;
    return style;
}

}  // namespace orvane::components
