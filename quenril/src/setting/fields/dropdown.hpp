// The settings dropdown field: an outline button (id "btn") naming the current option, opening a
// menu of every option with the current one checked; choosing a row hands its value to the setter,
// even when it is already the current one. A value that no option holds shows itself. Keeps
// nothing between frames.
#pragma once

#include <vector>

#include "quenril/src/setting/fields/field.hpp"

namespace quenril {

// The label of the first option holding `value` (byte for byte), else the value itself.
std::string setting_option_label(std::string_view value, const std::vector<ComboboxOption>& options);

// For `std::string` and `SharedText` fields.
template <typename T>
struct DropdownField {
    std::vector<ComboboxOption> options;
    platform::ui::AnyElement render(const AnySettingField& field, const SettingRenderOptions& render_options,
                                    platform::ui::Window& window, platform::ui::App& app) const;
};

}  // namespace quenril
