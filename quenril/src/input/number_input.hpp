// NumberInput: a text field between a "minus" and a "plus" button. It computes nothing: the up
// and down keys (key context "NumberInput") and the two buttons make the field's state emit a
// `NumberInputEvent`, and the field's owner applies its step. Built anew each render; keeps
// nothing between frames. Element id: "number-input" with the state's id.
#pragma once

#include <optional>

#include "platform/ui/element.hpp"
#include "platform/ui/style.hpp"
#include "quenril/src/input/state.hpp"

namespace quenril::input {

class NumberInput : public platform::ui::StyleMethods<NumberInput> {
public:
    explicit NumberInput(platform::ui::Entity<InputState> state) : state_(std::move(state)) {}

    NumberInput size(ComponentSize size) &&;
    NumberInput prefix(platform::ui::AnyElement prefix) &&;
    NumberInput suffix(platform::ui::AnyElement suffix) &&;
    // Draws the inner field's frame and the buttons' borders.
    NumberInput appearance(bool on) &&;
    NumberInput disabled(bool on) &&;
    platform::ui::StyleRefinement& style() { return style_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    platform::ui::AnyElement step_button(bool plus, platform::ui::App& app);

    platform::ui::Entity<InputState> state_;
    platform::ui::StyleRefinement style_;
    ComponentSize size_ = ComponentSize::medium();
    std::optional<platform::ui::AnyElement> prefix_;
    std::optional<platform::ui::AnyElement> suffix_;
    bool appearance_ = true;
    bool disabled_ = false;
};

}  // namespace quenril::input
