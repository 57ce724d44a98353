/*
 * Changes a text field through its entity handle, running each change inside the entity's update
 * so it has the field's context; clearing is setting an empty value and so takes the same path.
 */
#include "src/components/ui/text_fields.hpp"

namespace orvane {

namespace pui = platform::ui;
using quenril::input::InputState;

void clear_input(const pui::Entity<InputState>& field, pui::Window& window, pui::App& app) {
    update_input_value(field, "", window, app);
}

void update_input_value(const pui::Entity<InputState>& field, std::string_view text, pui::Window& window, pui::App& app) {
    field.update(app, [&](InputState& s, InputState::Cx& cx) { s.set_value(text, window, cx); });
}

void focus_input(const pui::Entity<InputState>& field, pui::Window& window, pui::App& app) {
    field.update(app, [&](InputState& s, InputState::Cx& cx) { s.focus(window, cx); });
}

}  // namespace orvane
