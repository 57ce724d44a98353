// Platform text input: the interface a focused text input offers the platform, in UTF-16 code
// unit ranges, and the bridge that turns the desktop's text and composition events into calls on
// it.
//
// A composition (an input method's text not yet committed) is "marked" text: each update replaces
// the marked range and marks the new text; committing replaces the marked range with the final
// text and unmarks; an empty update cancels it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/geometry.hpp"

namespace platform::ui {

struct Utf16Range {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const Utf16Range&) const = default;
};

class InputHandler {
public:
    virtual ~InputHandler() = default;
    virtual std::optional<Utf16Range> selected_text_range() = 0;
    virtual std::optional<Utf16Range> marked_text_range() = 0;
    // The text of `range`; `adjusted` receives the range actually read.
    virtual std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted) = 0;
    // Replaces `range` (none: the selection) with `text`.
    virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) = 0;
    // Replaces `range` (none: the selection) with `text`, marks it, and selects
    // `new_selected_range` (relative to the new text) when given.
    virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                                std::optional<Utf16Range> new_selected_range) = 0;
    virtual void unmark_text() = 0;
    // The window rectangle of `range` (one line tall), for placing the input method's window.
    virtual std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range range) = 0;
    virtual std::optional<std::size_t> character_index_for_point(Point<Pixels> point) = 0;
};

// UTF-16 code units in `utf8` (a four-byte sequence counts two; an invalid byte one).
std::size_t utf16_length(std::string_view utf8);
// The UTF-16 offset of byte `byte_index` (clamped to the text).
std::size_t utf16_offset_for_byte(std::string_view utf8, std::size_t byte_index);
// The byte offset of UTF-16 offset `utf16_index`; an offset inside a surrogate pair rounds up to
// the end of its character; past the end gives the text's length.
std::size_t byte_offset_for_utf16(std::string_view utf8, std::size_t utf16_index);

// Turns the desktop's text events into input-handler calls.
class TextInputBridge {
public:
    // A composition update: `text` with the cursor `cursor` code points in and `selection_length`
    // code points selected from there.
    static void composition(InputHandler& handler, std::string_view text, int cursor, int selection_length);
    // Committed text: replaces the composition (or the selection) and unmarks.
    static void commit(InputHandler& handler, std::string_view text);
};

}  // namespace platform::ui
