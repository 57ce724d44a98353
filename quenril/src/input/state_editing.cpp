// Editing commands: each decides which range to replace and with what, and ends in the one
// replace step. Deletes by character, word and line; Enter and Escape; the clipboard; undo and
// redo; the number input's steps. Indenting lives in indent.cpp.
#include <algorithm>

#include "platform/rope/utf8.hpp"
#include "platform/text/unicode.hpp"
#include "quenril/src/input/popovers/context_menu.hpp"
#include "quenril/src/input/search_panel.hpp"
#include "quenril/src/input/state.hpp"

namespace quenril::input {

namespace pui = platform::ui;

// ---- deletes ------------------------------------------------------------------------------

void InputState::backspace(Window& window, Cx& cx) {
    // With nothing selected, the character before the cursor is selected first, and the replace
    // step, given no range, then removes the selection. At offset 0 the selection stays empty.
    if (selected_range.empty()) select_to(previous_boundary(cursor()), cx);
    replace_text_in_range(std::nullopt, "", window, cx);
    pause_blink_cursor(cx);
}

void InputState::delete_forward(Window& window, Cx& cx) {
    // The same scheme as backspace, reaching to the stop after the cursor; at the end of the text
    // nothing is selected.
    if (selected_range.empty()) select_to(next_boundary(cursor()), cx);
    replace_text_in_range(std::nullopt, "", window, cx);
    pause_blink_cursor(cx);
}

void InputState::delete_to_previous_word_start(Window& window, Cx& cx) {
    // Names the range outright instead of selecting it first. The replace step takes UTF-16
    // ranges, so byte offsets go through utf16_range. In "foo bar" with the cursor at 7, 4..7 goes
    // and "foo " is left. An existing selection is deleted alone, without reaching for the word.
    if (selected_range.empty()) replace_silently(utf16_range(previous_word_start(), cursor()), "", window, cx);
    else replace_text_in_range(std::nullopt, "", window, cx);
    pause_blink_cursor(cx);
}

void InputState::delete_to_next_word_end(Window& window, Cx& cx) {
    // In "foo bar" with the cursor at 3, next_word_end gives 7, so the blank before the word goes
    // with it.
    if (selected_range.empty()) replace_silently(utf16_range(cursor(), next_word_end()), "", window, cx);
    else replace_text_in_range(std::nullopt, "", window, cx);
    pause_blink_cursor(cx);
}

void InputState::delete_to_beginning_of_line(Window& window, Cx& cx) {
    if (selected_range.empty()) {
        const std::size_t start = cursor_line_start();
        // Already at the line's start, it takes the line break before it and joins the two lines.
        // In "ab\ncd", a cursor at 5 deletes 3..5 and a cursor at 3 deletes 2..3. At 0 the range
        // is empty.
        const std::size_t from = cursor() != start ? start : (start == 0 ? 0 : start - 1);
        replace_silently(utf16_range(from, cursor()), "", window, cx);
    } else {
        replace_text_in_range(std::nullopt, "", window, cx);
    }
    pause_blink_cursor(cx);
}

void InputState::delete_to_end_of_line(Window& window, Cx& cx) {
    if (selected_range.empty()) {
        const std::size_t end = cursor_line_end();
        // The counterpart at the other end: in "ab\ncd", a cursor at 1 deletes 1..2, and one at 2
        // deletes the break, 2..3. The cap keeps the range inside the text on the last line.
        const std::size_t to = cursor() != end ? end : std::min(end + 1, text.len());
        replace_silently(utf16_range(cursor(), to), "", window, cx);
    } else {
        replace_text_in_range(std::nullopt, "", window, cx);
    }
    pause_blink_cursor(cx);
}

// ---- Enter and Escape ---------------------------------------------------------------------

void InputState::enter(bool secondary, Window& window, Cx& cx) {
    if (forward_action_to_menu(Enter(secondary), window, cx)) return;
    if (inline_completion) clear_inline_completion(cx);
    if (is_multi_line()) {
        std::string inserted = "\n";
        if (mode.is_code_editor()) {
            // The indent is read before the replacement, while cursor() still points into the line
            // being split.
            const std::size_t start = cursor_line_start();
            const std::string line =
                text.substr(start, RopeExt::line_end_offset(text, RopeExt::offset_to_point(text, start).row));
            std::size_t at = 0;
            // `at` follows `next` only past a blank, so it ends at the first character that is not
            // part of the indent. Line breaks are whitespace too and need their own test, or a
            // blank line's break would be copied. For "    foo" the inserted text is a newline and
            // four spaces.
            while (at < line.size()) {
                std::size_t next = at;
                const char32_t c = platform::rope::utf8::decode(line, next);
                if (!platform::text::is_whitespace(c) || c == U'\n' || c == U'\r') break;
                at = next;
            }
            inserted += line.substr(0, at);
        }
        replace_silently(std::nullopt, inserted, window, cx);
        pause_blink_cursor(cx);
    } else {
        // A single-line input has no use for the key itself, so handlers further out get it.
        cx.propagate();
    }
    // Sent for both kinds of input, after any insertion, so a listener that reads the text finds
    // the new line in it. An Enter taken by the menu does not get here.
    cx.emit(InputEvent::press_enter(secondary));
}

// One press undoes one layer, in this order: the popup menu, the right-click menu, the inline
// completion, and last the text itself if clean_on_escape is set. Each earlier layer returns, so
// closing a menu cannot also empty the field.
void InputState::escape(Window& window, Cx& cx) {
    if (forward_action_to_menu(Escape{}, window, cx)) return;
    // The right-click menu keeps the focus in the field, so its Escape arrives here; it closes
    // only the menu.
    if (mouse_context_menu && mouse_context_menu->read(cx.app()).open) {
        mouse_context_menu->read(cx.app()).dismiss(window, cx.app());
        return;
    }
    if (disabled) {
        cx.propagate();
        return;
    }
    if (inline_completion) {
        clear_inline_completion(cx);
        return;
    }
    // From here cursor() follows the selection again, even when the key is then passed on.
    ime_marked_range.reset();
    if (!clean_on_escape) {
        cx.propagate();
        return;
    }
    replace_text("", window, cx);
    selected_range = {0, 0};
    scroll_to_offset(0, Direction::None, cx);
}

// ---- clipboard ----------------------------------------------------------------------------

// A masked input never puts its text on the clipboard.
void InputState::copy(Window&, Cx& cx) {
    if (selected_range.empty() || masked) return;
    cx.app().write_to_clipboard(text.substr(selected_range.start, selected_range.end));
}

void InputState::cut(Window& window, Cx& cx) {
    // The same test guards the deletion, so cutting in a masked input leaves its text in place.
    if (selected_range.empty() || masked) return;
    // Has to come before the replacement, which removes the selected text.
    cx.app().write_to_clipboard(text.substr(selected_range.start, selected_range.end));
    replace_silently(std::nullopt, "", window, cx);
}

void InputState::paste(Window& window, Cx& cx) {
    auto item = cx.app().read_from_clipboard();
    if (!item) return;
    std::string pasted = item->text.value_or(std::string());
    // Line breaks are dropped, not turned into spaces: "a\nb" becomes "ab".
    if (!is_multi_line()) std::erase(pasted, '\n');
    replace_silently(std::nullopt, pasted, window, cx);
    scroll_to_offset(cursor(), Direction::None, cx);
}

// ---- undo and redo ------------------------------------------------------------------------

void InputState::replay(std::vector<Change> changes, bool redo, Window& window, Cx& cx) {
    for (const auto& change : changes) {
        // Undo puts the old text where the new one stands; redo puts the new text where the old
        // one stood. If "c" at 2..3 became "xy" at 2..4, undo replaces 2..4 with "c" and redo
        // replaces 2..3 with "xy".
        const Range from = redo ? change.old_range : change.new_range;
        const std::string_view with = redo ? change.new_text : change.old_text;
        // Byte offsets are capped at the current length before they are converted to UTF-16.
        const Range bytes{std::min(from.start, text.len()), std::min(from.end, text.len())};
        replace_silently(utf16_range(bytes.start, bytes.end), with, window, cx);
    }
}

void InputState::undo(Window& window, Cx& cx) {
    // Replay goes through the ordinary replace step, so the flag must stay set until the whole
    // group is done. It is cleared even when there was nothing to undo.
    history.ignore = true;
    if (auto group = history.undo()) replay(std::move(*group), false, window, cx);
    history.ignore = false;
}

void InputState::redo(Window& window, Cx& cx) {
    history.ignore = true;
    if (auto group = history.redo()) replay(std::move(*group), true, window, cx);
    history.ignore = false;
}

// Only a code editor has a search panel; made at the first opening and kept.
void InputState::search(Window& window, Cx& cx) {
    if (!mode.is_code_editor()) return;
    if (!search_panel) search_panel = SearchPanel::create(cx.weak_entity(), window, cx);
    const pui::Utf16Range ends = utf16_range(selected_range.start, selected_range.end);
    const Range bytes = RopeExt::byte_range_for_utf16(text, ends.start, ends.end);
    const std::string selected = text.substr(bytes.start, bytes.end);
    search_panel->update(cx,
                         [&](SearchPanel& p, SearchPanel::Cx& pcx) { p.show(cx.weak_entity(), selected, text, window, pcx); });
    cx.notify();
}

void InputState::step_number(NumberInputEvent step, Cx& cx) {
    // Only reports the step; the text is not changed here, so the new value is up to whoever
    // listens.
    if (!disabled) cx.emit(step);
}

}  // namespace quenril::input
