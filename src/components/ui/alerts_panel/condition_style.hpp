// The glyph and theme colour the alerts pane, its editor and the trigger notifications give an
// alert's condition. The colour is the view's choice, so it lives with the alerts panel and the
// data layer keeps only the condition's direction.
#pragma once

#include "platform/ui/color.hpp"

#include <string_view>

namespace quenril {
struct Theme;
}

namespace orvane::components {

struct ConditionStyle {
    std::string_view glyph;
    std::string_view color_key;  // "bullish.background", "bearish.background" or "info.background"
    platform::ui::Hsla color;
};

// The glyph and theme colour of a counting condition.
ConditionStyle condition_style(std::string_view condition, const quenril::Theme& theme);

}  // namespace orvane::components
