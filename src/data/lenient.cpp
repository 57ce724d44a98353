#include "src/data/lenient.hpp"

#include "platform/text/ascii.hpp"

#include <charconv>
#include <cmath>

namespace orvane::data {

namespace {

using platform::text::is_ascii_digit;

// Length of the Unicode white-space character at the start of `s`, or 0.
std::size_t white_space_at(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    const auto starts = [&](std::string_view prefix) { return s.starts_with(prefix); };
    if (starts("\xC2\x85") || starts("\xC2\xA0")) return 2;
    if (starts("\xE1\x9A\x80") || starts("\xE2\x80\xA8") || starts("\xE2\x80\xA9") || starts("\xE2\x80\xAF") ||
        starts("\xE2\x81\x9F") || starts("\xE3\x80\x80")) {
        return 3;
    }
    if (s.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(s[1]) == 0x80 && static_cast<unsigned char>(s[2]) >= 0x80 &&
        static_cast<unsigned char>(s[2]) <= 0x8A) {
        return 3;
    }
    return 0;
}

std::size_t white_space_before(std::string_view s) {
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
        const std::string_view tail = s.substr(s.size() - n);
        if (white_space_at(tail) == n) return n;
    }
    return 0;
}

std::string_view trim_unicode(std::string_view s) {
    while (std::size_t n = white_space_at(s)) s.remove_prefix(n);
    while (std::size_t n = white_space_before(s)) s.remove_suffix(n);
    return s;
}

// An optional sign, digits with an optional "." and fraction (not both sides empty), an
// optional exponent; or, after the sign, inf, infinity or nan in any case.
std::optional<double> parse_decimal(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (platform::text::equals_ignoring_ascii_case(s, "inf") || platform::text::equals_ignoring_ascii_case(s, "infinity")) {
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    if (platform::text::equals_ignoring_ascii_case(s, "nan")) return std::nan("");
    std::size_t i = 0;
    std::size_t int_digits = 0, frac_digits = 0;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++int_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_ascii_digit(s[i])) ++i, ++frac_digits;
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && is_ascii_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large is an infinity, too small a zero, as a decimal parse gives them.
        const bool tiny = s.find_first_of("123456789") == std::string_view::npos || s.find("e-") != std::string_view::npos ||
                          s.find("E-") != std::string_view::npos;
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<double> lenient_f64(const json::Value& value) {
    if (const auto* n = value.as_number()) return n->as_double();
    const auto* s = value.as_string();
    if (!s) return std::nullopt;
    std::string_view text = trim_unicode(*s);
    while (!text.empty() && text.front() == '$') text.remove_prefix(1);
    std::string cleaned;
    cleaned.reserve(text.size());
    for (const char c : text) {
        if (c != ',' && c != '_') cleaned.push_back(c);
    }
    return parse_decimal(cleaned);
}

std::optional<std::uint64_t> lenient_u64(const json::Value& value) {
    if (const auto* n = value.as_number()) {
        if (n->kind == json::Number::Kind::unsigned_integer) return n->u;
        return std::nullopt;
    }
    const auto* s = value.as_string();
    if (!s) return std::nullopt;
    std::string_view text = trim_unicode(*s);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (const char c : text) {
        if (!is_ascii_digit(c)) return std::nullopt;
    }
    std::uint64_t out = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return out;
}

std::optional<std::string> lenient_string(const json::Value& value) {
    if (const auto* s = value.as_string()) return *s;
    if (value.is_number()) return json::to_text(value);
    return std::nullopt;
}

}  // namespace orvane::data
