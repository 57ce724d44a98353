/*
 * Draws a flag setting by calling the getter at render time and passing clicks to the setter; the
 * field's style goes on a wrapping div, the size on the widget.
 */
#include "quenril/src/setting/fields/bool.hpp"

#include "platform/ui/div.hpp"
#include "quenril/src/checkbox.hpp"
#include "quenril/src/switch.hpp"

namespace quenril {

namespace pui = platform::ui;

pui::AnyElement BoolField::render(const AnySettingField& any, const SettingRenderOptions& render_options, pui::Window&,
                                  pui::App& app) const {
    const auto& field = downcast_setting_field<bool>(any);
    const bool checked = (*field.value)(app);
    // The widget supplies the new state as `on`, so the handler does not work it out from
    // `checked`, which may be stale by then.
    auto on_click = [set_value = field.set_value](bool on, pui::Window&, pui::App& a) { (*set_value)(on, a); };
    auto box = pui::div();
    box.refine_style(field.style());
    if (use_switch) box.child(Switch("check").checked(checked).size(render_options.size).on_click(std::move(on_click)));
    else box.child(Checkbox("check").checked(checked).size(render_options.size).on_click(std::move(on_click)));
    return pui::into_any_element(std::move(box));
}

}  // namespace quenril
