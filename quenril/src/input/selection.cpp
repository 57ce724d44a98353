// The mouse over an input: a window point to a byte offset through the last layout, and what a
// press, a double click, a Shift press and a drag do to the selection.
#include <algorithm>

#include "platform/text/unicode.hpp"
#include "quenril/src/input/popovers/context_menu.hpp"
#include "quenril/src/input/state.hpp"

namespace quenril::input {

namespace pui = platform::ui;

// Walks the visible logical lines from the top of the last layout, adding up bytes until one holds
// the point. With ab and cd on 20 px lines from top 0, a point at y 25 passes the first line (2
// bytes plus its newline, 3) and falls 5 px into the second; just after the c that gives 3 + 1 =
// 4.
std::size_t InputState::offset_for_point(pui::Point<pui::Pixels> point) const {
    if (text.empty() || !last_bounds || !last_layout) return 0;
    const auto& layout = *last_layout;
    const pui::Pixels lh = layout.line_height;
    const pui::Point<pui::Pixels> q{point.x - last_bounds->origin.x - layout.line_number_width, point.y - last_bounds->origin.y};
    const auto& lines = *layout.lines;
    std::size_t index = layout.visible_range_offset.start;
    pui::Pixels top = layout.visible_top;
    const bool multi = is_multi_line();
    const auto& wrapper_lines = text_wrapper.lines();
    // Bounded by both lists: the lines come from the last layout, the row counts from the wrapper
    // as it is now, and the text may have changed between the two.
    for (std::size_t k = 0; k < lines.size() && layout.visible_range.start + k < wrapper_lines.size(); ++k) {
        const pui::Pixels origin_y = multi ? top : pui::px(0);
        if (multi) top += lh * static_cast<float>(wrapper_lines[layout.visible_range.start + k].rows.size());
        // A single line ignores y, so a drag that strays above or below the field still selects by
        // x.
        if (!multi) {
            index += wrapped_line_index_for_x(lines[k].rows, q.x);
            break;
        }
        const pui::Point<pui::Pixels> relative{q.x, q.y - origin_y};
        if (auto i = wrapped_line_index_for_point(lines[k].rows, relative, lh)) {
            index += *i;
            break;
        }
        // The point lies above this line, so the index stays at the line's start.
        if (relative.y < pui::px(0)) break;
        index += lines[k].len + 1;
    }
    // A point below the last line has also counted a newline that may not exist: ab and cd add up
    // to 6, cut back to 5.
    index = std::min(index, text.len());
    return masked ? RopeExt::utf8_len_of_chars(text, index) : index;
}

namespace {

enum class CharClass { Word, LineBreak, WhiteSpace, Other };

CharClass class_of(char32_t c) {
    // The ASCII test comes first because std::isalnum is undefined for values that do not fit an
    // unsigned char.
    if (c == U'_' || (c < 0x80 && std::isalnum(static_cast<int>(c)))) return CharClass::Word;
    // Tested before white space, so that a double-clicked run of blanks stops at the end of its
    // line.
    if (c == U'\n' || c == U'\r') return CharClass::LineBreak;
    if (platform::text::is_whitespace(c)) return CharClass::WhiteSpace;
    return CharClass::Other;
}

constexpr int kWordSearchLimit = 128;

}  // namespace

void InputState::on_mouse_down(const pui::MouseDownEvent& event, Window& window, Cx& cx) {
    clear_inline_completion(cx);
    if (ime_marked_range && ime_marked_range->start >= ime_marked_range->end) ime_marked_range.reset();
    selecting = true;
    const std::size_t offset = offset_for_point(event.position);

    // A control press on the definition link follows it instead of placing the cursor.
    const Range link = hover_definition.current_range;
    if (event.modifiers.control && hover_definition.shown() && offset >= link.start && offset < link.end) {
        open_definition_target(hover_definition.current_targets->front(), cx);
        return;
    }
    if (event.button == pui::MouseButton::Right) {
        // A right press inside the selection keeps it for the menu to act on. The end is
        // exclusive, and an empty selection holds no offset, so there the cursor moves.
        if (offset < selected_range.start || offset >= selected_range.end) move_to(offset, Direction::None, cx);
        open_context_menu(event.position, window, cx);
        return;
    }
    if (event.button != pui::MouseButton::Left) return;
    // A press that takes the focus leaves the text where it is: the cursor lands under the mouse,
    // even within the margin the field keeps beside it, and the field scrolls only once it moves.
    const bool focusing = !focus_handle.is_focused(window);
    // Saved before the placing, which may ask for a scroll, and put back below when this press
    // takes the focus.
    const auto pending = pending_scroll_offset;
    place_on_press(event, offset, cx);
    focused_by_press_ = focusing;
    if (!focusing) return;
    pending_scroll_offset = pending;
    last_selected_range = selected_range;
}

void InputState::place_on_press(const pui::MouseDownEvent& event, std::size_t offset, Cx& cx) {
    if (event.click_count == 2) {
        const std::size_t at = RopeExt::clip_offset(text, offset, Bias::Left);
        const auto c = text.char_at(at);
        // Past the last character there is nothing to pick, and the selection stays as it was.
        if (!c) return;
        const CharClass kind = class_of(*c);
        const bool grows = kind == CharClass::Word || kind == CharClass::WhiteSpace;
        std::size_t start = at;
        std::size_t end = RopeExt::clip_offset(text, std::min(at + 1, text.len()), Bias::Right);
        // Grows left, then right, by at most 128 characters each way while the class stays the
        // same. In foo bar, a double click at offset 5 starts as 5 to 6, grows left to 4, where
        // the space stops it, and right to 7.
        for (int n = 0; grows && n < kWordSearchLimit && start > 0; ++n) {
            const std::size_t before = RopeExt::clip_offset(text, start - 1, Bias::Left);
            if (class_of(*text.char_at(before)) != kind) break;
            start = before;
        }
        for (int n = 0; grows && n < kWordSearchLimit && end < text.len(); ++n) {
            if (class_of(*text.char_at(end)) != kind) break;
            end = RopeExt::clip_offset(text, std::min(end + 1, text.len()), Bias::Right);
        }
        selected_range = {start, end};
        selected_word_range = Range{start, end};
        cx.notify();
        return;
    }
    if (event.modifiers.shift) select_to(offset, cx);
    else move_to(offset, Direction::None, cx);
}

void InputState::open_context_menu(pui::Point<pui::Pixels> position, Window& window, Cx& cx) {
    // Emptied before the slot is claimed on the next line; the other way round, closing would
    // clear the new menu's claim.
    close_popup_menu();
    active_menu = ActiveMenu::Context;
    // The definition entry then has a link to follow.
    if (mode.is_code_editor()) request_definitions(offset_for_point(position), window, cx);
    const ContextMenuSnapshot snapshot{
        .position = position,
        .code_editor = mode.is_code_editor(),
        .definitions_available = lsp.definition_provider && !disabled,
        .code_actions_available = !lsp.code_action_providers.empty() && !disabled,
        .editable = !disabled,
        .has_selection = selected_range.start != selected_range.end,
        .can_paste = !disabled && cx.app().read_from_clipboard().has_value(),
        .masked = masked,
        .action_context = focus_handle,
    };
    mouse_context_menu->update(cx.app(),
                               [&](MouseContextMenu& m, pui::Context<MouseContextMenu>& mcx) { m.rebuild_menu(snapshot, mcx); });
}

void InputState::on_drag_move(const pui::MouseMoveEvent& event, Window& window, Cx& cx) {
    // Without a layout offset_for_point answers 0, which would drag the selection to the start of
    // the text.
    if (text.empty() || !last_layout || !focus_handle.is_focused(window) || !selecting) return;
    select_to(offset_for_point(event.position), cx);
}

}  // namespace quenril::input
