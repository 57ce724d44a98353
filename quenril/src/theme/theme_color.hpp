// The resolved colour set of a theme: one HSLA colour per colour role, read by every view when
// it renders, and the colour operations that derive one role from others.
#pragma once

#include "platform/ui/color.hpp"
#include "quenril/src/theme/theme_config.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

namespace quenril {

using platform::ui::Hsla;

// c with its alpha multiplied by `factor`, the factor clamped to 0..1 first.
Hsla fade(Hsla c, float factor);
// c with its alpha replaced by `alpha`, clamped to 0..1.
Hsla set_alpha(Hsla c, float alpha);
// c with its lightness multiplied by 1 - k.
Hsla darken(Hsla c, float k);
// c with its lightness multiplied by m; not clamped.
Hsla scale_lightness(Hsla c, float m);
// top composited over bottom in RGB; the result keeps bottom's alpha (an opaque top is returned
// as it is, a fully transparent one gives bottom).
Hsla blend_over(Hsla bottom, Hsla top);

// The 108 roles in role order; each is fed by the colour key of the same name (kThemeColorRoles).
struct ThemeColor {
    static constexpr std::size_t kCount = 108;

    Hsla accent = {};
    Hsla accent_foreground = {};
    Hsla accordion = {};
    Hsla accordion_hover = {};
    Hsla background = {};
    Hsla border = {};
    Hsla group_box = {};
    Hsla group_box_foreground = {};
    Hsla caret = {};
    Hsla chart_1 = {};
    Hsla chart_2 = {};
    Hsla chart_3 = {};
    Hsla chart_4 = {};
    Hsla chart_5 = {};
    Hsla danger = {};
    Hsla danger_active = {};
    Hsla danger_foreground = {};
    Hsla danger_hover = {};
    Hsla description_list_label = {};
    Hsla description_list_label_foreground = {};
    Hsla drag_border = {};
    Hsla drop_target = {};
    Hsla foreground = {};
    Hsla info = {};
    Hsla info_active = {};
    Hsla info_foreground = {};
    Hsla info_hover = {};
    Hsla input_border = {};
    Hsla link = {};
    Hsla link_active = {};
    Hsla link_hover = {};
    Hsla list = {};
    Hsla list_active = {};
    Hsla list_active_border = {};
    Hsla list_even = {};
    Hsla list_head = {};
    Hsla list_hover = {};
    Hsla muted = {};
    Hsla muted_foreground = {};
    Hsla popover = {};
    Hsla popover_foreground = {};
    Hsla primary = {};
    Hsla primary_active = {};
    Hsla primary_foreground = {};
    Hsla primary_hover = {};
    Hsla progress_bar = {};
    Hsla ring = {};
    Hsla scrollbar = {};
    Hsla scrollbar_thumb = {};
    Hsla scrollbar_thumb_hover = {};
    Hsla secondary = {};
    Hsla secondary_active = {};
    Hsla secondary_foreground = {};
    Hsla secondary_hover = {};
    Hsla selection = {};
    Hsla sidebar = {};
    Hsla sidebar_accent = {};
    Hsla sidebar_accent_foreground = {};
    Hsla sidebar_border = {};
    Hsla sidebar_foreground = {};
    Hsla sidebar_primary = {};
    Hsla sidebar_primary_foreground = {};
    Hsla skeleton = {};
    Hsla slider = {};
    Hsla slider_thumb = {};
    Hsla success = {};
    Hsla success_foreground = {};
    Hsla success_hover = {};
    Hsla success_active = {};
    Hsla bullish = {};
    Hsla bearish = {};
    Hsla switch_ = {};  // "switch" is a keyword
    Hsla switch_thumb = {};
    Hsla tab = {};
    Hsla tab_active = {};
    Hsla tab_active_foreground = {};
    Hsla tab_bar = {};
    Hsla tab_bar_segmented = {};
    Hsla tab_foreground = {};
    Hsla table = {};
    Hsla table_active = {};
    Hsla table_active_border = {};
    Hsla table_even = {};
    Hsla table_head = {};
    Hsla table_head_foreground = {};
    Hsla table_hover = {};
    Hsla table_row_border = {};
    Hsla title_bar = {};
    Hsla title_bar_border = {};
    Hsla tiles = {};
    Hsla warning = {};
    Hsla warning_active = {};
    Hsla warning_hover = {};
    Hsla warning_foreground = {};
    Hsla overlay = {};
    Hsla window_border = {};
    Hsla red = {};
    Hsla red_light = {};
    Hsla green = {};
    Hsla green_light = {};
    Hsla blue = {};
    Hsla blue_light = {};
    Hsla yellow = {};
    Hsla yellow_light = {};
    Hsla magenta = {};
    Hsla magenta_light = {};
    Hsla cyan = {};
    Hsla cyan_light = {};

    bool operator==(const ThemeColor&) const = default;

    // Resolves every role of `target` from the configuration's colour keys: a usable text gives
    // its colour, an absent key the role's fallback (the same role of `base` for the thirteen
    // base roles, a colour derived from roles already resolved for the others). An unusable text
    // gives a base role the base colour and leaves any other role as `target` held it.
    static void apply_config(ThemeColor& target, const ThemeConfig& config, const ThemeColor& base);

    // The base sets, resolved once from the embedded theme set.
    static std::shared_ptr<const ThemeColor> default_light();
    static std::shared_ptr<const ThemeColor> default_dark();

    // The role fed by a colour key ("title_bar.background"), or null.
    const Hsla* by_key(std::string_view key) const;
};

struct ThemeColorRole {
    std::string_view key;
    Hsla ThemeColor::*field;
};

extern const std::array<ThemeColorRole, ThemeColor::kCount> kThemeColorRoles;

// Reads a colour text: trimmed, then "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa", converted to HSL.
tl::expected<Hsla, std::string> parse_color_text(std::string_view text);

}  // namespace quenril
