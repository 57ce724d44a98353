// Where the rows of one line of text break, from the pen position and advance of each glyph:
// after spaces, with trailing spaces hanging (a space never causes a break itself), and inside a
// word longer than the row after its last path separator (a slash or a backslash) that fits, else
// before a figure the row would cut (a run of digits with the '.' or ',' between them, or a space
// grouping them in thousands, and a sign or '$' just before it), else at a glyph boundary: so a
// long path reads by its folders, and a cut figure is never read as another number. A space that
// groups digits ("63 750": one to three digits, no word before them, then three) is no break.
// Shaped lines and the line wrapper's cached advances both wrap by this rule.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text/ascii.hpp"
#include "platform/ui/geometry.hpp"

namespace platform::ui::detail {

struct WrapGlyph {
    std::size_t index;  // byte index in the line
    Pixels x;           // pen position from the line's start
    Pixels advance;
};

// Whether the space at `at` groups digits in thousands: one to three digits before it that no word
// stands against ("v2 100" is a word and a number), three digits after it and no digit after those.
inline bool groups_digits(std::string_view line, std::size_t at) {
    using platform::text::is_ascii_digit, platform::text::is_ascii_letter;
    std::size_t run = at;
    while (run > 0 && at - run < 4 && is_ascii_digit(line[run - 1])) --run;
    const std::size_t digits = at - run;
    if (digits == 0 || digits > 3) return false;
    if (run > 0 && (is_ascii_letter(line[run - 1]) || line[run - 1] == '.' || line[run - 1] == ',')) return false;
    return at + 4 <= line.size() && is_ascii_digit(line[at + 1]) && is_ascii_digit(line[at + 2]) && is_ascii_digit(line[at + 3]) &&
           (at + 4 == line.size() || !is_ascii_digit(line[at + 4]));
}

// Calls `on_row(start)` with the byte index that starts each row after the first. `next_glyph()`
// returns the glyphs in order, as `std::optional<WrapGlyph>`, none at the end.
template <typename NextGlyph, typename OnRow>
void wrap_rows(std::string_view line, Pixels wrap_width, NextGlyph&& next_glyph, OnRow&& on_row) {
    constexpr std::size_t none = std::string_view::npos;
    std::size_t row_start = 0;
    Pixels row_x{};
    std::size_t last_break = none;  // after a space
    Pixels last_break_x{};
    std::size_t last_separator = none;  // after a path separator
    Pixels last_separator_x{};
    std::size_t cluster = none;  // the cluster of the glyph before, and where it starts
    Pixels cluster_x{};
    std::size_t sign = none;  // where a run of signs and '$' just before this glyph starts
    Pixels sign_x{};
    std::size_t figure = none;  // where the figure this glyph is in starts
    Pixels figure_x{};
    std::size_t last_group = none;  // after a space grouping digits: a break only when no other is left
    Pixels last_group_x{};
    char before = ' ';
    using platform::text::is_ascii_digit, platform::text::is_ascii_letter;
    while (auto glyph = next_glyph()) {
        if (glyph->index != cluster) cluster = glyph->index, cluster_x = glyph->x;
        const char c = line[glyph->index];
        if (is_ascii_digit(c)) {
            if (figure == none) {
                figure = sign != none ? sign : glyph->index;
                figure_x = sign != none ? sign_x : glyph->x;
            }
        } else if (c != ' ') {
            // A '.' or ',' between two digits stays in the figure (a space: below).
            const std::size_t next = glyph->index + 1;
            const bool digit_after = next < line.size() && is_ascii_digit(line[next]);
            if (!((c == '.' || c == ',') && is_ascii_digit(before) && digit_after)) figure = none;
        }
        // '$' always goes with its figure; a '-' or '+' is a sign only where no word or sign stands
        // before it ("C++17", "e-mail" and "corrupt-17" keep theirs).
        const bool after_word = is_ascii_digit(before) || is_ascii_letter(before) || before == '-' || before == '+';
        if (c == '$' || ((c == '-' || c == '+') && (sign != none || !after_word))) {
            if (sign == none) {
                sign = glyph->index;
                sign_x = glyph->x;
            }
        } else {
            sign = none;
        }
        if (c == ' ') {
            // A space hangs. One that groups digits stays in the figure and is no place to break.
            const bool groups = is_ascii_digit(before) && groups_digits(line, glyph->index);
            before = c;
            if (!groups) {
                figure = none;
                last_break = glyph->index + 1;
                last_break_x = glyph->x + glyph->advance;
            } else {
                last_group = glyph->index + 1;
                last_group_x = glyph->x + glyph->advance;
            }
            continue;
        }
        before = c;
        if (glyph->x + glyph->advance - row_x > wrap_width && glyph->index > row_start) {
            const bool after_space = last_break != none && last_break > row_start;
            const bool after_separator = !after_space && last_separator != none && last_separator > row_start;
            const bool before_figure = !after_space && !after_separator && figure != none && figure > row_start;
            const bool at_group = !after_space && !after_separator && !before_figure && last_group != none && last_group > row_start;
            row_start = after_space       ? last_break
                        : after_separator ? last_separator
                        : before_figure   ? figure
                        : at_group        ? last_group
                                          : glyph->index;
            row_x = after_space       ? last_break_x
                    : after_separator ? last_separator_x
                    : before_figure   ? figure_x
                    : at_group        ? last_group_x
                                      : cluster_x;
            // A grouping space the new row still holds is still a place to break it.
            if (last_group != none && last_group <= row_start) last_group = none;
            last_break = none;
            last_separator = none;
            on_row(row_start);
        }
        if (c == '/' || c == '\\') {
            last_separator = glyph->index + 1;
            last_separator_x = glyph->x + glyph->advance;
        }
    }
}

}  // namespace platform::ui::detail
