// What the settings component tells each group, item and field as it renders them: the widget
// size, where the field sits (page, group and item positions in the lists as the search left them)
// and the item's layout. The positions key the fields' window state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quenril/src/group_box.hpp"
#include "quenril/src/icon.hpp"

namespace quenril {

struct SettingRenderOptions {
    ComponentSize size = ComponentSize::medium();
    std::size_t page_index = 0;
    std::size_t group_index = 0;
    std::size_t item_index = 0;
    bool horizontal = true;
    GroupBoxVariant group_variant = GroupBoxVariant::Normal;
};

// "{prefix}-{page}-{group}-{item}": the window-state key of the field at these positions.
std::string setting_field_key(std::string_view prefix, const SettingRenderOptions& options);

}  // namespace quenril
