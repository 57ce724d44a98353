/*
 * Builds the field's state, ties it to a window, applies replacements to its text and answers the
 * platform's text-input questions. set_value and replace_text both go through replace_whole_text
 * into replace_text_in_range, while text still being composed goes through
 * replace_and_mark_text_in_range. Both steps edit the rope first, may put it back if a single-line
 * text is refused, and only then bring the wrapper, highlighter, selection and history into line.
 * Offsets are bytes inside and UTF-16 units at the platform edge, with utf16_range and
 * byte_range_for converting between them. Positions on screen are answered from the last layout,
 * so they have no answer before one exists.
 */
#include "quenril/src/input/state.hpp"
#include "quenril/src/input/popovers/code_action_menu.hpp"
#include "quenril/src/input/popovers/completion_menu.hpp"
#include "quenril/src/input/popovers/context_menu.hpp"
#include "quenril/src/input/popovers/diagnostic_popover.hpp"
#include "quenril/src/input/popovers/hover_popover.hpp"
#include "quenril/src/input/search_panel.hpp"

#include <algorithm>

#include "platform/ui/div.hpp"
#include "platform/ui/text.hpp"
#include "quenril/src/input/element.hpp"

namespace quenril::input {

namespace pui = platform::ui;

// ---- construction and builders ------------------------------------------------------------

InputState::InputState(Window& window, Cx& cx)
    : text_wrapper(window.text_system(), pui::font_for(window.text_style()), window.rem_size()),
      blink_cursor(cx.new_entity<BlinkCursor>([](pui::Context<BlinkCursor>&) { return BlinkCursor{}; })),
      history(window.now()) {
    focus_handle.tab_stop(true);
    history.group_interval = std::chrono::seconds(1);
    history.max_undos = 1000;
    // A change in the blink entity redraws the field, which is how the cursor is seen to blink.
    subscriptions.push_back(cx.observe(blink_cursor, [](InputState&, const pui::Entity<BlinkCursor>&, Cx& cx) { cx.notify(); }));
    bind_window(window, cx);
}

// Runs from the constructor and again from render when the window differs. The old window is let
// go first, while bound_window_ still names it; after that its listeners are replaced by new ones.
void InputState::bind_window(Window& window, Cx& cx) {
    // Focused in the window it leaves: it lets go there, as a press elsewhere would, so that no
    // window keeps a focus the field no longer hears (the old window's blur would not reach it).
    if (bound_window_ && has_focus_) {
        Window* left = cx.app().window(*bound_window_);
        // Blurs only while this field holds the focus there, so that another element's focus is
        // left alone.
        if (left && focus_handle.is_focused(*left)) left->blur();
        let_go(left, cx);
    }
    bound_window_ = window.id();
    window_subscriptions_.clear();
    // The window's listeners hold the field weakly: a strong handle stored among the field's own
    // subscriptions would keep it alive through itself.
    auto weak = cx.weak_entity();
    mouse_context_menu = MouseContextMenu::create(weak, window, cx.app());
    window_subscriptions_.push_back(window.observe_activation([weak](Window& window, pui::App& app) {
        (void)weak.update(app, [&](InputState& s, Cx& cx) {
            if (window.is_window_active() && s.focus_handle.is_focused(window))
                s.blink_cursor.update(cx, [](BlinkCursor& b, pui::Context<BlinkCursor>& cx) { b.start(cx); });
        });
    }));
    window_subscriptions_.push_back(window.on_focus(focus_handle, [weak](Window& window, pui::App& app) {
        (void)weak.update(app, [&](InputState& s, Cx& cx) { s.on_focus(window, cx); });
    }));
    window_subscriptions_.push_back(window.on_blur(focus_handle, [weak](Window& window, pui::App& app) {
        (void)weak.update(app, [&](InputState& s, Cx& cx) { s.on_blur(window, cx); });
    }));
}

// Writes the rope directly, with no validation, undo record or event, since the state is still
// being built. Highlighting waits for the first render, which has the window and context it needs.
InputState&& InputState::default_value(std::string_view value) && {
    text = Rope(value);
    mode.update_code_mode_text(text);
    text_wrapper.update(text, Range{0, 0}, value);
    highlight_pending = true;
    return std::move(*this);
}

InputState&& InputState::placeholder_text(std::string value) && {
    placeholder = std::move(value);
    return std::move(*this);
}

InputState&& InputState::masked_input(bool on) && {
    masked = on;
    return std::move(*this);
}

// Acts on the mode as it stands, so it belongs after code_editor, which replaces the whole variant
// and with it an earlier choice. An auto-growing mode is left untouched.
InputState&& InputState::multi_line(bool on) && {
    if (auto* plain = std::get_if<PlainText>(&mode.variant)) plain->multi_line = on;
    if (auto* editor = mode.code_editor()) editor->multi_line = on;
    return std::move(*this);
}

InputState&& InputState::auto_grow(std::uint64_t min_rows, std::uint64_t max_rows) && {
    mode.variant = AutoGrow{min_rows, min_rows, max_rows};
    return std::move(*this);
}

InputState&& InputState::code_editor(std::string language) && {
    CodeEditor editor;
    editor.language = std::move(language);
    // The diagnostics start from the text present now; a default_value that comes later passes its
    // text on through update_code_mode_text.
    editor.diagnostics->reset(text);
    mode.variant = std::move(editor);
    searchable = true;
    return std::move(*this);
}

// ---- the value ----------------------------------------------------------------------------

void InputState::replace_whole_text(std::string_view value, Window& window, Cx& cx) {
    suppress_completion = true;
    // The range is given in full because an empty optional would mean the marked text or the
    // selection, not the whole text.
    replace_text_in_range(utf16_range(0, text.len()), value, window, cx);
    suppress_completion = false;
    // The old tree describes text that is gone. Dropping it after the replacement also makes a
    // parse started inside that step discard its result.
    mode.drop_highlighter();
    cx.notify();
}

// Borrows the ordinary replace step with two switches turned: history ignores the change, and
// disabled is lifted because the step returns at once while it is set. Validation still applies,
// so a refused single-line value leaves the old text in place.
void InputState::set_value(std::string_view value, Window& window, Cx& cx) {
    history.ignore = true;
    const bool was_disabled = std::exchange(disabled, false);
    replace_whole_text(value, window, cx);
    disabled = was_disabled;
    history.ignore = false;
    // A multi-line text is shown from its beginning; a single line gets the cursor at its end, so
    // abc puts it at 3.
    const std::size_t at = is_multi_line() ? 0 : text.len();
    selected_range = {at, at};
    if (mode.is_code_editor()) {
        lsp.reset_tasks();
        // replace_whole_text dropped the highlighter, so the next render has to highlight the new
        // text from scratch.
        highlight_pending = true;
    }
    update_scroll_offset(pui::Point<pui::Pixels>{}, cx);
}

void InputState::replace_text(std::string_view value, Window& window, Cx& cx) { replace_whole_text(value, window, cx); }

void InputState::set_loading(bool on, Cx& cx) {
    loading = on;
    cx.notify();
}

void InputState::mask(Cx& cx) {
    masked = true;
    cx.notify();
}

void InputState::unmask(Cx& cx) {
    masked = false;
    cx.notify();
}

void InputState::focus(Window& window, Cx& cx) {
    focus_handle.focus(window);
    // Set here without waiting for the focus listener, because bind_window reads it to decide
    // whether the old window must be let go.
    has_focus_ = true;
    blink_cursor.update(cx, [](BlinkCursor& b, pui::Context<BlinkCursor>& cx) { b.start(cx); });
}

bool InputState::is_valid_input(std::string_view new_text, pui::App& app) const {
    // Empty text passes before any check, so a field can be cleared whatever its pattern demands.
    if (new_text.empty()) return true;
    if (validate && !validate(new_text, app)) return false;
    if (!mask_pattern.is_valid_input(new_text)) return false;
    // A search, not a full match: the pattern [0-9] accepts a1, and a rule for the whole text
    // needs its own ^ and $.
    if (pattern) return std::regex_search(new_text.begin(), new_text.end(), *pattern);
    return true;
}

void InputState::clean(Window& window, Cx& cx) {
    replace_text("", window, cx);
    selected_range = {0, 0};
    scroll_to_offset(0, Direction::None, cx);
    focus(window, cx);
}

pui::AnyElement InputState::render(Window& window, Cx& cx) {
    // Drawn in another window than the last (its pane moved with a dashboard): focus, blur and
    // the right-click menu follow it there, or a press would focus a field that never hears it.
    if (bound_window_ != window.id()) bind_window(window, cx);
    // The flag is cleared below, so this whole-text pass runs once per request and not on every
    // frame.
    if (highlight_pending) {
        mode.highlight_whole(text);
        refresh_document_colors(window, cx);
        // The parse starts after the frame, not from inside it.
        cx.defer([](InputState& s, Cx& cx) { s.reparse_highlighter(cx); });
        highlight_pending = false;
    }
    auto entity = cx.entity();
    auto root = pui::div().id("input-state").flex_grow();
    if (is_multi_line()) root.size_full();
    root.child(TextElement(*entity, placeholder));
    if (diagnostic_popover) root.child(pui::AnyView(*diagnostic_popover));
    // The menu entity may still exist while another menu holds the slot, so active_menu decides
    // whether it is drawn.
    if (active_menu == ActiveMenu::Completion && completion_menu) root.child(pui::AnyView(*completion_menu));
    if (active_menu == ActiveMenu::CodeAction && code_action_menu) root.child(pui::AnyView(*code_action_menu));
    if (hover_popover) root.child(pui::AnyView(*hover_popover));
    return pui::into_any_element(std::move(root));
}

// ---- the replace step ---------------------------------------------------------------------

// A keystroke in a long code file re-parses in the background: the frame after it highlights
// from the edited old tree, and the parsed one replaces it when ready.
void InputState::reparse_highlighter(Cx& cx) {
    CodeEditor* editor = mode.code_editor();
    if (!editor || !*editor->highlighter) return;
    auto job = (*editor->highlighter)->start_reparse();
    // No job ends the chain of parses that the finished task otherwise continues.
    if (!job) return;
    // Shared because the background closure runs the job and the continuation then hands it to the
    // highlighter; the await between them keeps the two uses apart.
    auto shared_job = std::make_shared<SyntaxHighlighter::ReparseJob>(std::move(*job));
    reparse_task_ = cx.spawn(
        [shared_job, highlighter = editor->highlighter](pui::WeakEntity<InputState> self, pui::AsyncApp cx) -> pui::Task<void> {
            auto parse = cx.background_executor().spawn([shared_job] { SyntaxHighlighter::run(*shared_job); });
            co_await parse;
        // A highlighter dropped meanwhile (the whole text replaced) takes nothing back.
            (void)self.update(cx, [&](InputState& s, Cx& cx) {
                if (!*highlighter) return;
                (*highlighter)->finish_reparse(std::move(*shared_job));
                cx.notify();
            // Edits made meanwhile are parsed by the next job, started once this task has ended.
                cx.defer([](InputState& s, Cx& cx) { s.reparse_highlighter(cx); });
                (void)s;
            });
        });
}

// In éa the bytes 0 to 3 become the units 0 to 2, since é takes two bytes but one UTF-16 unit.
pui::Utf16Range InputState::utf16_range(std::size_t start, std::size_t end) const {
    const Range r = RopeExt::utf16_range_for_bytes(text, start, end);
    return {r.start, r.end};
}

// Ranges from the platform come ordered and clamped to the text: a reversed or overlong range
// must not reach the rope's slicing.
Range InputState::byte_range_for(std::optional<pui::Utf16Range> range) const {
    // An explicit range wins, then the text being composed, then the selection. A reversed range
    // such as 5 to 2 is read as 2 to 5.
    if (range) {
        const Range r =
            RopeExt::byte_range_for_utf16(text, std::min(range->start, range->end), std::max(range->start, range->end));
        return {std::min(r.start, text.len()), std::min(r.end, text.len())};
    }
    if (ime_marked_range) {
        const Range u = RopeExt::utf16_range_for_bytes(text, ime_marked_range->start, ime_marked_range->end);
        return RopeExt::byte_range_for_utf16(text, u.start, u.end);
    }
    return selected_range;
}

// The old text is read from the snapshot because the rope has already changed. Replacing bytes 2
// to 4 with xyz records 2 to 5 as the new range, which is what undo has to take out.
void InputState::record_change(const Rope& snapshot, Range range, std::string_view new_text, Window& window) {
    if (history.ignore) return;
    const std::string old_text = snapshot.substr(range.start, range.end);
    history.push(Change(range, old_text, Range{range.start, range.start + new_text.size()}, new_text), window.now());
}

void InputState::replace_silently(std::optional<pui::Utf16Range> range, std::string_view new_text, Window& window, Cx& cx) {
    suppress_completion = true;
    replace_text_in_range(range, new_text, window, cx);
    suppress_completion = false;
}

void InputState::replace_text_in_range(std::optional<pui::Utf16Range> range, std::string_view new_text, Window& window, Cx& cx) {
    if (disabled) return;
    pause_blink_cursor(cx);
    const Range r = byte_range_for(range);
    // Kept for three uses: restoring a refused edit, giving the undo record its old text, and
    // telling the highlighter what the edit was made on.
    const Rope snapshot = text;
    RopeExt::replace_range(text, r.start, r.end, new_text);
    std::size_t new_cursor = std::min(r.start + new_text.size(), text.len());
    // The check sees the whole text as it would become, not just the typed part. It runs before
    // anything else is derived from the text, so a refusal only has to put the rope back.
    if (!is_multi_line()) {
        const std::string whole = text.to_string();
        if (!is_valid_input(whole, cx)) {
            text = snapshot;
            return;
        }
        if (mask_pattern.formats()) {
            const std::string formatted = mask_pattern.apply(whole);
            text = Rope(formatted);
            // The mask may add or drop characters, so the cursor is worked out again from the
            // lengths before and after formatting.
            new_cursor = MaskPattern::cursor_after_format(r.start, new_text.size(), whole.size(), formatted.size());
        }
    }
    record_change(snapshot, r, new_text, window);
    // Released after the record, so the edit that commits a composition is still recorded under
    // the hold its steps set.
    history.hold_group = false;
    mode.update_code_mode_text(text);
    text_wrapper.update(text, r, new_text);
    mode.update_highlighter(r, snapshot, text, new_text);
    reparse_highlighter(cx);
    refresh_document_colors(window, cx);
    selected_range = {new_cursor, new_cursor};
    // The composition ends here, and not sooner: byte_range_for needed the marked range above to
    // know which text to replace.
    ime_marked_range.reset();
    update_preferred_column();
    if (search_panel) search_panel->update(cx, [&](SearchPanel& p, SearchPanel::Cx& pcx) { p.refresh_search_text(text, pcx); });
    // Counted after the wrapper has taken the edit, or the rows would be those of the old text.
    if (is_multi_line()) mode.set_rows(text_wrapper.row_count());
    lsp::request_completions(*this, r, new_text, window, cx);
    // Told once text, cursor and rows agree, so a listener that reads value() sees the finished
    // edit.
    cx.emit(InputEvent::change());
    cx.notify();
}

// One step of a composition. Unlike the ordinary replace it applies no mask format, asks for no
// completions and emits no Change; those come when the text is committed through
// replace_text_in_range.
void InputState::replace_and_mark_text_in_range(std::optional<pui::Utf16Range> range, std::string_view new_text,
                                                std::optional<pui::Utf16Range> new_selected, Window& window, Cx& cx) {
    if (disabled) return;
    lsp.reset_tasks();
    const Range r = byte_range_for(range);
    const Rope snapshot = text;
    RopeExt::replace_range(text, r.start, r.end, new_text);
    if (!is_multi_line() && !is_valid_input(text.to_string(), cx)) {
        text = snapshot;
        return;
    }
    mode.update_code_mode_text(text);
    text_wrapper.update(text, r, new_text);
    mode.update_highlighter(r, snapshot, text, new_text);
    reparse_highlighter(cx);
    refresh_document_colors(window, cx);
    if (!new_text.empty()) {
        // Marks what was just inserted so that the next step, arriving without a range, replaces
        // it. Typing k at 0 marks 0 to 1; turning it into か replaces that byte and marks 0 to 3.
        ime_marked_range = Range{r.start, r.start + new_text.size()};
        if (new_selected) {
            // The platform counts this selection in UTF-16 units from the start of new_text, not
            // of the field. For かな inserted at byte 4, unit 1 is byte 3, so the cursor lands at 7.
            const std::size_t a = pui::byte_offset_for_utf16(new_text, std::min(new_selected->start, new_selected->end));
            const std::size_t b = pui::byte_offset_for_utf16(new_text, std::max(new_selected->start, new_selected->end));
            selected_range = {r.start + a, r.start + b};
        } else {
            selected_range = {r.start + new_text.size(), r.start + new_text.size()};
        }
    } else {
        // An empty composition was cancelled: its text is already removed, and the mark goes with
        // it.
        selected_range = {r.start, r.start};
        ime_marked_range.reset();
    }
    if (is_multi_line()) mode.set_rows(text_wrapper.row_count());
    // Set before the record, so that the steps of one composition are recorded under the same
    // hold.
    history.hold_group = true;
    record_change(snapshot, r, new_text, window);
    cx.notify();
}

// The composed text stays as ordinary text; only the mark is removed.
void InputState::unmark_text(Window&, Cx&) { ime_marked_range.reset(); }

std::optional<pui::Utf16Range> InputState::selected_text_range(Window&, Cx&) {
    return utf16_range(selected_range.start, selected_range.end);
}

std::optional<pui::Utf16Range> InputState::marked_text_range(Window&, Cx&) {
    if (!ime_marked_range) return std::nullopt;
    return utf16_range(ime_marked_range->start, ime_marked_range->end);
}

std::optional<std::string> InputState::text_for_range(pui::Utf16Range range, std::optional<pui::Utf16Range>& adjusted, Window&,
                                                      Cx&) {
    const Range bytes = byte_range_for(range);
    // Reports the range really read after clamping: asked for units 1 to 9 of a three-letter text,
    // it answers 1 to 3.
    adjusted = utf16_range(bytes.start, bytes.end);
    return text.substr(bytes.start, bytes.end);
}

std::optional<InputState::VisibleLine> InputState::visible_line_of(std::size_t line) const {
    if (!last_layout) return std::nullopt;
    const auto& lines = *last_layout->lines;
    const Range visible = last_layout->visible_range;
    if (line < visible.start || line >= visible.start + lines.size()) return std::nullopt;
    std::size_t start = last_layout->visible_range_offset.start;
    pui::Pixels top = last_layout->visible_top;
    for (std::size_t i = visible.start; i < line; ++i) {
        const auto& l = lines[i - visible.start];
        start += l.len + 1;
        top += last_layout->line_height * static_cast<float>(l.rows.size());
    }
    return VisibleLine{&lines[line - visible.start], start, top};
}

std::optional<pui::Bounds<pui::Pixels>> InputState::bounds_for_range(pui::Utf16Range range,
                                                                     pui::Bounds<pui::Pixels> element_bounds, Window&, Cx&) {
    if (!last_layout) return std::nullopt;
    const Range bytes = byte_range_for(range);
    auto position = [&](std::size_t offset) -> pui::Point<pui::Pixels> {
        const std::size_t line = is_multi_line() ? RopeExt::offset_to_point(text, offset).row : 0;
        auto visible = visible_line_of(line);
        if (!visible) return {};
        // Taking the smaller of the two keeps the unsigned subtraction from wrapping when the
        // offset lies before the line's start.
        auto hit = row_for_index(visible->layout->rows, offset - std::min(offset, visible->start));
        if (!hit) return {};
        return {hit->x, visible->top + last_layout->line_height * static_cast<float>(hit->row)};
    };
    const auto start = position(bytes.start);
    const auto end = position(bytes.end);
    return pui::Bounds<pui::Pixels>{
        {element_bounds.origin.x + start.x + last_layout->line_number_width, element_bounds.origin.y + start.y},
        {end.x - start.x, last_layout->line_height}};
}

// Stricter than offset_for_point: a point outside the bounds or off the text of a row gets no
// answer instead of the nearest offset, and the result is in UTF-16 units.
std::optional<std::size_t> InputState::character_index_for_point(pui::Point<pui::Pixels> point, Window&, Cx&) {
    if (!last_layout || !last_bounds) return std::nullopt;
    const auto& b = *last_bounds;
    if (point.x < b.origin.x || point.y < b.origin.y || point.x > b.origin.x + b.size.width ||
        point.y > b.origin.y + b.size.height)
        return std::nullopt;
    const pui::Pixels x = point.x - b.origin.x - last_layout->line_number_width;
    const pui::Pixels y = point.y - b.origin.y;
    const pui::Pixels lh = last_layout->line_height;
    std::size_t start = last_layout->visible_range_offset.start;
    pui::Pixels top = last_layout->visible_top;
    for (const auto& line : *last_layout->lines) {
        // Counts the bytes of the wrapped rows above within one line. A hit at 2 in the second row
        // of a line that starts at 10, after a first row of 8 bytes, gives 10 + 8 + 2 = 20.
        std::size_t row_offset = 0;
        for (const auto& row : line.rows) {
            if (y >= top && y < top + lh) {
                auto index = row.index_for_x(x);
                if (!index) return std::nullopt;
                // Clamped because the rows come from the last layout and the text may have become
                // shorter since.
                return text.offset_to_utf16(std::min(start + row_offset + *index, text.len()));
            }
            top += lh;
            row_offset += row.len();
        }
        // The extra byte is the newline, which belongs to no row.
        start += line.len + 1;
    }
    return std::nullopt;
}

}  // namespace quenril::input
