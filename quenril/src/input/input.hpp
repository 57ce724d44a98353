// Input: the text field every view places. Built anew each render around an `InputState`: it
// copies its size and disabled flag into the state, binds the input actions and mouse events to
// the state, draws the frame (size, padding, background, border, focus ring) with an optional
// prefix and suffix, and adds the clean, toggle-mask and loading parts. Keeps nothing between
// frames. Element ids: "input" with the state's id, "suffix", "clean", "toggle-mask".
#pragma once

#include <optional>

#include "platform/ui/element.hpp"
#include "platform/ui/style.hpp"
#include "quenril/src/input/state.hpp"

namespace quenril::input {

// The geometry of a field of one size, in pixels at the window's rem size.
struct InputGeometry {
    platform::ui::Pixels height;
    platform::ui::Pixels padding_x;
    platform::ui::Pixels padding_y;
    platform::ui::Pixels text_size;
    platform::ui::Pixels gap;
};
InputGeometry input_geometry(ComponentSize size, platform::ui::Pixels rem_size);

class Input : public platform::ui::StyleMethods<Input> {
public:
    explicit Input(platform::ui::Entity<InputState> state) : state_(std::move(state)) {}

    Input size(ComponentSize size) && { return set(size_, size); }
    Input height(platform::ui::Length height) && { return set(height_, std::optional(height)); }
    Input prefix(platform::ui::AnyElement prefix) && { return set(prefix_, std::optional(std::move(prefix))); }
    Input suffix(platform::ui::AnyElement suffix) && { return set(suffix_, std::optional(std::move(suffix))); }
    Input tab_index(int index) && { return set(tab_index_, index); }
    Input appearance(bool on) && { return set(appearance_, on); }
    Input cleanable(bool on) && { return set(cleanable_, on); }
    Input mask_toggle(bool on) && { return set(mask_toggle_, on); }
    Input disabled(bool on) && { return set(disabled_, on); }
    Input bordered(bool on) && { return set(bordered_, on); }
    Input focus_bordered(bool on) && { return set(focus_bordered_, on); }
    platform::ui::StyleRefinement& style() { return style_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    template <typename F, typename V>
    Input set(F& field, V value) {
        field = std::move(value);
        return std::move(*this);
    }
    platform::ui::AnyElement suffix_area(const InputState& state, bool clean, platform::ui::App& app);
    platform::ui::AnyElement text_body(const InputState& state, const InputGeometry& g);

    platform::ui::Entity<InputState> state_;
    platform::ui::StyleRefinement style_;
    ComponentSize size_ = ComponentSize::medium();
    std::optional<platform::ui::Length> height_;
    std::optional<platform::ui::AnyElement> prefix_;
    std::optional<platform::ui::AnyElement> suffix_;
    int tab_index_ = 0;
    bool appearance_ = true;
    bool cleanable_ = false;
    bool mask_toggle_ = false;
    bool disabled_ = false;
    bool bordered_ = true;
    bool focus_bordered_ = true;
};

}  // namespace quenril::input
