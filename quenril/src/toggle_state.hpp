// The one-flag state that checkboxes, switches and sidebar menu items keep under their element id:
// the value they last showed at rest. While the value they are given differs, they animate, and
// a task on the UI thread settles the flag once the animation has run.
#pragma once

#include <memory>

#include "platform/ui/dispatcher.hpp"
#include "platform/ui/element_id.hpp"
#include "platform/ui/fwd.hpp"

namespace quenril {

struct ToggleState {
    bool value = false;
    bool settling = false;
};

// The flag under `id` in the element being built, created holding `initial`.
std::shared_ptr<ToggleState> use_toggle_state(platform::ui::Window& window, const platform::ui::ElementId& id, bool initial);

// Once per change: after `duration`, stores `value` unless the widget has stopped rendering.
void settle_toggle(platform::ui::App& app, const std::shared_ptr<ToggleState>& state, bool value,
                   platform::ui::Duration duration);

}  // namespace quenril
