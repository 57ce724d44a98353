// The settings combobox field: an outline button (id "btn") naming the current option that opens a
// popover with a search box (kept by the window under "combobox-search-{page}-{group}-{item}",
// between openings too) and a scrolling list of the options whose value or label holds the query.
// Pressing a row hands its value to the setter and closes the popover. UI thread only.
#pragma once

#include <vector>

#include "quenril/src/setting/fields/field.hpp"

namespace quenril {

// For `std::string` and `SharedText` fields.
template <typename T>
struct ComboboxField {
    std::vector<ComboboxOption> options;
    platform::ui::AnyElement render(const AnySettingField& field, const SettingRenderOptions& render_options,
                                    platform::ui::Window& window, platform::ui::App& app) const;
};

}  // namespace quenril
