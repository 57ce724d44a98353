#include "platform/text/figure_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace platform::text {

namespace {

// Past the digits of the smallest double: more only add zeros.
constexpr int kMaxDecimals = 1100;

// Appends the fixed-point text of a finite value with its sign settled: the minus of a value that
// reads as zero is dropped, and Sign::Plus puts "+" before the rest.
void append_fixed(fmt::memory_buffer& out, double value, int decimals, const FigureRules& rules) {
    if (value == 0) value = 0.0;  // a negative zero
    const std::size_t start = out.size();
    fmt::format_to(std::back_inserter(out), "{:.{}f}", value, std::clamp(decimals, 0, kMaxDecimals));
    char* const begin = out.data() + start;
    char* const end = out.data() + out.size();
    if (*begin == '-') {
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
    append_fixed(out, value, decimals, rules);
    out.append(pattern.data() + at + 2, pattern.data() + pattern.size());
    return fmt::to_string(out);
}

int quantity_decimals(double quantity, int decimals) {
    constexpr double kSmall = 0.01;
    constexpr int kSmallDecimals = 6;
    const double size = std::abs(quantity);
    return size > 0 && size < kSmall ? std::max(decimals, kSmallDecimals) : decimals;
}

bool reads_negative(double value, int decimals, FigureRules rules) {
    if (!std::isfinite(value) || !(value < 0)) return false;
    fmt::memory_buffer out;
    append_fixed(out, value, decimals, rules);
    return out[0] == '-';
}

}  // namespace platform::text
