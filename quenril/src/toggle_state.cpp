/*
 * Keeps an element's flag in the window's keyed state and settles it through one detached timer
 * task.
 */
#include "quenril/src/toggle_state.hpp"

#include "platform/ui/app.hpp"
#include "platform/ui/task.hpp"
#include "platform/ui/window.hpp"

namespace quenril {

namespace pui = platform::ui;

std::shared_ptr<ToggleState> use_toggle_state(pui::Window& window, const pui::ElementId& id, bool initial) {
    return window.use_state<ToggleState>(id, [initial] { return ToggleState{initial}; });
}

void settle_toggle(pui::App& app, const std::shared_ptr<ToggleState>& state, bool value, pui::Duration duration) {
    // The first call's value is kept; calls during the delay are ignored.
    if (state->settling) return;
    state->settling = true;
    auto executor = app.foreground_executor();
    // A weak pointer lets the state go while the timer still runs.
    executor.spawn_detached([weak = std::weak_ptr<ToggleState>(state), value, duration, executor]() -> pui::Task<void> {
        co_await executor.timer(duration);
        if (auto s = weak.lock()) {
            s->value = value;
            s->settling = false;
        }
    });
}

}  // namespace quenril
