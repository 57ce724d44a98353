// Theme configurations as theme set files describe them: a name, a light or dark mode, optional
// fonts, radii and shadow switch, the 109 colour keys and an optional highlight style.
//
// A configuration is immutable once read and shared by handle. Colour keys stay texts until a
// colour set is resolved from them (theme_color.hpp); the reader stores them as written. The
// readers and the JSON forms are in theme_json.hpp, which only the theme's readers include.
#pragma once

#include "platform/json/error.hpp"
#include "quenril/src/highlighter/highlight_theme.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenril {

// Light (JSON "light", the default) or dark (JSON "dark"); one type with the highlight themes'
// appearance, so a configuration's mode passes to its highlight theme as it is.
using ThemeMode = Appearance;

// The colour table of one theme: one optional text per key, the field named after the key with
// underscores for its dots. The order of the fields is the order of the array form.
struct ThemeConfigColors {
    static constexpr std::size_t kCount = 109;

    std::optional<std::string> accent_background;
    std::optional<std::string> accent_foreground;
    std::optional<std::string> accordion_background;
    std::optional<std::string> accordion_hover_background;
    std::optional<std::string> background;
    std::optional<std::string> border;
    std::optional<std::string> group_box_background;
    std::optional<std::string> group_box_foreground;
    std::optional<std::string> group_box_title_foreground;
    std::optional<std::string> caret;
    std::optional<std::string> chart_1;
    std::optional<std::string> chart_2;
    std::optional<std::string> chart_3;
    std::optional<std::string> chart_4;
    std::optional<std::string> chart_5;
    std::optional<std::string> danger_background;
    std::optional<std::string> danger_active_background;
    std::optional<std::string> danger_foreground;
    std::optional<std::string> danger_hover_background;
    std::optional<std::string> description_list_label_background;
    std::optional<std::string> description_list_label_foreground;
    std::optional<std::string> drag_border;
    std::optional<std::string> drop_target_background;
    std::optional<std::string> foreground;
    std::optional<std::string> info_background;
    std::optional<std::string> info_active_background;
    std::optional<std::string> info_foreground;
    std::optional<std::string> info_hover_background;
    std::optional<std::string> input_border;
    std::optional<std::string> link;
    std::optional<std::string> link_active;
    std::optional<std::string> link_hover;
    std::optional<std::string> list_background;
    std::optional<std::string> list_active_background;
    std::optional<std::string> list_active_border;
    std::optional<std::string> list_even_background;
    std::optional<std::string> list_head_background;
    std::optional<std::string> list_hover_background;
    std::optional<std::string> muted_background;
    std::optional<std::string> muted_foreground;
    std::optional<std::string> popover_background;
    std::optional<std::string> popover_foreground;
    std::optional<std::string> primary_background;
    std::optional<std::string> primary_active_background;
    std::optional<std::string> primary_foreground;
    std::optional<std::string> primary_hover_background;
    std::optional<std::string> progress_bar_background;
    std::optional<std::string> ring;
    std::optional<std::string> scrollbar_background;
    std::optional<std::string> scrollbar_thumb_background;
    std::optional<std::string> scrollbar_thumb_hover_background;
    std::optional<std::string> secondary_background;
    std::optional<std::string> secondary_active_background;
    std::optional<std::string> secondary_foreground;
    std::optional<std::string> secondary_hover_background;
    std::optional<std::string> selection_background;
    std::optional<std::string> sidebar_background;
    std::optional<std::string> sidebar_accent_background;
    std::optional<std::string> sidebar_accent_foreground;
    std::optional<std::string> sidebar_border;
    std::optional<std::string> sidebar_foreground;
    std::optional<std::string> sidebar_primary_background;
    std::optional<std::string> sidebar_primary_foreground;
    std::optional<std::string> skeleton_background;
    std::optional<std::string> slider_background;
    std::optional<std::string> slider_thumb_background;
    std::optional<std::string> success_background;
    std::optional<std::string> success_foreground;
    std::optional<std::string> success_hover_background;
    std::optional<std::string> success_active_background;
    std::optional<std::string> bullish_background;
    std::optional<std::string> bearish_background;
    std::optional<std::string> switch_background;
    std::optional<std::string> switch_thumb_background;
    std::optional<std::string> tab_background;
    std::optional<std::string> tab_active_background;
    std::optional<std::string> tab_active_foreground;
    std::optional<std::string> tab_bar_background;
    std::optional<std::string> tab_bar_segmented_background;
    std::optional<std::string> tab_foreground;
    std::optional<std::string> table_background;
    std::optional<std::string> table_active_background;
    std::optional<std::string> table_active_border;
    std::optional<std::string> table_even_background;
    std::optional<std::string> table_head_background;
    std::optional<std::string> table_head_foreground;
    std::optional<std::string> table_hover_background;
    std::optional<std::string> table_row_border;
    std::optional<std::string> title_bar_background;
    std::optional<std::string> title_bar_border;
    std::optional<std::string> tiles_background;
    std::optional<std::string> warning_background;
    std::optional<std::string> warning_active_background;
    std::optional<std::string> warning_hover_background;
    std::optional<std::string> warning_foreground;
    std::optional<std::string> overlay;
    std::optional<std::string> window_border;
    std::optional<std::string> base_blue;
    std::optional<std::string> base_blue_light;
    std::optional<std::string> base_cyan;
    std::optional<std::string> base_cyan_light;
    std::optional<std::string> base_green;
    std::optional<std::string> base_green_light;
    std::optional<std::string> base_magenta;
    std::optional<std::string> base_magenta_light;
    std::optional<std::string> base_red;
    std::optional<std::string> base_red_light;
    std::optional<std::string> base_yellow;
    std::optional<std::string> base_yellow_light;

    bool operator==(const ThemeConfigColors&) const = default;

    // The field of a key (compared byte for byte), or null for a key outside the table.
    std::optional<std::string>* find(std::string_view key);
    const std::optional<std::string>* find(std::string_view key) const;
};

struct ThemeConfigColorKey {
    std::string_view key;
    std::optional<std::string> ThemeConfigColors::*field;
};

// The 109 keys in declaration order.
extern const std::array<ThemeConfigColorKey, ThemeConfigColors::kCount> kThemeConfigColorKeys;

struct ThemeConfig {
    bool is_default = false;
    std::string name;
    ThemeMode mode = ThemeMode::Light;
    std::optional<float> font_size;
    std::optional<std::string> font_family;
    std::optional<std::string> mono_font_family;
    std::optional<float> mono_font_size;
    std::optional<std::uint64_t> radius;
    std::optional<std::uint64_t> radius_lg;
    std::optional<bool> shadow;
    ThemeConfigColors colors;
    std::optional<HighlightThemeStyle> highlight;

    bool operator==(const ThemeConfig&) const = default;

    // Reads one configuration, object or array form, from the reader's next value (defined in
    // theme_json.hpp).
    template <typename Src>
    static platform::json::Result<ThemeConfig> deserialize(Src& src);
};

using ThemeConfigHandle = std::shared_ptr<const ThemeConfig>;

}  // namespace quenril
