// How the alerts pane, its editor and the trigger notifications show an alert: its price, its
// symbol split into base and quote, and its condition's glyph and colour.
#pragma once

#include "platform/ui/color.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace quenril {
struct Theme;
}

namespace orvane::data {

// Decimals by size (0 from a million, 2 from a thousand, 4 from one, else 8), trailing zeros
// cut, thousands grouped with ","; "—" when not finite.
std::string format_alert_price(double value);

// (base, quote): split at the first "/", else at a known quote ending; the quote may be empty.
std::pair<std::string, std::string> split_display_symbol(std::string_view symbol);

struct ConditionStyle {
    std::string_view glyph;
    std::string_view color_key;  // "bullish.background", "bearish.background" or "info.background"
    platform::ui::Hsla color;
};

// The glyph and theme colour of a counting condition.
ConditionStyle condition_style(std::string_view condition, const quenril::Theme& theme);

}  // namespace orvane::data
