// Numbers as a trader reads them on screen: every figure a view draws is written here, so that
// no screen reads "nan", "inf", "-0.00" or "+-0.00".
//
// - A value that is not finite is written as the caller's text for a missing value, in place of
//   the whole figure with its affixes ("—", never "$—M" or "$infM").
// - A negative zero, and a negative value that rounds to zero at the decimals shown, read as
//   zero and take the sign rule for zero ("0.00", or "+0.00" where figures carry a plus).
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::text {

// The text of a figure whose value is missing or not finite, where a view gives none of its own.
inline constexpr std::string_view kMissingFigure = "\xE2\x80\x94";  // "—"

enum class Sign : std::uint8_t {
    Minus,  // "-1.50", "1.50", "0.00"
    Plus,   // "-1.50", "+1.50", "+0.00"
};

struct FigureRules {
    Sign sign = Sign::Minus;
    // The whole figure when the value is not finite.
    std::string_view missing = kMissingFigure;
};

// `value` in fixed-point notation with `decimals` places (none below 0), by `rules`.
std::string fixed_figure(double value, int decimals, FigureRules rules = {});

// `pattern` with its first "{}" replaced by fixed_figure(value, decimals, rules): "EQ: ${}" gives
// "EQ: $100057.7". When the value is not finite, the missing text alone.
std::string figure_text(std::string_view pattern, double value, int decimals, FigureRules rules = {});

// The decimals a traded quantity is written with, where a view writes `decimals` places at its
// size: a quantity of less than 0.01 (but not zero) takes at least six, as the trade desk writes
// it, so that a small position keeps its figures ("0.001563", never "0.0016"; "0.000015", never
// "0.0000").
int quantity_decimals(double quantity, int decimals);

// Whether fixed_figure(value, decimals, rules) reads as a negative number (false when the value
// is not finite): the sign a view colours a figure by, so that colour and text agree.
bool reads_negative(double value, int decimals, FigureRules rules = {});

// Whether `text` reads as a figure as views and replies write them: digits grouped by commas or
// spaces with one decimal point, led by a sign ("+", "-", "\u2212") and "$" in either order, ended
// by "%" or a K/M/B/T multiple ("-3.62%", "$41.81B", "65 400.00", "\u22120.5"), or the missing
// figure alone. Blanks around it are ignored.
bool reads_as_figure(std::string_view text);

}  // namespace platform::text
