// Focus and blur, the mouse wheel, the clamped scroll offset, and what the text element writes
// back after each layout (the soft-wrap font and width, the last layout, the scroll offset).
#include <algorithm>
#include <utility>

#include "platform/ui/window.hpp"
#include "quenril/src/input/state.hpp"
#include "quenril/src/root.hpp"

namespace quenril::input {

namespace pui = platform::ui;

void InputState::on_focus(Window&, Cx& cx) {
    has_focus_ = true;
    // The next layout brings the cursor into view, as it does after a move: an unfocused field
    // was not scrolled to it. This runs after the frame that drew the focus, so it asks for
    // another. A press placed the cursor where it can be seen already.
    if (!std::exchange(focused_by_press_, false)) {
        last_selected_range.reset();
        cx.notify();
    }
    blink_cursor.update(cx, [](BlinkCursor& b, pui::Context<BlinkCursor>& cx) { b.start(cx); });
    cx.emit(InputEvent::focus());
}

void InputState::on_blur(Window& window, Cx& cx) {
    // The focus went into the input's own open menu (a click on one of its rows).
    if (popup_open(cx)) return;
    let_go(&window, cx);
}

void InputState::let_go(Window* window, Cx& cx) {
    hover_popover.reset();
    diagnostic_popover.reset();
    close_popup_menu();
    clear_inline_completion(cx);
    has_focus_ = false;
    focused_by_press_ = false;
    // A line that is no longer edited shows from its start again.
    if (!is_multi_line()) scroll_handle.set_offset({pui::px(0), pui::px(0)});
    blink_cursor.update(cx, [](BlinkCursor& b, pui::Context<BlinkCursor>& cx) { b.stop(cx); });
    if (auto root = window ? window->root<Root>() : std::optional<pui::Entity<Root>>())
        root->update(cx, [](Root& r, pui::Context<Root>& rcx) { r.clear_focused_input(rcx); });
    cx.emit(InputEvent::blur());
    cx.notify();
}

void InputState::on_key_down(const pui::KeyDownEvent&, Window&, Cx& cx) { pause_blink_cursor(cx); }

void InputState::on_mouse_up(const pui::MouseUpEvent&, Window&, Cx&) {
    if (selected_range.empty()) selection_reversed = false;
    selecting = false;
    selected_word_range.reset();
}

namespace {

// Offsets are 0 or negative: the content moves up or left, never past its end.
pui::Pixels clamp_axis(pui::Pixels offset, pui::Pixels viewport, pui::Pixels content) {
    const pui::Pixels lower = std::min(viewport - content, pui::px(0));
    return std::clamp(offset, lower, pui::px(0));
}

}  // namespace

void InputState::update_scroll_offset(std::optional<pui::Point<pui::Pixels>> offset, Cx& cx) {
    const pui::Point<pui::Pixels> target = offset.value_or(scroll_handle.offset());
    const pui::Pixels x = clamp_axis(target.x, input_bounds.size.width, scroll_size.width);
    const pui::Pixels y = is_multi_line() ? clamp_axis(target.y, input_bounds.size.height, scroll_size.height) : pui::px(0);
    scroll_handle.set_offset({x, y});
    cx.notify();
}

void InputState::on_scroll_wheel(const pui::ScrollWheelEvent& event, Window& window, Cx& cx) {
    const pui::Pixels lh = last_layout ? last_layout->line_height : window.line_height();
    const pui::Point<pui::Pixels> before = scroll_handle.offset();
    const pui::Point<pui::Pixels> delta = event.delta.pixel_delta(lh);
    update_scroll_offset(pui::Point<pui::Pixels>{before.x + delta.x, before.y + delta.y}, cx);
    // At its limit the input lets the wheel reach the scroll area around it.
    if (scroll_handle.offset() != before) cx.stop_propagation();
    else cx.propagate();
    diagnostic_popover.reset();
}

void InputState::update_soft_wrap(const pui::Font& font, pui::Pixels font_size) {
    text_wrapper.set_font(font, font_size);
    if (!text_wrapper.wrapped_once) {
        text_wrapper.wrapped_once = true;
        text_wrapper.rewrap(text);
    }
}

void InputState::set_input_bounds(pui::Bounds<pui::Pixels> bounds, Cx& cx) {
    const pui::Pixels previous_width = input_bounds.size.width;
    input_bounds = bounds;
    if (!last_layout || bounds.size.width == previous_width) return;
    text_wrapper.set_wrap_width(soft_wrap ? last_layout->wrap_width : std::nullopt);
    if (is_multi_line()) mode.set_rows(text_wrapper.row_count());
    cx.notify();
}

// Runs at the end of every paint: it notifies only when something the next frame draws changed,
// or an idle input would redraw for ever.
void InputState::store_last_layout(LastLayout layout, pui::Bounds<pui::Pixels> content_bounds,
                                   pui::Bounds<pui::Pixels> layout_bounds, Range selection, pui::Size<pui::Pixels> size,
                                   pui::Point<pui::Pixels> scroll_offset, Cx& cx) {
    last_layout = std::move(layout);
    last_bounds = content_bounds;
    last_cursor = cursor();
    set_input_bounds(layout_bounds, cx);
    last_selected_range = selection;
    scroll_size = size;
    const pui::Point<pui::Pixels> clamped{
        clamp_axis(scroll_offset.x, input_bounds.size.width, scroll_size.width),
        is_multi_line() ? clamp_axis(scroll_offset.y, input_bounds.size.height, scroll_size.height) : pui::px(0)};
    const bool moved = clamped != scroll_handle.offset();
    scroll_handle.set_offset(clamped);
    pending_scroll_offset.reset();
    if (moved) cx.notify();
    if (text_wrapper.wrap_pending() && !wrapping_) wrap_in_slices(cx);
}

void InputState::wrap_in_slices(Cx& cx) {
    wrapping_ = true;
    wrap_task_ = cx.spawn([](pui::WeakEntity<InputState> self, pui::AsyncApp async) -> pui::Task<void> {
        for (bool more = true; more;) {
            // A round trip through the pool puts the slice behind what the UI thread has queued.
            co_await async.background_executor().spawn([] {});
            more = false;
            (void)self.update(async, [&](InputState& s, Cx& scx) { more = s.wrap_slice(scx); });
        }
    });
}

bool InputState::wrap_slice(Cx& cx) {
    // The view stays on the line at its top as the rows above it change.
    const std::size_t top_line = last_layout ? last_layout->visible_range.start : 0;
    const std::ptrdiff_t moved = text_wrapper.wrap_slice(kWrapSliceBytes, top_line);
    if (moved != 0 && last_layout) {
        const pui::Point<pui::Pixels> offset = scroll_handle.offset();
        scroll_handle.set_offset({offset.x, offset.y - last_layout->line_height * static_cast<float>(moved)});
    }
    if (is_multi_line()) mode.set_rows(text_wrapper.row_count());
    cx.notify();
    wrapping_ = text_wrapper.wrap_pending();
    return wrapping_;
}

bool InputState::show_cursor(const Window& window, const pui::App& app) const {
    return (focus_handle.is_focused(window) || popup_open(app)) && blink_cursor.read(app).visible() && window.is_window_active();
}

}  // namespace quenril::input
