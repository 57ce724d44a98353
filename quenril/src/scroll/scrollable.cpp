#include "quenril/src/scroll/scrollable.hpp"

#include "platform/ui/window.hpp"

#include <utility>

namespace quenril {

namespace pui = platform::ui;

namespace {

// A scrollbar over the whole of its parent.
pui::Div overlay(pui::AnyElement scrollbar) {
    return std::move(pui::div().absolute().inset(pui::px(0)).child(std::move(scrollbar)));
}

pui::Div scrollbar_overlay_for(pui::ElementId id, std::shared_ptr<ScrollSource> source, ScrollAxes axes) {
    return overlay(
        pui::into_any_element(Scrollbar(std::move(source), std::source_location::current()).id(std::move(id)).axes(axes)));
}

// What a scroll area keeps between frames: its offset, and the scrollbar's view of it made once.
struct ScrollAreaState {
    pui::ScrollHandle handle;
    std::shared_ptr<ScrollSource> source = scroll_source(handle);
};

}  // namespace

Scrollable::Scrollable(pui::Div content, ScrollAxes axes, std::source_location where)
    : content_(std::move(content)), id_(pui::ElementId::code_location(where)), axes_(axes) {}

pui::AnyElement Scrollable::render(pui::Window& window, pui::App&) && {
    const auto state = window.use_state<ScrollAreaState>(id_, [] { return ScrollAreaState{}; });
    if (handle_ && state->handle != *handle_) {
        state->handle = *handle_;
        state->source = scroll_source(*handle_);
    }

    // The content's style moves to the wrapper, over its full size; the content keeps none.
    pui::Style taken = std::exchange(content_.style(), pui::Style{});
    if (taken.size.width.is_auto()) taken.size.width = pui::relative(1.0f);
    if (taken.size.height.is_auto()) taken.size.height = pui::relative(1.0f);
    taken.position = pui::Position::Relative;
    auto wrapper = pui::div().id(id_);
    wrapper.style() = std::move(taken);

    auto inner = pui::div().id("scroll-area").flex().size_full().track_scroll(state->handle);
    switch (axes_) {
        case ScrollAxes::Vertical: inner.flex_col().overflow_y_scroll(); break;
        case ScrollAxes::Horizontal: inner.flex_row().overflow_x_scroll(); break;
        // Not stretched across the row: a scrolling box measures how far its children reach, so
        // the content keeps its own height to scroll down as well as sideways.
        case ScrollAxes::Both: inner.overflow_scroll().items_start(); break;
    }
    inner.child(std::move(content_).flex_grow().flex_shrink().flex_basis(pui::relative(0.0f)));
    return pui::into_any_element(
        std::move(wrapper).child(std::move(inner)).child(scrollbar_overlay_for("scrollbar", state->source, axes_)));
}

pui::Div Scrollable::scrollbar_overlay(pui::ElementId id, pui::ScrollHandle handle, ScrollAxes axes) {
    return scrollbar_overlay_for(std::move(id), scroll_source(std::move(handle)), axes);
}

pui::Div Scrollable::attach_scrollbar_layer(pui::Div element, pui::ScrollHandle handle, ScrollAxes axes) {
    return std::move(element.child(ScrollbarLayer(scroll_source(std::move(handle)), axes)));
}

pui::Div Scrollable::attach_scrollbar_layer(pui::Div element, pui::ListState list, ScrollAxes axes) {
    return std::move(element.child(ScrollbarLayer(scroll_source(std::move(list)), axes)));
}

pui::AnyElement ScrollbarLayer::render(pui::Window&, pui::App&) && {
    return pui::into_any_element(overlay(
        pui::into_any_element(Scrollbar(std::move(source_), std::source_location::current()).id("scrollbar_layer").axes(axes_))));
}

}  // namespace quenril
