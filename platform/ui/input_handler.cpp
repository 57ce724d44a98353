/*
 * Steps through UTF-8 text one sequence at a time to convert between byte and UTF-16 offsets, and
 * turns composition and commit events into edits on an InputHandler. Every conversion uses the
 * same decoding step, so they agree on how malformed bytes count. The bridge keeps no state: each
 * event asks the handler for its marked range.
 */
#include "platform/ui/input_handler.hpp"

#include <algorithm>

namespace platform::ui {

namespace {

// Bytes of the UTF-8 sequence starting with `lead`, and its UTF-16 units.
std::pair<std::size_t, std::size_t> sequence(std::string_view s, std::size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text counts as one byte, which keeps the loop below
    // inside `s`.
    if (i + n > s.size()) n = 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return {1, 1};
    return {n, n == 4 ? 2 : 1};
}

}  // namespace

std::size_t utf16_length(std::string_view utf8) { return utf16_offset_for_byte(utf8, utf8.size()); }

std::size_t utf16_offset_for_byte(std::string_view utf8, std::size_t byte_index) {
    byte_index = std::min(byte_index, utf8.size());
    std::size_t units = 0;
    // An index inside a character counts the whole character: byte 1 of a four-byte one gives 2.
    for (std::size_t i = 0; i < byte_index;) {
        auto [bytes, u] = sequence(utf8, i);
        i += bytes;
        units += u;
    }
    return units;
}

std::size_t byte_offset_for_utf16(std::string_view utf8, std::size_t utf16_index) {
    std::size_t units = 0, i = 0;
    while (i < utf8.size() && units < utf16_index) {
        auto [bytes, u] = sequence(utf8, i);
        i += bytes;
        units += u;
    }
    return i;
}

void TextInputBridge::composition(InputHandler& handler, std::string_view text, int cursor, int selection_length) {
    std::optional<Utf16Range> marked = handler.marked_text_range();
    if (text.empty()) {
        // The input method dropped its composition: remove the marked text.
        if (marked) {
            handler.replace_text_in_range(marked, "");
            handler.unmark_text();
        }
        return;
    }
    // Code points to UTF-16 units within the composition.
    auto units_for_code_points = [&](int code_points) {
        std::size_t i = 0, units = 0;
        for (int k = 0; k < code_points && i < text.size(); ++k) {
            auto [bytes, u] = sequence(text, i);
            i += bytes;
            units += u;
        }
        return units;
    };
    // A negative cursor or length counts as 0. With a four-byte character between two letters,
    // cursor 1 and length 1 give the range 1 to 3.
    std::size_t start = units_for_code_points(std::max(cursor, 0));
    std::size_t end = units_for_code_points(std::max(cursor, 0) + std::max(selection_length, 0));
    handler.replace_and_mark_text_in_range(marked, text, Utf16Range{start, end});
}

void TextInputBridge::commit(InputHandler& handler, std::string_view text) {
    handler.replace_text_in_range(handler.marked_text_range(), text);
    handler.unmark_text();
}

}  // namespace platform::ui
