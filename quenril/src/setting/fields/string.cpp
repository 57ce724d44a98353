/*
 * Draws a text setting and keeps its text input alive from frame to frame. The first render under
 * a key creates the input from the getter's text and subscribes to its changes. Later renders
 * compare the getter's text with `value` and refresh the input only when the two differ. Typing
 * goes the other way: from the input's change event into `value`, then to the setter.
 */
#include "quenril/src/setting/fields/string.hpp"

#include "platform/ui/window.hpp"
#include "quenril/src/input/input.hpp"

namespace quenril {

namespace pui = platform::ui;
namespace string_field = setting::fields::string;

template <typename T>
pui::AnyElement StringField<T>::render(const AnySettingField& any, const SettingRenderOptions& render_options,
                                       pui::Window& window, pui::App& app) const {
    const auto& field = downcast_setting_field<T>(any);
    const std::string current(setting_detail::text_of((*field.value)(app)));
    auto state =
        window.use_keyed_entity<string_field::State>(pui::ElementId(setting_field_key("string-state", render_options)), app,
                                                     [](pui::Context<string_field::State>&) { return string_field::State{}; });
    if (!state.read(app).input) {
        state.update(app, [&](string_field::State& s, pui::Context<string_field::State>& cx) {
            s.value = current;
            s.input = cx.new_entity<input::InputState>([&](input::InputState::Cx& icx) {
                return input::InputState(window, icx).masked_input(field.field_type().masked).default_value(current);
            });
            s.subscription = cx.subscribe_in<input::InputEvent>(
                window, *s.input,
                [set_value = field.set_value](string_field::State& s, const pui::Entity<input::InputState>&,
                                              const input::InputEvent& e, pui::Window&, pui::Context<string_field::State>& cx) {
                    if (e.kind != input::InputEvent::Kind::Change) return;
                    std::string text = s.input->read(cx.app()).value();
                    // The text of a value taken from the getter is not handed back to the setter.
                    if (text == s.value) return;
                    // Recorded before the setter runs, so a later render whose getter returns this
                    // same text finds no difference and leaves the input alone.
                    s.value = text;
                    (*set_value)(setting_detail::text_value<T>(std::move(text)), cx.app());
                });
        });
    } else if (const string_field::State& s = state.read(app); !s.input->read(app).is_focused(window) && current != s.value) {
        // A focused input is left as typed even if the getter returns something else, such as a
        // trimmed text; the first render after the focus has gone takes that over.
        state.update(app, [&](string_field::State& s, pui::Context<string_field::State>&) {
            // Must come before the input's own text is set: the change handler compares the two
            // and stops when they are equal.
            s.value = current;
            s.input->update(app, [&](input::InputState& in, input::InputState::Cx& icx) { in.set_value(current, window, icx); });
        });
    }
    auto element = input::Input(*state.read(app).input).size(render_options.size);
    element.w_full();
    element.refine_style(field.style());
    return pui::into_any_element(std::move(element));
}

// The template's body is in this source file, so a field of another text type needs a line of its
// own here to link.
template struct StringField<std::string>;
template struct StringField<SharedText>;

}  // namespace quenril
