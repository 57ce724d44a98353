// The component library's process-wide state: the text views whose element is painting right now,
// innermost last. A text view pushes its state before painting its content and pops it right
// after, so inline text pieces find the selection of the view that encloses them; the stack is
// empty between frames. A global of the App, set once by `init_component_library` and never
// replaced. UI thread only, during painting.
#pragma once

#include <vector>

#include "platform/ui/entity.hpp"

namespace quenril {

class TextViewState;

struct GlobalState {
    std::vector<platform::ui::Entity<TextViewState>> text_view_state_stack;

    template <typename Cx>
    static const GlobalState& global(const Cx& cx) {
        return cx.template global<GlobalState>();
    }
    template <typename Cx>
    static GlobalState& global_mut(Cx& cx) {
        return cx.template global_mut<GlobalState>();
    }
};

}  // namespace quenril
