/*
 * Checks and reshapes input text by a mask, which is either a sequence of placeholders and
 * literals or a number with grouped thousands; text under a mask of neither kind passes unchanged.
 * A pattern string is parsed once into tokens, and checking and formatting both walk them. Numbers
 * are split at the dot instead. Text is decoded to code points on the way in and encoded again on
 * the way out, so a token matches one code point, not one byte. Formatting does not run the check
 * first: it drops what does not fit.
 */
#include "quenril/src/input/mask_pattern.hpp"

#include "platform/rope/utf8.hpp"

#include <algorithm>

namespace quenril {

namespace {

namespace utf8 = platform::rope::utf8;

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_sign(char32_t c) { return c == U'+' || c == U'-'; }

std::u32string decode(std::string_view text) {
    std::string sanitized;
    // The cleaned copy lives in a local outside this block because `text` becomes a view of it.
    if (!utf8::is_valid(text)) {
        sanitized = utf8::sanitize(text);
        text = sanitized;
    }
    std::u32string out;
    out.reserve(text.size());
    // The loop has no step of its own: it relies on `utf8::decode` moving `at` past the character
    // read.
    for (std::size_t at = 0; at < text.size();) out.push_back(utf8::decode(text, at));
    return out;
}

std::string encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) utf8::encode(c, out);
    return out;
}

// The integer part (before the first ".") and, when there is a ".", the fraction part (up to
// a second "." or the end). Text after a second "." plays no part.
struct NumberParts {
    std::u32string_view integer;
    std::optional<std::u32string_view> fraction;
};

NumberParts split_number(std::u32string_view text) {
    const auto dot = text.find(U'.');
    if (dot == std::u32string_view::npos) return {text, std::nullopt};
    std::u32string_view fraction = text.substr(dot + 1);
    // Without a second dot `find` returns npos, which as a length takes the rest. "1.25.9" gives
    // "1" and "25"; "5." gives an empty fraction, which is not the same as none.
    fraction = fraction.substr(0, fraction.find(U'.'));
    return {text.substr(0, dot), fraction};
}

// A token that does not accept the current character is skipped, so literals may be left out. For
// "(99)", "12" is valid, but "123" is not, as the tokens run out with the 3 still unread.
bool pattern_is_valid(const std::vector<MaskToken>& tokens, std::u32string_view text) {
    std::size_t consumed = 0;
    for (const auto& token : tokens) {
        if (consumed == text.size()) break;
        if (token.accepts(text[consumed])) ++consumed;
    }
    return consumed == text.size();
}

bool number_is_valid(const MaskPattern::Number& number, std::u32string_view text) {
    if (text.empty()) return true;
    const NumberParts parts = split_number(text);
    if (parts.integer.empty()) return false;
    // An unset separator equals no character, so then only digits pass.
    const auto is_digit_or_separator = [&](char32_t c) { return is_ascii_digit(c) || c == number.separator; };
    for (std::size_t i = 0; i < parts.integer.size(); ++i) {
        const char32_t c = parts.integer[i];
        // A sign may stand only at the very front: "-5" passes, "5-" does not. A lone "-" passes
        // too, so a negative number can be begun.
        if (is_sign(c) ? i != 0 : !is_digit_or_separator(c)) return false;
    }
    if (parts.fraction) {
        if (!std::all_of(parts.fraction->begin(), parts.fraction->end(), is_digit_or_separator)) return false;
    }
    return true;
}

// With "(99)-99", the text "123" becomes "(12)-3": each missing literal is put in without using up
// a character.
std::u32string apply_pattern(const std::vector<MaskToken>& tokens, std::u32string_view text) {
    std::u32string result;
    std::size_t at = 0;
    for (const auto& token : tokens) {
        // Literals are added only while text remains, so "12" gives "(12" and the bracket closes
        // with the next character.
        if (at == text.size()) break;
        const char32_t current = text[at];
        // The first character a placeholder refuses ends the result, and the rest of the text is
        // dropped.
        if (token.is_placeholder() && !token.accepts(current)) break;
        const char32_t output = token.is_placeholder() ? current : token.literal;
        result.push_back(output);
        // A typed literal is taken as the pattern's own; one not typed is put in before it.
        if (current == output) ++at;
    }
    return result;
}

// The separator must be set, since it is dereferenced here; `apply` checks that. With "," and two
// fraction digits, "1234567.891" becomes "1,234,567.89".
std::u32string apply_number(const MaskPattern::Number& number, std::u32string_view text) {
    std::u32string plain;
    for (const char32_t c : text) {
        // Old separators go first, so text that is already grouped is grouped afresh by its
        // digits.
        if (c != *number.separator) plain.push_back(c);
    }
    const NumberParts parts = split_number(plain);
    std::u32string integer(parts.integer);
    std::optional<char32_t> sign;
    // The sign is taken out before grouping so that it does not count as a digit: "-123" must not
    // become "-,123".
    if (const auto last_sign = integer.find_last_of(U"+-"); last_sign != std::u32string::npos) {
        sign = integer[last_sign];
        integer.erase(last_sign, 1);
    }
    std::u32string result;
    if (sign) result.push_back(*sign);
    for (std::size_t i = 0; i < integer.size(); ++i) {
        // Counts the digits still to come: with seven, separators fall before indices 1 and 4.
        // Index 0 is excluded so that "123" gets none in front.
        if (i > 0 && (integer.size() - i) % 3 == 0) result.push_back(*number.separator);
        result.push_back(integer[i]);
    }
    // An unset limit keeps the whole fraction and a limit of 0 drops the dot as well. Digits are
    // cut, not rounded: 1.999 with a limit of 2 gives 1.99.
    if (parts.fraction && number.fraction != std::size_t{0}) {
        result.push_back(U'.');
        result.append(parts.fraction->substr(0, number.fraction.value_or(parts.fraction->size())));
    }
    return result;
}

}  // namespace

bool MaskToken::accepts(char32_t c) const {
    switch (kind) {
        case Kind::Digit: return is_ascii_digit(c);
        case Kind::Letter: return is_ascii_letter(c);
        case Kind::LetterOrDigit: return is_ascii_digit(c) || is_ascii_letter(c);
        case Kind::Char: return c == literal;
    }
    return false;
}

MaskPattern MaskPattern::pattern(std::string_view text) {
    Pattern pattern{std::string(text), {}};
    const std::u32string chars = decode(text);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        switch (chars[i]) {
            case U'9': pattern.tokens.push_back(MaskToken::digit()); break;
            case U'A': pattern.tokens.push_back(MaskToken::letter()); break;
            case U'*': pattern.tokens.push_back(MaskToken::letter_or_digit()); break;
            case U'\\':
                // A backslash makes the next character a literal, so an escaped 9 is no digit
                // placeholder. At the end of the pattern there is nothing to skip to and the
                // backslash stands for itself.
                if (i + 1 < chars.size()) ++i;
                pattern.tokens.push_back(MaskToken::character(chars[i]));
                break;
            default: pattern.tokens.push_back(MaskToken::character(chars[i])); break;
        }
    }
    return MaskPattern(std::move(pattern));
}

bool MaskPattern::formats() const {
    if (const auto* pattern = std::get_if<Pattern>(&mask_)) return !pattern->tokens.empty();
    return std::holds_alternative<Number>(mask_);
}

bool MaskPattern::is_valid_input(std::string_view text) const {
    if (const auto* pattern = std::get_if<Pattern>(&mask_)) {
        // An empty pattern must be let through here, because with no tokens the walk would accept
        // only empty text.
        return pattern->tokens.empty() || pattern_is_valid(pattern->tokens, decode(text));
    }
    if (const auto* number = std::get_if<Number>(&mask_)) return number_is_valid(*number, decode(text));
    return true;
}

std::string MaskPattern::apply(std::string_view text) const {
    if (const auto* pattern = std::get_if<Pattern>(&mask_)) {
        if (!pattern->tokens.empty()) return encode(apply_pattern(pattern->tokens, decode(text)));
    }
    if (const auto* number = std::get_if<Number>(&mask_)) {
        // Without a separator the text is returned as it came, with no fraction limit applied.
        if (number->separator) return encode(apply_number(*number, decode(text)));
    }
    return std::string(text);
}

std::size_t MaskPattern::cursor_after_format(std::size_t start, std::size_t inserted, std::size_t raw, std::size_t formatted) {
    // inserted + formatted - raw, floored at 0, in unsigned arithmetic.
    const std::size_t gained = inserted + formatted;
    // Typing 3 at position 3 of "(12" makes raw length 4 and, as "(12)-3", formatted length 6: 1 +
    // 6 - 4 = 3 moves the cursor to 6. The floor prevents wrap-around when formatting removed more
    // than was inserted.
    const std::size_t moved = gained > raw ? gained - raw : 0;
    return std::min(formatted, start + moved);
}

}  // namespace quenril
