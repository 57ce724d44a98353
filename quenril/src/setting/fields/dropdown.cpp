/*
 * Renders a text setting as a button with a menu of options. Each render reads the value, labels
 * the button with it and gives the menu builder copies of the options, the current value and a
 * change callback, so a chosen row reaches the field's setter without this object.
 */
#include "quenril/src/setting/fields/dropdown.hpp"

#include "quenril/src/button/button.hpp"
#include "quenril/src/menu/dropdown_menu.hpp"
#include "quenril/src/setting/option_menu.hpp"

namespace quenril {

namespace pui = platform::ui;

std::string setting_option_label(std::string_view value, const std::vector<ComboboxOption>& options) {
    for (const auto& option : options)
        if (option.value == value) return option.label;
    return std::string(value);
}

template <typename T>
pui::AnyElement DropdownField<T>::render(const AnySettingField& any, const SettingRenderOptions& render_options,
                                         pui::Window& window, pui::App& app) const {
    const auto& field = downcast_setting_field<T>(any);
    std::string current(setting_detail::text_of((*field.value)(app)));
    auto button = setting_trigger("btn", setting_option_label(current, options), render_options.size);
    button.refine_style(field.style());
    // Menu rows deal in plain strings; the choice becomes the field's own text type only here,
    // just before storing.
    SettingChange change = [set_value = field.set_value](std::string value, pui::Window&, pui::App& a) {
        (*set_value)(setting_detail::text_value<T>(std::move(value)), a);
    };
    return std::move(button)
        .dropdown_menu(pui::Corner::TopRight,
                       [options = options, change = std::move(change), current = std::move(current)](
                           menu::PopupMenu menu, pui::Window&, pui::Context<menu::PopupMenu>&) {
                           // The captures are passed on without being moved out, so the builder
                           // can run more than once.
                           return setting_option_menu(std::move(menu), current, options, change);
                       })
        .render(window, app);
}

template struct DropdownField<std::string>;
template struct DropdownField<SharedText>;

}  // namespace quenril
