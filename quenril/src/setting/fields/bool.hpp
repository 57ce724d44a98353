// The settings flag field: a `Switch` or a `Checkbox` (id "check") showing the getter's value on
// every frame; a click hands the new value to the setter. Keeps nothing between frames.
#pragma once

#include "quenril/src/setting/fields/field.hpp"

namespace quenril {

struct BoolField {
    bool use_switch = false;
    platform::ui::AnyElement render(const AnySettingField& field, const SettingRenderOptions& render_options,
                                    platform::ui::Window& window, platform::ui::App& app) const;
};

}  // namespace quenril
