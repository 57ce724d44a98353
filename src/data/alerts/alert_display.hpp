// How the alerts pane, its editor and the trigger notifications write an alert: its price and its
// symbol split into base and quote. (The condition's glyph and colour are the alerts panel's.)
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace orvane::data {

// Decimals by size (0 from a million, 2 from a thousand, 4 from one, else 8), trailing zeros
// cut, thousands grouped with ","; "—" when not finite.
std::string format_alert_price(double value);

// (base, quote): split at the first "/", else at a known quote ending; the quote may be empty.
std::pair<std::string, std::string> split_display_symbol(std::string_view symbol);

}  // namespace orvane::data
