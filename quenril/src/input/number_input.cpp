/*
 * Builds one row from a minus button, an Input and a plus button, all working on the same
 * InputState. The setters collect options and hand the object on by move, and render consumes it.
 * Button clicks and the Increment and Decrement actions all end in step_number on the state,
 * reached through weak handles so that a listener does not keep the state alive.
 */
#include "quenril/src/input/number_input.hpp"

#include "platform/ui/div.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril::input {

namespace pui = platform::ui;

// Like the other setters, this moves the whole object into its result, so a chain must go on from
// the returned value and not from the source.
NumberInput NumberInput::size(ComponentSize size) && {
    size_ = size;
    return std::move(*this);
}
NumberInput NumberInput::prefix(pui::AnyElement prefix) && {
    prefix_ = std::move(prefix);
    return std::move(*this);
}
NumberInput NumberInput::suffix(pui::AnyElement suffix) && {
    suffix_ = std::move(suffix);
    return std::move(*this);
}
NumberInput NumberInput::appearance(bool on) && {
    appearance_ = on;
    return std::move(*this);
}
NumberInput NumberInput::disabled(bool on) && {
    disabled_ = on;
    return std::move(*this);
}

namespace {

// The action type A only gives the listener its signature; the direction of the step comes from
// the captured value.
template <typename A>
pui::Listener<A> step_on(pui::WeakEntity<InputState> weak, NumberInputEvent step) {
    return [weak, step](const A&, pui::Window&, pui::App& app) {
        (void)weak.update(app, [&](InputState& s, InputState::Cx& cx) { s.step_number(step, cx); });
    };
}

}  // namespace

pui::AnyElement NumberInput::step_button(bool plus, pui::App&) {
    const NumberInputEvent step = plus ? NumberInputEvent::Increment : NumberInputEvent::Decrement;
    // The outer corners are rounded; the side facing the field has no border of its own.
    const pui::Corners<bool> corners =
        plus ? pui::Corners<bool>{false, true, true, false} : pui::Corners<bool>{true, false, false, true};
    // Without appearance all four edges start out false, and clearing the inner one then changes
    // nothing.
    pui::Edges<bool> edges = pui::Edges<bool>::all(appearance_);
    if (plus) edges.left = false;
    else edges.right = false;
    return pui::into_any_element(
        Button(plus ? "plus" : "minus")
            .icon(plus ? IconName::Plus : IconName::Minus)
            .size(size_)
            .disabled(disabled_)
            .border_corners(corners)
            .border_edges(edges)
            .on_click([weak = state_.downgrade(), step](const pui::ClickEvent&, pui::Window& w, pui::App& app) {
                (void)weak.update(app, [&](InputState& s, InputState::Cx& cx) {
                    // A click brings the focus to the field before stepping; the action listeners
                    // on the row step without touching the focus.
                    s.focus(w, cx);
                    s.step_number(step, cx);
                });
            }));
}

pui::AnyElement NumberInput::render(pui::Window&, pui::App& app) && {
    const auto& theme = Theme::global(app);
    auto row = pui::div()
                   .id(pui::ElementId::named_integer("number-input", state_.entity_id().value))
                   .key_context("NumberInput")
                   .flex()
                   .items_center()
                   .flex_grow()
                   .rounded(pui::px(theme.radius));
    row.on_action<number_input::Increment>(step_on<number_input::Increment>(state_.downgrade(), NumberInputEvent::Increment));
    row.on_action<number_input::Decrement>(step_on<number_input::Decrement>(state_.downgrade(), NumberInputEvent::Decrement));
    // The caller's style goes in before the disabled background, so the muted colour wins over a
    // background the caller has set.
    row.refine_style(style_);
    if (disabled_) row.bg(theme.colors.muted);
    Input input(state_);
    input = std::move(input).size(size_).appearance(appearance_).disabled(disabled_);
    // The element can be moved out of its optional because render runs on an expiring object and
    // uses it up.
    if (prefix_) input = std::move(input).prefix(std::move(*prefix_));
    if (suffix_) input = std::move(input).suffix(std::move(*suffix_));
    row.child(step_button(false, app)).child(std::move(input)).child(step_button(true, app));
    return pui::into_any_element(std::move(row));
}

}  // namespace quenril::input
