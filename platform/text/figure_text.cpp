/*
 * Writes doubles as fixed-point text and tests whether text already reads as such a figure. The
 * functions that write or judge a figure turn away non-finite values first and then share
 * append_fixed, which settles the sign from the digits written rather than from the value. The
 * parser at the end strips affixes and then checks the digits that remain. Nothing is kept between
 * calls.
 */
#include "platform/text/figure_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace platform::text {

namespace {

// Past the digits of the smallest double: more only add zeros.
constexpr int kMaxDecimals = 1100;

// Appends the fixed-point text of a finite value with its sign settled: the minus of a value that
// reads as zero is dropped, and Sign::Plus puts "+" before the rest.
void append_fixed(fmt::memory_buffer& out, double value, int decimals, const FigureRules& rules) {
    if (value == 0) value = 0.0;  // a negative zero
    // The buffer may already hold a pattern's prefix, so the sign work must begin here and not at
    // the buffer's first character.
    const std::size_t start = out.size();
    fmt::format_to(std::back_inserter(out), "{:.{}f}", value, std::clamp(decimals, 0, kMaxDecimals));
    // Taken only after formatting, since growing the buffer can move its storage.
    char* const begin = out.data() + start;
    char* const end = out.data() + out.size();
    if (*begin == '-') {
        // With two decimals, -0.004 is written "-0.00" and counts as zero, while -0.006 gives
        // "-0.01" and keeps its minus.
        const bool zero = std::all_of(begin + 1, end, [](char c) { return c == '0' || c == '.'; });
        if (!zero) return;
        *begin = '+';  // the minus of a value that reads as zero becomes the zero's sign
        if (rules.sign == Sign::Minus) {
            std::copy(begin + 1, end, begin);
            out.resize(out.size() - 1);
        }
        return;
    }
    if (rules.sign == Sign::Plus) {
        // Appending may move the buffer, so data() is read afresh below; the rotation turns
        // "1.50+" into "+1.50".
        out.push_back('+');
        std::rotate(out.data() + start, out.data() + out.size() - 1, out.data() + out.size());
    }
}

}  // namespace

std::string fixed_figure(double value, int decimals, FigureRules rules) {
    if (!std::isfinite(value)) return std::string(rules.missing);
    fmt::memory_buffer out;
    append_fixed(out, value, decimals, rules);
    return fmt::to_string(out);
}

std::string figure_text(std::string_view pattern, double value, int decimals, FigureRules rules) {
    if (!std::isfinite(value)) return std::string(rules.missing);
    const std::size_t at = pattern.find("{}");
    if (at == std::string_view::npos) return std::string(pattern);
    fmt::memory_buffer out;
    out.append(pattern.data(), pattern.data() + at);
    // The pattern's two halves are copied as plain bytes, never parsed as a format string, so
    // further braces stay literal.
    append_fixed(out, value, decimals, rules);
    out.append(pattern.data() + at + 2, pattern.data() + pattern.size());
    return fmt::to_string(out);
}

int quantity_decimals(double quantity, int decimals) {
    constexpr double kSmall = 0.01;
    constexpr int kSmallDecimals = 6;
    const double size = std::abs(quantity);
    // At two decimals 0.001563 gets six, but exactly 0.01 keeps two; a caller asking for eight
    // keeps eight.
    return size > 0 && size < kSmall ? std::max(decimals, kSmallDecimals) : decimals;
}

bool reads_negative(double value, int decimals, FigureRules rules) {
    if (!std::isfinite(value) || !(value < 0)) return false;
    fmt::memory_buffer out;
    append_fixed(out, value, decimals, rules);
    // The written text decides: -0.004 at two decimals starts with "0" or "+", so it is not
    // negative.
    return out[0] == '-';
}

bool reads_as_figure(std::string_view text) {
    constexpr std::string_view kMinus = "\xE2\x88\x92";  // "−"
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text == kMissingFigure) return true;
    bool sign = false, dollar = false;
    // Takes one sign and one "$" at most; a second of either stays in the text and fails the digit
    // scan.
    for (;;) {
        if (!sign && (text.starts_with('+') || text.starts_with('-'))) text.remove_prefix(1), sign = true;
        else if (!sign && text.starts_with(kMinus)) text.remove_prefix(kMinus.size()), sign = true;
        else if (!dollar && text.starts_with('$')) text.remove_prefix(1), dollar = true;
        else break;
    }
    if (!text.empty() && (text.back() == '%' || std::string_view("KMBTkmbt").find(text.back()) != std::string_view::npos))
        text.remove_suffix(1);
    // Digits, a separator only between two digits, and one point with a digit after it.
    bool point = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') continue;
        const bool between = i > 0 && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
                             std::isdigit(static_cast<unsigned char>(text[i + 1]));
        // Once the point is seen no separator is accepted: "1,234.5" passes, "1.2,3" does not.
        if ((c == ',' || c == ' ') && between && !point) continue;
        if (c == '.' && !point && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            point = true;
            continue;
        }
        return false;
    }
    // Affixes alone, such as "-$" or "%", have been stripped to nothing by now.
    return !text.empty();
}

}  // namespace platform::text
