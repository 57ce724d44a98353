// Cursor moves and selection: the character, word and line stops, the two primitive moves every
// move ends in (`move_to` collapses, `select_to` moves the active end), vertical moves over
// display rows with a remembered x, and scrolling the cursor into view.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/rope/utf8.hpp"
#include "platform/text/unicode.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/input/state.hpp"

namespace quenril::input {

namespace pui = platform::ui;

// Gives the active end of the selection, the one select_to moves. While an IME composition has a
// marked range, that range's end takes precedence, so every caller measuring from cursor() starts
// after the marked text.
std::size_t InputState::cursor() const {
    if (ime_marked_range) return ime_marked_range->end;
    return selection_reversed ? selected_range.start : selected_range.end;
}

// A carriage return belongs to the character before it: no stop falls just before one.
std::size_t InputState::previous_boundary(std::size_t offset) const {
    // Stepping one byte back and clipping left lands on the start of the character before. In
    // "a\r\nb", 3 gives 2, while 2 first gives 1, the carriage return, and then 0. Offset 0 stays
    // 0.
    std::size_t p = RopeExt::clip_offset(text, offset == 0 ? 0 : offset - 1, Bias::Left);
    if (p > 0 && text.char_at(p) == U'\r') --p;
    return p;
}

std::size_t InputState::next_boundary(std::size_t offset) const {
    // One byte on, clipped right, is the end of the character at offset. In "a\r\nb", 0 first
    // gives 1, which is the carriage return, so the stop moves on to 2. At the end of the text it
    // stays there.
    std::size_t p = std::min(RopeExt::clip_offset(text, std::min(offset + 1, text.len()), Bias::Right), text.len());
    if (p < text.len() && text.char_at(p) == U'\r') ++p;
    return p;
}

namespace {

// Anything but whitespace makes a segment count as a word, punctuation included. An empty segment
// does not count. The decode call advances `at`, which is why the loop has no step of its own.
bool is_word_segment(std::string_view segment) {
    for (std::size_t at = 0; at < segment.size();)
        if (!platform::text::is_whitespace(platform::rope::utf8::decode(segment, at))) return true;
    return false;
}

}  // namespace

// Segments the text after the cursor and returns the end of the first segment that is not blank.
// In "foo  bar" with the cursor at 3, the spaces are passed over and the result is 8. With nothing
// but blanks ahead it is the end of the text.
std::size_t InputState::next_word_end() const {
    const std::size_t o = RopeExt::clip_offset(text, cursor(), Bias::Left);
    // The rope's substr takes a start and an end offset, unlike the string_view substr below,
    // which takes a start and a length.
    const std::string rest = text.substr(o, text.len());
    const auto bounds = platform::text::word_boundaries(rest);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
        if (is_word_segment(std::string_view(rest).substr(bounds[i], bounds[i + 1] - bounds[i]))) return o + bounds[i + 1];
    return text.len();
}

// Mirrors next_word_end, but measures from the selection's left edge instead of cursor(). In "foo
// bar", 8 gives 5, and 5 gives 0 because the blank part is skipped.
std::size_t InputState::previous_word_start() const {
    const std::size_t o = RopeExt::clip_offset(text, selected_range.start, Bias::Left);
    const std::string before = text.substr(0, o);
    const auto bounds = platform::text::word_boundaries(before);
    // Walks the segments from last to first, each being the pair i - 2 and i - 1. Stopping at 2
    // keeps the unsigned index from wrapping, also when there are no bounds.
    for (std::size_t i = bounds.size(); i >= 2; --i)
        if (is_word_segment(std::string_view(before).substr(bounds[i - 2], bounds[i - 1] - bounds[i - 2]))) return bounds[i - 2];
    return 0;
}

// Works on lines of the text, not display rows: in a soft-wrapped line this is the start of its
// first row. A single-line input counts as one line from 0.
std::size_t InputState::cursor_line_start() const {
    if (!is_multi_line()) return 0;
    return RopeExt::line_start_offset(text, RopeExt::offset_to_point(text, cursor()).row);
}

// The offset lies before the line break, so callers that want to take in or pass the break add 1
// and cap at the text's length.
std::size_t InputState::cursor_line_end() const {
    if (!is_multi_line()) return text.len();
    return RopeExt::line_end_offset(text, RopeExt::offset_to_point(text, cursor()).row);
}

// An input without the focus holds no cursor: pausing it there would start a blink that nothing
// ends, redrawing an idle window for ever.
void InputState::pause_blink_cursor(Cx& cx) {
    if (!has_focus_) return;
    blink_cursor.update(cx, [](BlinkCursor& b, pui::Context<BlinkCursor>& cx) { b.pause(cx); });
}

// Notifies by itself, because escape returns straight after calling it.
void InputState::clear_inline_completion(Cx& cx) {
    inline_completion.reset();
    inline_completion_task = {};
    cx.notify();
}

void InputState::move_to(std::size_t offset, Direction direction, Cx& cx) {
    offset = std::min(offset, text.len());
    // selection_reversed may keep its old value: with both ends equal, cursor() is the same either
    // way, and the next select_to swaps the ends if needed.
    selected_range = {offset, offset};
    scroll_to_offset(offset, direction, cx);
    pause_blink_cursor(cx);
    // Reads cursor(), so it has to come after selected_range is set.
    update_preferred_column();
    close_popup_menu();
    cx.notify();
    clear_inline_completion(cx);
}

// The other end stays as the anchor. With 3..7 and the active end at 7, select_to(1) first gives
// 3..1, then swaps to 1..3 and flips selection_reversed, so cursor() is 1 and the anchor still 3.
void InputState::select_to(std::size_t offset, Cx& cx) {
    clear_inline_completion(cx);
    offset = std::min(offset, text.len());
    if (selection_reversed) selected_range.start = offset;
    else selected_range.end = offset;
    if (selected_range.end < selected_range.start) {
        std::swap(selected_range.start, selected_range.end);
        selection_reversed = !selection_reversed;
    }
    // Until on_mouse_up resets this range, the selection can grow beyond it but not shrink inside
    // it. With the word 4..7 selected, moving to 2 gives 2..4 after the swap and 2..7 here.
    if (selected_word_range) {
        selected_range.start = std::min(selected_range.start, selected_word_range->start);
        selected_range.end = std::max(selected_range.end, selected_word_range->end);
    }
    if (selected_range.empty()) update_preferred_column();
    cx.notify();
}

// Remembers the cursor's x and its column within the line for later vertical moves. It stays empty
// before the first layout or when the cursor's line is not among the visible ones.
void InputState::update_preferred_column() {
    preferred_column.reset();
    if (!last_layout) return;
    const Point point = RopeExt::offset_to_point(text, cursor());
    auto visible = visible_line_of(is_multi_line() ? point.row : 0);
    if (!visible) return;
    if (auto hit = row_for_index(visible->layout->rows, point.column)) preferred_column = PreferredColumn{hit->x, point.column};
}

void InputState::move_vertically(std::int64_t rows, Window&, Cx& cx) {
    if (!is_multi_line() || !last_layout) return;
    // move_to below recomputes the preferred column from where it lands. Keeping the old one and
    // restoring it at the end lets the cursor return to its x after crossing a short row.
    const auto kept = preferred_column;
    const DisplayPoint current = text_wrapper.display_point_for_offset(cursor());
    const std::int64_t target_row = std::max<std::int64_t>(0, static_cast<std::int64_t>(current.row) + rows);
    // The start of the target row is the fallback, used as it is when there is no preferred column
    // or the hit test finds no index.
    std::size_t target = text_wrapper.offset_for_display_point(DisplayPoint{static_cast<std::size_t>(target_row), 0, 0});
    if (preferred_column) {
        const DisplayPoint at = text_wrapper.display_point_for_offset(target);
        const std::size_t line = text_wrapper.line_for_display_row(at);
        const std::size_t line_start = RopeExt::line_start_offset(text, line);
        if (auto visible = visible_line_of(line)) {
            // local_row counts rows within its own line, so y is relative to the top of that
            // line's layout, not to the view.
            const pui::Pixels y = last_layout->line_height * static_cast<float>(at.local_row);
            if (auto i = wrapped_line_index_for_point(visible->layout->rows, {preferred_column->x, y}, last_layout->line_height))
                target = line_start + *i;
        } else {
            // A line outside the visible layout has no x positions to test, so the remembered
            // column stands in, capped at the line's length: column 12 in a line of 5 bytes lands
            // at its end. Clipping left avoids the middle of a character.
            const std::size_t line_len = RopeExt::line_end_offset(text, line) - line_start;
            target = RopeExt::clip_offset(text, line_start + std::min(preferred_column->column, line_len), Bias::Left);
        }
    }
    pause_blink_cursor(cx);
    move_to(target, rows >= 0 ? Direction::Forward : Direction::Backward, cx);
    preferred_column = kept;
}

// Works out the scroll that shows the offset and leaves it in pending_scroll_offset; scroll_handle
// is not changed here. Offsets are zero or negative, so -scroll.y is the top of the view in the
// content.
void InputState::scroll_to_offset(std::size_t offset, Direction direction, Cx& cx) {
    if (!last_layout || !last_bounds) return;
    pui::Point<pui::Pixels> scroll = scroll_handle.offset();
    const pui::Pixels lh = last_layout->line_height;
    const Point point = RopeExt::offset_to_point(text, offset);
    const std::size_t line = is_multi_line() ? point.row : 0;
    // If the line is not in the visible layout, y stays at its first row and x is left alone.
    pui::Pixels y = lh * static_cast<float>(text_wrapper.rows_before(line));
    if (auto visible = visible_line_of(line)) {
        if (auto hit = row_for_index(visible->layout->rows, point.column)) {
            y += lh * static_cast<float>(hit->row);
            const pui::Pixels x = hit->x;
            const pui::Pixels w = last_bounds->size.width - last_layout->line_number_width;
            // Keeps 10 pixels beside the cursor. With w 200, x 250 and no scroll, 260 exceeds 200,
            // so scroll.x becomes -60 and the cursor shows at 190.
            if (x - pui::px(10) < -scroll.x) scroll.x = pui::px(10) - x;
            else if (x + pui::px(10) > w - scroll.x) scroll.x = w - x - pui::px(10);
        }
    }
    const pui::Pixels m = mode.is_code_editor() && direction != Direction::None ? lh * 3.0f : lh;
    const pui::Pixels h = last_bounds->size.height;
    pui::Pixels sy = scroll.y;
    // With rows of 20, m 20, h 100 and no scroll, y 100 gives 120 > 100 and sy -20, which puts the
    // row at 80, the last full one.
    if (y + lh - m < -scroll.y) sy = m - y - lh;
    else if (y + m > h - scroll.y) sy = h - y - m;
    // A move up may only scroll the view up and a move down only down; None accepts either.
    if ((direction == Direction::Backward && sy > scroll.y) || (direction == Direction::Forward && sy <= scroll.y) ||
        direction == Direction::None)
        scroll.y = sy;
    pending_scroll_offset = pui::Point<pui::Pixels>{std::min(scroll.x, pui::px(0)), std::min(scroll.y, pui::px(0))};
    cx.notify();
}

// ---- action handlers ----------------------------------------------------------------------

void InputState::move_left(Window&, Cx& cx) {
    // With a selection, the arrow collapses to its left edge and goes no further.
    move_to(selected_range.empty() ? previous_boundary(cursor()) : selected_range.start, Direction::None, cx);
}

void InputState::move_right(Window&, Cx& cx) {
    move_to(selected_range.empty() ? next_boundary(selected_range.end) : selected_range.end, Direction::None, cx);
}

void InputState::move_up(Window& window, Cx& cx) {
    if (forward_action_to_menu(MoveUp{}, window, cx)) return;
    if (!selected_range.empty())
        move_to(previous_boundary(selected_range.start == 0 ? 0 : selected_range.start - 1), Direction::Backward, cx);
    // Needed for a single-line input, where move_vertically returns before its own pause.
    pause_blink_cursor(cx);
    move_vertically(-1, window, cx);
}

void InputState::move_down(Window& window, Cx& cx) {
    if (forward_action_to_menu(MoveDown{}, window, cx)) return;
    // Collapses first, so the row move starts at the selection's right edge: for 2..6,
    // next_boundary(5) gives 6.
    if (!selected_range.empty())
        move_to(next_boundary(selected_range.end == 0 ? 0 : selected_range.end - 1), Direction::Forward, cx);
    pause_blink_cursor(cx);
    move_vertically(1, window, cx);
}

namespace {

std::int64_t page_rows(pui::Pixels height, pui::Pixels line_height) {
    const float rows = height.value / line_height.value;
    // Zero height over zero line height is NaN, which has no integer value.
    if (std::isnan(rows)) return 0;
    if (rows >= static_cast<float>(std::numeric_limits<std::int64_t>::max())) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::trunc(rows));
}

}  // namespace

void InputState::move_page_up(Window& window, Cx& cx) {
    // last_layout is read on the next line, before move_vertically makes its own check.
    if (!is_multi_line() || !last_layout) return;
    move_vertically(-page_rows(input_bounds.size.height, last_layout->line_height), window, cx);
}

void InputState::move_page_down(Window& window, Cx& cx) {
    if (!is_multi_line() || !last_layout) return;
    move_vertically(page_rows(input_bounds.size.height, last_layout->line_height), window, cx);
}

void InputState::move_home(Window&, Cx& cx) { move_to(cursor_line_start(), Direction::Backward, cx); }
void InputState::move_end(Window&, Cx& cx) { move_to(cursor_line_end(), Direction::Forward, cx); }
void InputState::move_to_start(Window&, Cx& cx) { move_to(0, Direction::None, cx); }
void InputState::move_to_end(Window&, Cx& cx) { move_to(text.len(), Direction::None, cx); }
void InputState::move_to_previous_word(Window&, Cx& cx) { move_to(previous_word_start(), Direction::None, cx); }
void InputState::move_to_next_word(Window&, Cx& cx) { move_to(next_word_end(), Direction::None, cx); }
void InputState::select_left(Window&, Cx& cx) { select_to(previous_boundary(cursor()), cx); }
void InputState::select_right(Window&, Cx& cx) { select_to(next_boundary(cursor()), cx); }

// Goes by lines of the text and does not use the preferred x, unlike move_up.
void InputState::select_up(Window&, Cx& cx) {
    if (!is_multi_line()) return;
    const std::size_t start = cursor_line_start();
    select_to(start == 0 ? 0 : previous_boundary(start - 1), cx);
}

void InputState::select_down(Window&, Cx& cx) {
    if (!is_multi_line()) return;
    select_to(next_boundary(std::min(cursor_line_end() + 1, text.len())), cx);
}

void InputState::select_all(Window&, Cx& cx) {
    // Both ends are set directly, since select_to moves one.
    selected_range = {0, text.len()};
    cx.notify();
}

void InputState::select_to_start(Window&, Cx& cx) { select_to(0, cx); }
void InputState::select_to_end(Window&, Cx& cx) { select_to(text.len(), cx); }
void InputState::select_to_start_of_line(Window&, Cx& cx) { select_to(cursor_line_start(), cx); }
void InputState::select_to_end_of_line(Window&, Cx& cx) { select_to(cursor_line_end(), cx); }
void InputState::select_to_previous_word_start(Window&, Cx& cx) { select_to(previous_word_start(), cx); }
void InputState::select_to_next_word_end(Window&, Cx& cx) { select_to(next_word_end(), cx); }
void InputState::show_character_palette(Window& window, Cx&) { window.show_character_palette(); }

}  // namespace quenril::input
