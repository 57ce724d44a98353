// The option menu of a settings field: one row per option, in the field's order, the option whose
// value is the field's current value checked (byte for byte); choosing a row hands its value to the
// field's change callback. At most 360 px high, scrolling beyond. And the button that opens such a
// choice, the trigger.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quenril/src/button/button.hpp"
#include "quenril/src/menu/popup_menu.hpp"
#include "quenril/src/setting/fields/combobox_filter.hpp"

namespace quenril {

using SettingOption = ComboboxOption;

using SettingChange = std::function<void(std::string, platform::ui::Window&, platform::ui::App&)>;

// The trigger of a setting's choice: an outlined button with a caret, as wide as its field's
// cell, which names the current choice, cut with "…" inside its padding where the cell is
// narrower than the name.
Button setting_trigger(platform::ui::ElementId id, std::string label, ComponentSize size = ComponentSize::medium());

menu::PopupMenu setting_option_menu(menu::PopupMenu menu, std::string_view current, const std::vector<SettingOption>& options,
                                    const SettingChange& on_change);

}  // namespace quenril
