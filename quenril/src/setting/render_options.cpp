/*
 * Forms the fields' window-state keys: "string-state" at page 0, group 1, item 2 gives
 * "string-state-0-1-2".
 */
#include "quenril/src/setting/render_options.hpp"

#include <fmt/format.h>

namespace quenril {

std::string setting_field_key(std::string_view prefix, const SettingRenderOptions& options) {
    return fmt::format("{}-{}-{}-{}", prefix, options.page_index, options.group_index, options.item_index);
}

}  // namespace quenril
