/*
 * Chooses the widget that edits a setting from two runtime facts, the value type and the kind.
 * render_setting_field settles flags, numbers and elements itself and sends the two text types on
 * to render_text_field. A pair without a branch ends in pui::fatal, so a new kind or value type
 * needs one here.
 */
#include "quenril/src/setting/fields/field.hpp"

#include "platform/ui/fatal.hpp"
#include "quenril/src/setting/fields/bool.hpp"
#include "quenril/src/setting/fields/combobox.hpp"
#include "quenril/src/setting/fields/dropdown.hpp"
#include "quenril/src/setting/fields/number.hpp"
#include "quenril/src/setting/fields/string.hpp"

namespace quenril {

namespace pui = platform::ui;

// The getter returns a pointer to an empty string rather than null, and the setter drops what it
// is given.
SettingField<SharedText> setting_element_field(SettingElementRender render) {
    return SettingField<SharedText>(
        SettingFieldType::element_of(std::move(render)), [](pui::App&) { return std::make_shared<const std::string>(); },
        [](SharedText, pui::App&) {});
}

void fail_downcast_setting_field() { pui::fatal("Failed to downcast setting field"); }

namespace {

template <typename T>
pui::AnyElement render_text_field(const AnySettingField& field, const SettingRenderOptions& options, pui::Window& window,
                                  pui::App& app) {
    const SettingFieldType& type = field.field_type();
    switch (type.kind) {
        case SettingFieldKind::Input: return StringField<T>{}.render(field, options, window, app);
        case SettingFieldKind::Dropdown: return DropdownField<T>{type.options}.render(field, options, window, app);
        case SettingFieldKind::Combobox: return ComboboxField<T>{type.options}.render(field, options, window, app);
        default: break;
    }
    pui::fatal("not implemented: Unsupported setting type: {}", field.type_name());
}

}  // namespace

pui::AnyElement render_setting_field(const std::shared_ptr<const AnySettingField>& field, const SettingRenderOptions& options,
                                     pui::Window& window, pui::App& app) {
    const SettingFieldType& type = field->field_type();
    const std::type_index value_type = field->value_type_id();
    // A flag never falls through: each kind but Switch, even Element, gives a checkbox.
    if (value_type == typeid(bool)) return BoolField{type.kind == SettingFieldKind::Switch}.render(*field, options, window, app);
    if (value_type == typeid(double) && type.kind == SettingFieldKind::NumberInput)
        return NumberField{type.number}.render(*field, options, window, app);
    // Must come before the text types: setting_element_field makes a SharedText field, and
    // render_text_field has no case for Element, so it would stop the program.
    if (type.kind == SettingFieldKind::Element) return (*type.element)(options, window, app);
    if (value_type == typeid(std::string)) return render_text_field<std::string>(*field, options, window, app);
    if (value_type == typeid(SharedText)) return render_text_field<SharedText>(*field, options, window, app);
    pui::fatal("not implemented: Unsupported setting type: {}", field->type_name());
}

}  // namespace quenril
