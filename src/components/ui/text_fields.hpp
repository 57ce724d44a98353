// The three ways the terminal's views change one of their text fields from outside it: empty
// it, give it a value, focus it. Each is an update of the field's state on the UI thread; the
// first two emit the field's `Change` like any edit, so a view reacting to `Change` sees them.
#pragma once

#include <string_view>

#include "platform/ui/app.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/input/state.hpp"

namespace orvane {

void clear_input(const platform::ui::Entity<quenril::input::InputState>& field, platform::ui::Window& window,
                 platform::ui::App& app);
void update_input_value(const platform::ui::Entity<quenril::input::InputState>& field, std::string_view text,
                        platform::ui::Window& window, platform::ui::App& app);
void focus_input(const platform::ui::Entity<quenril::input::InputState>& field, platform::ui::Window& window,
                 platform::ui::App& app);

}  // namespace orvane
