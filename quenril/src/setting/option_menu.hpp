// The option menu of a settings field: one row per option, in the field's order, the option whose
// value is the field's current value checked (byte for byte); choosing a row hands its value to the
// field's change callback. At most 360 px high, scrolling beyond.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quenril/src/menu/popup_menu.hpp"
#include "quenril/src/setting/fields/combobox_filter.hpp"

namespace quenril {

using SettingOption = ComboboxOption;

using SettingChange = std::function<void(std::string, platform::ui::Window&, platform::ui::App&)>;

menu::PopupMenu setting_option_menu(menu::PopupMenu menu, std::string_view current, const std::vector<SettingOption>& options,
                                    const SettingChange& on_change);

}  // namespace quenril
