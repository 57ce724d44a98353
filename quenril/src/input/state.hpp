// InputState: the state of every text field (single line, multi line, auto-growing, code
// editor). It owns the text (a rope; byte offsets inside, UTF-16 only at the platform text-input
// edge), the selection, the mode and its options, the undo history, the focus handle, the blink
// cursor, the scroll position and what the last layout left for hit tests. `Input` draws it and
// binds its actions; `TextElement` lays it out and paints it.
//
// Every change of the text goes through one replace step (`replace_text_in_range`), which
// validates a single-line text, formats it through the mask, records undo, re-wraps, places the
// cursor and emits `InputEvent::Change`. Owners read `value()` after that event.
//
// Sections of the implementation: state.cpp (construction, value, the replace step and the
// platform text input), state_cursor.cpp (cursor moves and selection), state_editing.cpp
// (deletes, Enter, Escape, clipboard, undo), indent.cpp (indent and outdent), selection.cpp
// (mouse), state_scroll.cpp (focus loss, wheel, scroll offsets, layout write-back),
// companions.cpp (popup slot, pointer moves, providers' requests), lsp/ (each provider's steps).
//
// UI thread only; lives as an entity. Emits `InputEvent` and `NumberInputEvent`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/app.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/input_handler.hpp"
#include "platform/ui/scroll.hpp"
#include "platform/ui/subscription.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/input/blink_cursor.hpp"
#include "quenril/src/input/history.hpp"
#include "quenril/src/input/last_layout.hpp"
#include "quenril/src/input/lsp/lsp_state.hpp"
#include "quenril/src/input/mask_pattern.hpp"
#include "quenril/src/input/mode.hpp"
#include "quenril/src/input/popovers/menu_action.hpp"
#include "quenril/src/input/text_wrapper.hpp"

namespace quenril::input {

struct InputEvent {
    enum class Kind : std::uint8_t { PressEnter, Change, Focus, Blur };
    Kind kind = Kind::Change;
    bool secondary = false;  // of PressEnter
    static InputEvent press_enter(bool secondary) { return {Kind::PressEnter, secondary}; }
    static InputEvent change() { return {Kind::Change}; }
    static InputEvent focus() { return {Kind::Focus}; }
    static InputEvent blur() { return {Kind::Blur}; }
    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

enum class NumberInputEvent : std::uint8_t { Decrement = 0, Increment = 1 };

// Which way a move went, so that scrolling follows it only that way.
enum class Direction : std::uint8_t { None, Backward, Forward };

struct PreferredColumn {
    platform::ui::Pixels x;
    std::size_t column = 0;
};

// Companions the editor's providers and panels fill in; an input without them keeps these empty.
class HoverPopover;
class DiagnosticPopover;
class SearchPanel;
class MouseContextMenu;
class CompletionMenu;
class CodeActionMenu;

// The popup menu open over the input, if any.
enum class ActiveMenu : std::uint8_t { None, Completion, CodeAction, Context };

class InputState : public platform::ui::EventEmitter<InputEvent>, public platform::ui::EventEmitter<NumberInputEvent> {
public:
    using Cx = platform::ui::Context<InputState>;
    using Window = platform::ui::Window;

    InputState(Window& window, Cx& cx);

    // ---- builders (before the state becomes an entity) ----------------------------------------
    InputState&& default_value(std::string_view text) &&;
    InputState&& placeholder_text(std::string text) &&;
    InputState&& masked_input(bool on) &&;
    InputState&& multi_line(bool on) &&;
    InputState&& auto_grow(std::uint64_t min_rows, std::uint64_t max_rows) &&;
    InputState&& code_editor(std::string language) &&;

    // ---- the value ----------------------------------------------------------------------------
    std::string value() const { return text.to_string(); }
    // The whole text replaced without undo, also while disabled; emits Change.
    void set_value(std::string_view value, Window& window, Cx& cx);
    // The whole text replaced as an ordinary edit (recorded, refused while disabled).
    void replace_text(std::string_view value, Window& window, Cx& cx);
    void set_loading(bool on, Cx& cx);
    void mask(Cx& cx);
    void unmask(Cx& cx);
    void focus(Window& window, Cx& cx);
    const platform::ui::FocusHandle& focus_handle_ref() const { return focus_handle; }
    bool is_valid_input(std::string_view new_text, platform::ui::App& app) const;
    void clean(Window& window, Cx& cx);
    bool is_multi_line() const { return mode.is_multi_line(); }
    platform::ui::AnyElement render(Window& window, Cx& cx);

    // ---- the replace step and the platform text input (UTF-16 ranges) --------------------------
    void replace_text_in_range(std::optional<platform::ui::Utf16Range> range, std::string_view new_text, Window& window, Cx& cx);
    void replace_and_mark_text_in_range(std::optional<platform::ui::Utf16Range> range, std::string_view new_text,
                                        std::optional<platform::ui::Utf16Range> new_selected, Window& window, Cx& cx);
    void unmark_text(Window& window, Cx& cx);
    std::optional<platform::ui::Utf16Range> selected_text_range(Window& window, Cx& cx);
    std::optional<platform::ui::Utf16Range> marked_text_range(Window& window, Cx& cx);
    std::optional<std::string> text_for_range(platform::ui::Utf16Range range, std::optional<platform::ui::Utf16Range>& adjusted,
                                              Window& window, Cx& cx);
    std::optional<platform::ui::Bounds<platform::ui::Pixels>> bounds_for_range(
        platform::ui::Utf16Range range, platform::ui::Bounds<platform::ui::Pixels> element_bounds, Window& window, Cx& cx);
    std::optional<std::size_t> character_index_for_point(platform::ui::Point<platform::ui::Pixels> point, Window& window, Cx& cx);

    // ---- cursor and selection ---------------------------------------------------------------
    std::size_t cursor() const;
    std::size_t previous_boundary(std::size_t offset) const;
    std::size_t next_boundary(std::size_t offset) const;
    std::size_t previous_word_start() const;
    std::size_t next_word_end() const;
    std::size_t cursor_line_start() const;
    std::size_t cursor_line_end() const;
    void move_to(std::size_t offset, Direction direction, Cx& cx);
    void select_to(std::size_t offset, Cx& cx);
    void update_preferred_column();
    void move_vertically(std::int64_t rows, Window& window, Cx& cx);
    void scroll_to_offset(std::size_t offset, Direction direction, Cx& cx);
    void pause_blink_cursor(Cx& cx);

    void move_left(Window& window, Cx& cx);
    void move_right(Window& window, Cx& cx);
    void move_up(Window& window, Cx& cx);
    void move_down(Window& window, Cx& cx);
    void move_page_up(Window& window, Cx& cx);
    void move_page_down(Window& window, Cx& cx);
    void move_home(Window& window, Cx& cx);
    void move_end(Window& window, Cx& cx);
    void move_to_start(Window& window, Cx& cx);
    void move_to_end(Window& window, Cx& cx);
    void move_to_previous_word(Window& window, Cx& cx);
    void move_to_next_word(Window& window, Cx& cx);
    void select_left(Window& window, Cx& cx);
    void select_right(Window& window, Cx& cx);
    void select_up(Window& window, Cx& cx);
    void select_down(Window& window, Cx& cx);
    void select_all(Window& window, Cx& cx);
    void select_to_start(Window& window, Cx& cx);
    void select_to_end(Window& window, Cx& cx);
    void select_to_start_of_line(Window& window, Cx& cx);
    void select_to_end_of_line(Window& window, Cx& cx);
    void select_to_previous_word_start(Window& window, Cx& cx);
    void select_to_next_word_end(Window& window, Cx& cx);
    void show_character_palette(Window& window, Cx& cx);

    // ---- editing ------------------------------------------------------------------------------
    void backspace(Window& window, Cx& cx);
    void delete_forward(Window& window, Cx& cx);
    void delete_to_previous_word_start(Window& window, Cx& cx);
    void delete_to_next_word_end(Window& window, Cx& cx);
    void delete_to_beginning_of_line(Window& window, Cx& cx);
    void delete_to_end_of_line(Window& window, Cx& cx);
    void enter(bool secondary, Window& window, Cx& cx);
    void escape(Window& window, Cx& cx);
    void indent_inline(Window& window, Cx& cx);
    void indent(bool block, Window& window, Cx& cx);
    void outdent(bool block, Window& window, Cx& cx);
    void copy(Window& window, Cx& cx);
    void cut(Window& window, Cx& cx);
    void paste(Window& window, Cx& cx);
    void undo(Window& window, Cx& cx);
    void redo(Window& window, Cx& cx);
    void search(Window& window, Cx& cx);
    void step_number(NumberInputEvent step, Cx& cx);

    // ---- mouse, focus, wheel, layout write-back ---------------------------------------------
    std::size_t offset_for_point(platform::ui::Point<platform::ui::Pixels> point) const;
    void on_mouse_down(const platform::ui::MouseDownEvent& event, Window& window, Cx& cx);
    // Shows the right-click menu at `position`, its rows as the input stands now.
    void open_context_menu(platform::ui::Point<platform::ui::Pixels> position, Window& window, Cx& cx);
    void on_mouse_up(const platform::ui::MouseUpEvent& event, Window& window, Cx& cx);
    void on_drag_move(const platform::ui::MouseMoveEvent& event, Window& window, Cx& cx);
    void on_key_down(const platform::ui::KeyDownEvent& event, Window& window, Cx& cx);
    void on_focus(Window& window, Cx& cx);
    void on_blur(Window& window, Cx& cx);
    void on_scroll_wheel(const platform::ui::ScrollWheelEvent& event, Window& window, Cx& cx);
    void update_scroll_offset(std::optional<platform::ui::Point<platform::ui::Pixels>> offset, Cx& cx);
    void update_soft_wrap(const platform::ui::Font& font, platform::ui::Pixels font_size);
    void set_input_bounds(platform::ui::Bounds<platform::ui::Pixels> bounds, Cx& cx);
    void store_last_layout(LastLayout layout, platform::ui::Bounds<platform::ui::Pixels> content_bounds,
                           platform::ui::Bounds<platform::ui::Pixels> layout_bounds, Range selection,
                           platform::ui::Size<platform::ui::Pixels> scroll_size,
                           platform::ui::Point<platform::ui::Pixels> scroll_offset, Cx& cx);
    bool show_cursor(const Window& window, const platform::ui::App& app) const;
    // Brings the code editor's syntax tree up to date on the background executor, one parse at
    // a time; edits made meanwhile are replayed on its result and parsed again after it.
    void reparse_highlighter(Cx& cx);
    bool is_focused(const Window& window) const { return focus_handle.is_focused(window); }
    bool menu_open() const { return active_menu != ActiveMenu::None; }

    // ---- the editor companions: popup menus, providers, popovers, definition link ------------
    // Whether the menu in the popup slot is showing.
    bool popup_open(const platform::ui::App& app) const;
    // Empties the popup slot and cancels the pending completion or code-action request.
    void close_popup_menu();
    // Offers a key to the completion or code-action menu in the slot; true when it took it.
    bool forward_action_to_menu(const MenuAction& action, Window& window, Cx& cx);
    void show_code_actions(Window& window, Cx& cx);
    void perform_code_action(const CodeActionItem& item, Window& window, Cx& cx);
    void on_mouse_move(const platform::ui::MouseMoveEvent& event, Window& window, Cx& cx);
    void request_definitions(std::size_t offset, Window& window, Cx& cx);
    void go_to_definition(Window& window, Cx& cx);
    void open_definition_target(const lsp::LocationLink& link, Cx& cx);
    void refresh_document_colors(Window& window, Cx& cx);
    // Asks the hover provider about `offset`; the first answer (none `held`) shows 150 ms late.
    void request_hover(std::size_t offset, bool held, Window& window, Cx& cx);
    // The completion menu in the slot, made (displacing another popup) when there is none.
    platform::ui::Entity<CompletionMenu> ensure_completion_menu(Window& window, Cx& cx);

    // ---- fields --------------------------------------------------------------------------------
    // Text and selection.
    Rope text;
    TextWrapper text_wrapper;
    Range selected_range;
    bool selection_reversed = false;
    std::optional<Range> ime_marked_range;
    std::optional<Range> selected_word_range;
    std::optional<PreferredColumn> preferred_column;
    bool selecting = false;

    // Mode and options.
    InputMode mode;
    std::string placeholder;
    bool masked = false;
    MaskPattern mask_pattern;
    std::optional<std::regex> pattern;  // ECMAScript, searched anywhere in the text
    std::function<bool(std::string_view, platform::ui::App&)> validate;
    bool disabled = false;
    bool loading = false;
    bool searchable = false;
    bool clean_on_escape = false;
    bool soft_wrap = true;
    ComponentSize size = ComponentSize::medium();

    // Focus, cursor, scrolling, history.
    platform::ui::FocusHandle focus_handle;
    platform::ui::Entity<BlinkCursor> blink_cursor;
    History history;
    platform::ui::ScrollHandle scroll_handle;
    std::optional<platform::ui::Point<platform::ui::Pixels>> pending_scroll_offset;
    std::vector<platform::ui::Subscription> subscriptions;

    // What the last layout left.
    std::optional<LastLayout> last_layout;
    std::optional<platform::ui::Bounds<platform::ui::Pixels>> last_bounds;
    platform::ui::Bounds<platform::ui::Pixels> input_bounds;
    std::optional<std::size_t> last_cursor;
    std::optional<Range> last_selected_range;
    platform::ui::Size<platform::ui::Pixels> scroll_size;

    // Editor popups and providers. The popup slot holds one menu at a time (`active_menu` says
    // which); a new request in a task slot drops, and so cancels, the pending one.
    ActiveMenu active_menu = ActiveMenu::None;
    std::optional<platform::ui::Entity<MouseContextMenu>> mouse_context_menu;
    std::optional<platform::ui::Entity<CompletionMenu>> completion_menu;
    std::optional<platform::ui::Entity<CodeActionMenu>> code_action_menu;
    platform::ui::Task<void> menu_task;
    std::optional<lsp::InlineCompletionItem> inline_completion;
    platform::ui::Task<void> inline_completion_task;
    std::optional<platform::ui::Entity<HoverPopover>> hover_popover;
    std::optional<platform::ui::Entity<DiagnosticPopover>> diagnostic_popover;
    std::optional<platform::ui::Entity<SearchPanel>> search_panel;
    lsp::LspState lsp;
    HoverDefinition hover_definition;

    // Flags of the replace step.
    bool suppress_completion = false;
    bool applying_text_edit = false;
    bool highlight_pending = false;

    // A replacement with `suppress_completion` set for its duration.
    void replace_silently(std::optional<platform::ui::Utf16Range> range, std::string_view new_text, Window& window, Cx& cx);
    platform::ui::Utf16Range utf16_range(std::size_t start, std::size_t end) const;

private:
    // Listens to `window`'s activation, focus and blur for this field, and makes its right-click
    // menu there; what was bound to another window goes.
    void bind_window(Window& window, Cx& cx);
    // What losing the focus does, in `window` (none when it is gone): the popovers and the
    // cursor go, the line shows from its start, and the blur is told.
    void let_go(Window* window, Cx& cx);
    Range byte_range_for(std::optional<platform::ui::Utf16Range> range) const;
    void record_change(const Rope& snapshot, Range range, std::string_view new_text, Window& window);
    void clear_inline_completion(Cx& cx);
    void replace_whole_text(std::string_view value, Window& window, Cx& cx);
    void move_to_or_select(std::size_t offset, bool select, Cx& cx);
    // A left press: the cursor, a shift-extended selection or a double-clicked word.
    void place_on_press(const platform::ui::MouseDownEvent& event, std::size_t offset, Cx& cx);
    void replay(std::vector<Change> changes, bool redo, Window& window, Cx& cx);
    // The visible line holding byte `offset` and its layout's byte offset; none when not laid out.
    struct VisibleLine {
        const LineLayout* layout;
        std::size_t start;  // byte offset of the line
        platform::ui::Pixels top;  // from the top of the content
    };
    std::optional<VisibleLine> visible_line_of(std::size_t line) const;

    // Lines left to wrap (a long text opened, re-wrapped or pasted), a slice at a time (about a frame's work) on the UI
    // thread with frames and input between; returns whether more are left.
    static constexpr std::size_t kWrapSliceBytes = 256 * 1024;
    void wrap_in_slices(Cx& cx);
    bool wrap_slice(Cx& cx);

    std::optional<platform::ui::Task<void>> reparse_task_;
    std::optional<platform::ui::Task<void>> wrap_task_;
    bool wrapping_ = false;
    bool has_focus_ = false;  // between the focus and blur listeners: the cursor blinks
    bool focused_by_press_ = false;  // a press took the focus: the focus listener leaves the selection seen
    // The window the field was last drawn in, whose focus and blur it listens to.
    std::optional<platform::ui::WindowId> bound_window_;
    std::vector<platform::ui::Subscription> window_subscriptions_;
};

}  // namespace quenril::input
