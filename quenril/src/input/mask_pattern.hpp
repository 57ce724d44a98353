// Input masks of single-line text inputs: a fixed pattern of placeholders and literals (a
// telephone number, a code) or a number with a group separator and a limit on its decimals.
//
// Both operations take the whole text of the input after the raw edit, never a fragment: the
// edit step refuses the edit when `is_valid_input` fails and otherwise stores `apply` of the
// text, placing the cursor with `cursor_after_format`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quenril {

// One position of a pattern. Placeholders accept ASCII letters and digits only.
struct MaskToken {
    enum class Kind { Digit, Letter, LetterOrDigit, Char };

    Kind kind = Kind::Char;
    char32_t literal = 0;  // the character of a Char token

    static MaskToken digit() { return {Kind::Digit}; }
    static MaskToken letter() { return {Kind::Letter}; }
    static MaskToken letter_or_digit() { return {Kind::LetterOrDigit}; }
    static MaskToken character(char32_t c) { return {Kind::Char, c}; }

    bool is_placeholder() const { return kind != Kind::Char; }
    bool accepts(char32_t c) const;
    friend bool operator==(const MaskToken&, const MaskToken&) = default;
};

class MaskPattern {
public:
    struct None {};
    struct Pattern {
        std::string pattern;
        std::vector<MaskToken> tokens;
    };
    struct Number {
        std::optional<std::size_t> fraction;  // most decimals kept; no limit when absent
        std::optional<char32_t> separator;    // thousands separator
    };

    MaskPattern() = default;
    MaskPattern(None none) : mask_(none) {}
    MaskPattern(Pattern pattern) : mask_(std::move(pattern)) {}
    MaskPattern(Number number) : mask_(number) {}

    // A pattern written as text: "9" stands for a digit, "A" for a letter, "*" for a letter or
    // digit, and "\" makes the next character a literal; every other character is a literal.
    // "(999) 999-9999" is a telephone number.
    static MaskPattern pattern(std::string_view text);

    bool is_valid_input(std::string_view text) const;
    std::string apply(std::string_view text) const;

    // Whether `apply` can change a text: a number mask, or a pattern with at least one token.
    bool formats() const;

    // The cursor after an edit that inserted `inserted` bytes at `start` and turned a text of
    // `raw` bytes into one of `formatted` bytes: after the insertion, moved by what formatting
    // added or removed, and never past the end.
    static std::size_t cursor_after_format(std::size_t start, std::size_t inserted, std::size_t raw, std::size_t formatted);

    bool is_none() const { return std::holds_alternative<None>(mask_); }
    const std::variant<None, Pattern, Number>& mask() const { return mask_; }

private:
    std::variant<None, Pattern, Number> mask_;
};

}  // namespace quenril
