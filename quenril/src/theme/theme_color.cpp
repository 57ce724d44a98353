/*
 * Turns a theme configuration's optional colour texts into a complete colour set and looks roles
 * up by key. Resolution is one long sequence of assignments into the target: base roles come from
 * the text or the base set, the rest from the text or a fallback worked out from target roles
 * written earlier in the sequence. A few key colours thus spread through chains of fallbacks, and
 * a final pass limits the alpha of three highlight roles. The key table is separate from that
 * sequence, so a new role needs an entry in both.
 */
#include "quenril/src/theme/theme_color.hpp"

#include "quenril/src/theme/registry.hpp"

#include <algorithm>

namespace quenril {

// Multiplying keeps a translucent colour translucent: alpha 0.5 faded by 0.8 gives 0.4, where
// set_alpha would give 0.8.
Hsla fade(Hsla c, float factor) { return c.opacity(factor); }
Hsla set_alpha(Hsla c, float alpha) { return c.alpha(alpha); }
// Hue, saturation and alpha stay as they are: lightness 0.5 with k = 0.2 becomes 0.4.
Hsla darken(Hsla c, float k) { return Hsla{c.h, c.s, c.l * (1.0f - k), c.a}; }
Hsla scale_lightness(Hsla c, float m) { return c.scale_lightness(m); }
Hsla blend_over(Hsla bottom, Hsla top) { return bottom.blend(top); }

tl::expected<Hsla, std::string> parse_color_text(std::string_view text) { return Hsla::parse_hex(text); }

// Rows follow the member order of ThemeColor, the twelve base colours last. Too many rows fail to
// compile, but too few do not: the rest would be filled with an empty key and a null member
// pointer, which by_key would then follow for an empty key. Raise kCount together with the new
// member and its row.
const std::array<ThemeColorRole, ThemeColor::kCount> kThemeColorRoles = {{
    {"accent.background", &ThemeColor::accent},
    {"accent.foreground", &ThemeColor::accent_foreground},
    {"accordion.background", &ThemeColor::accordion},
    {"accordion.hover.background", &ThemeColor::accordion_hover},
    {"background", &ThemeColor::background},
    {"border", &ThemeColor::border},
    {"group_box.background", &ThemeColor::group_box},
    {"group_box.foreground", &ThemeColor::group_box_foreground},
    {"caret", &ThemeColor::caret},
    {"chart.1", &ThemeColor::chart_1},
    {"chart.2", &ThemeColor::chart_2},
    {"chart.3", &ThemeColor::chart_3},
    {"chart.4", &ThemeColor::chart_4},
    {"chart.5", &ThemeColor::chart_5},
    {"danger.background", &ThemeColor::danger},
    {"danger.active.background", &ThemeColor::danger_active},
    {"danger.foreground", &ThemeColor::danger_foreground},
    {"danger.hover.background", &ThemeColor::danger_hover},
    {"description_list.label.background", &ThemeColor::description_list_label},
    {"description_list.label.foreground", &ThemeColor::description_list_label_foreground},
    {"drag.border", &ThemeColor::drag_border},
    {"drop_target.background", &ThemeColor::drop_target},
    {"foreground", &ThemeColor::foreground},
    {"info.background", &ThemeColor::info},
    {"info.active.background", &ThemeColor::info_active},
    {"info.foreground", &ThemeColor::info_foreground},
    {"info.hover.background", &ThemeColor::info_hover},
    {"input.border", &ThemeColor::input_border},
    {"link", &ThemeColor::link},
    {"link.active", &ThemeColor::link_active},
    {"link.hover", &ThemeColor::link_hover},
    {"list.background", &ThemeColor::list},
    {"list.active.background", &ThemeColor::list_active},
    {"list.active.border", &ThemeColor::list_active_border},
    {"list.even.background", &ThemeColor::list_even},
    {"list.head.background", &ThemeColor::list_head},
    {"list.hover.background", &ThemeColor::list_hover},
    {"muted.background", &ThemeColor::muted},
    {"muted.foreground", &ThemeColor::muted_foreground},
    {"popover.background", &ThemeColor::popover},
    {"popover.foreground", &ThemeColor::popover_foreground},
    {"primary.background", &ThemeColor::primary},
    {"primary.active.background", &ThemeColor::primary_active},
    {"primary.foreground", &ThemeColor::primary_foreground},
    {"primary.hover.background", &ThemeColor::primary_hover},
    {"progress.bar.background", &ThemeColor::progress_bar},
    {"ring", &ThemeColor::ring},
    {"scrollbar.background", &ThemeColor::scrollbar},
    {"scrollbar.thumb.background", &ThemeColor::scrollbar_thumb},
    {"scrollbar.thumb.hover.background", &ThemeColor::scrollbar_thumb_hover},
    {"secondary.background", &ThemeColor::secondary},
    {"secondary.active.background", &ThemeColor::secondary_active},
    {"secondary.foreground", &ThemeColor::secondary_foreground},
    {"secondary.hover.background", &ThemeColor::secondary_hover},
    {"selection.background", &ThemeColor::selection},
    {"sidebar.background", &ThemeColor::sidebar},
    {"sidebar.accent.background", &ThemeColor::sidebar_accent},
    {"sidebar.accent.foreground", &ThemeColor::sidebar_accent_foreground},
    {"sidebar.border", &ThemeColor::sidebar_border},
    {"sidebar.foreground", &ThemeColor::sidebar_foreground},
    {"sidebar.primary.background", &ThemeColor::sidebar_primary},
    {"sidebar.primary.foreground", &ThemeColor::sidebar_primary_foreground},
    {"skeleton.background", &ThemeColor::skeleton},
    {"slider.background", &ThemeColor::slider},
    {"slider.thumb.background", &ThemeColor::slider_thumb},
    {"success.background", &ThemeColor::success},
    {"success.foreground", &ThemeColor::success_foreground},
    {"success.hover.background", &ThemeColor::success_hover},
    {"success.active.background", &ThemeColor::success_active},
    {"bullish.background", &ThemeColor::bullish},
    {"bearish.background", &ThemeColor::bearish},
    {"switch.background", &ThemeColor::switch_},
    {"switch.thumb.background", &ThemeColor::switch_thumb},
    {"tab.background", &ThemeColor::tab},
    {"tab.active.background", &ThemeColor::tab_active},
    {"tab.active.foreground", &ThemeColor::tab_active_foreground},
    {"tab_bar.background", &ThemeColor::tab_bar},
    {"tab_bar.segmented.background", &ThemeColor::tab_bar_segmented},
    {"tab.foreground", &ThemeColor::tab_foreground},
    {"table.background", &ThemeColor::table},
    {"table.active.background", &ThemeColor::table_active},
    {"table.active.border", &ThemeColor::table_active_border},
    {"table.even.background", &ThemeColor::table_even},
    {"table.head.background", &ThemeColor::table_head},
    {"table.head.foreground", &ThemeColor::table_head_foreground},
    {"table.hover.background", &ThemeColor::table_hover},
    {"table.row.border", &ThemeColor::table_row_border},
    {"title_bar.background", &ThemeColor::title_bar},
    {"title_bar.border", &ThemeColor::title_bar_border},
    {"tiles.background", &ThemeColor::tiles},
    {"warning.background", &ThemeColor::warning},
    {"warning.active.background", &ThemeColor::warning_active},
    {"warning.hover.background", &ThemeColor::warning_hover},
    {"warning.foreground", &ThemeColor::warning_foreground},
    {"overlay", &ThemeColor::overlay},
    {"window.border", &ThemeColor::window_border},
    {"base.red", &ThemeColor::red},
    {"base.red.light", &ThemeColor::red_light},
    {"base.green", &ThemeColor::green},
    {"base.green.light", &ThemeColor::green_light},
    {"base.blue", &ThemeColor::blue},
    {"base.blue.light", &ThemeColor::blue_light},
    {"base.yellow", &ThemeColor::yellow},
    {"base.yellow.light", &ThemeColor::yellow_light},
    {"base.magenta", &ThemeColor::magenta},
    {"base.magenta.light", &ThemeColor::magenta_light},
    {"base.cyan", &ThemeColor::cyan},
    {"base.cyan.light", &ThemeColor::cyan_light},
}};

namespace {

using Text = std::optional<std::string>;

// Resolution of one role. Fallbacks are computed by the caller from roles resolved before.
struct Resolver {
    // Being a reference, the target can be written from the const methods below. Both references
    // must outlive the resolver, which holds here because it is a local of apply_config.
    ThemeColor& target;
    const ThemeColor& base;

    // A role whose fallback is the base set's: an unusable text falls back the same way.
    void base_role(Hsla ThemeColor::*role, const Text& text) const {
        if (text) {
            if (auto color = parse_color_text(*text)) {
                target.*role = *color;
                return;
            }
        }
        // Reached both for an absent key and for a text that did not parse, since the successful
        // case has returned.
        target.*role = base.*role;
    }

    // Any other role: an unusable text leaves the role as it was.
    void derived(Hsla ThemeColor::*role, const Text& text, Hsla fallback) const {
        // The fallback was computed before the call, even when a text makes it unnecessary, so its
        // source roles must be resolved by then.
        if (!text) {
            target.*role = fallback;
            return;
        }
        // A caret text of "blue" does not parse, so the caret keeps what the target held, not the
        // primary colour passed as fallback. In a freshly built set that is the zero colour; in a
        // live theme it is the previous one.
        if (auto color = parse_color_text(*text)) target.*role = *color;
    }
};

}  // namespace

void ThemeColor::apply_config(ThemeColor& target, const ThemeConfig& config, const ThemeColor& base) {
    const ThemeConfigColors& c = config.colors;
    // The same object the resolver writes to, so each fallback below sees the roles resolved above
    // it. The statements are in dependency order: moving success_hover above success would blend
    // whatever success colour the target held before.
    ThemeColor& t = target;
    const Resolver r{target, base};
    // The configuration's own mode decides the active-state factor and the group box's fade.
    const bool dark = config.mode == ThemeMode::Dark;
    // Used by the "active" shades: a lightness of 0.5 drops to 0.4 in a dark configuration and to
    // 0.45 in a light one.
    const float k = dark ? 0.2f : 0.1f;
    using T = ThemeColor;

    // Comes first because the light shades, the hover shades and many plain surfaces below are
    // built on it.
    r.base_role(&T::background, c.background);
    r.base_role(&T::red, c.base_red);
    // Four parts red to one part background: over an opaque background, a channel of 1 in red and
    // 0 in the background gives 0.8. The result has the background's alpha, so a translucent
    // background makes these shades translucent too.
    r.derived(&T::red_light, c.base_red_light, blend_over(t.background, fade(t.red, 0.8f)));
    r.base_role(&T::green, c.base_green);
    r.derived(&T::green_light, c.base_green_light, blend_over(t.background, fade(t.green, 0.8f)));
    r.base_role(&T::blue, c.base_blue);
    r.derived(&T::blue_light, c.base_blue_light, blend_over(t.background, fade(t.blue, 0.8f)));
    r.base_role(&T::magenta, c.base_magenta);
    r.derived(&T::magenta_light, c.base_magenta_light, blend_over(t.background, fade(t.magenta, 0.8f)));
    r.base_role(&T::yellow, c.base_yellow);
    r.derived(&T::yellow_light, c.base_yellow_light, blend_over(t.background, fade(t.yellow, 0.8f)));
    r.base_role(&T::cyan, c.base_cyan);
    r.derived(&T::cyan_light, c.base_cyan_light, blend_over(t.background, fade(t.cyan, 0.8f)));
    r.base_role(&T::border, c.border);
    r.base_role(&T::foreground, c.foreground);
    r.base_role(&T::muted, c.muted_background);
    // Mixed over the muted surface, not over the background, so muted and foreground both have to
    // be resolved before it.
    r.derived(&T::muted_foreground, c.muted_foreground, blend_over(t.muted, fade(t.foreground, 0.7f)));
    r.base_role(&T::primary, c.primary_background);
    // This one key reaches far: the success, info, warning and danger foregrounds, the sidebar's
    // primary foreground and the slider thumb all fall back to it.
    r.derived(&T::primary_foreground, c.primary_foreground, t.foreground);
    // Hover moves a tenth of the way towards the background: a channel of 0.5 on white becomes 0.5
    // * 0.9 + 0.1 = 0.55.
    r.derived(&T::primary_hover, c.primary_hover_background, blend_over(t.background, fade(t.primary, 0.9f)));
    // Active lowers the lightness in both modes instead of moving towards the background, so it
    // stays distinct from hover on a light background.
    r.derived(&T::primary_active, c.primary_active_background, darken(t.primary, k));
    r.base_role(&T::secondary, c.secondary_background);
    r.derived(&T::secondary_foreground, c.secondary_foreground, t.foreground);
    r.derived(&T::secondary_hover, c.secondary_hover_background, blend_over(t.background, fade(t.secondary, 0.9f)));
    r.derived(&T::secondary_active, c.secondary_active_background, darken(t.secondary, k));
    // The status colours start from the base hues. With no keys of their own, success, its hover
    // and active shades and bullish all follow a change of "base.green".
    r.derived(&T::success, c.success_background, t.green);
    r.derived(&T::success_foreground, c.success_foreground, t.primary_foreground);
    r.derived(&T::success_hover, c.success_hover_background, blend_over(t.background, fade(t.success, 0.9f)));
    r.derived(&T::success_active, c.success_active_background, darken(t.success, k));
    r.derived(&T::bullish, c.bullish_background, t.green);
    r.derived(&T::bearish, c.bearish_background, t.red);
    r.derived(&T::info, c.info_background, t.cyan);
    r.derived(&T::info_foreground, c.info_foreground, t.primary_foreground);
    r.derived(&T::info_hover, c.info_hover_background, blend_over(t.background, fade(t.info, 0.9f)));
    r.derived(&T::info_active, c.info_active_background, darken(t.info, k));
    r.derived(&T::warning, c.warning_background, t.yellow);
    r.derived(&T::warning_foreground, c.warning_foreground, t.primary_foreground);
    r.derived(&T::warning_hover, c.warning_hover_background, blend_over(t.background, fade(t.warning, 0.9f)));
    // The extra blend matters only for a translucent warning colour, which is mixed into the
    // background. An opaque one comes back from blend_over unchanged, leaving the plain darkened
    // colour as for the other status roles.
    r.derived(&T::warning_active, c.warning_active_background, blend_over(t.background, darken(t.warning, k)));
    // Accent passes the secondary colour on to the accordion hover, the scrollbar thumb and the
    // sidebar accent, so it must be resolved before them.
    r.derived(&T::accent, c.accent_background, t.secondary);
    r.derived(&T::accent_foreground, c.accent_foreground, t.foreground);
    r.derived(&T::accordion, c.accordion_background, t.background);
    // Fading without a blend leaves the colour itself translucent: an opaque accent ends with
    // alpha 0.8, unlike the hover shades mixed into the background.
    r.derived(&T::accordion_hover, c.accordion_hover_background, fade(t.accent, 0.8f));
    // The secondary tint is weaker in dark mode. In light mode, a secondary channel of 0.5 over
    // white gives 0.5 * 0.4 + 0.6 = 0.8.
    r.derived(&T::group_box, c.group_box_background, blend_over(t.background, fade(t.secondary, dark ? 0.3f : 0.4f)));
    r.derived(&T::group_box_foreground, c.group_box_foreground, t.foreground);
    r.derived(&T::caret, c.caret, t.primary);
    // The five chart colours are steps of one blue, lightest first: a base lightness of 0.5 gives
    // 0.7, 0.6, 0.5, 0.4 and 0.3. The products are not clamped, so a base lightness above about
    // 0.71 takes chart_1 past 1.
    r.derived(&T::chart_1, c.chart_1, scale_lightness(t.blue, 1.4f));
    r.derived(&T::chart_2, c.chart_2, scale_lightness(t.blue, 1.2f));
    r.derived(&T::chart_3, c.chart_3, t.blue);
    r.derived(&T::chart_4, c.chart_4, scale_lightness(t.blue, 0.8f));
    r.derived(&T::chart_5, c.chart_5, scale_lightness(t.blue, 0.6f));
    r.derived(&T::danger, c.danger_background, t.red);
    r.derived(&T::danger_active, c.danger_active_background, darken(t.danger, k));
    r.derived(&T::danger_foreground, c.danger_foreground, t.primary_foreground);
    r.derived(&T::danger_hover, c.danger_hover_background, blend_over(t.background, fade(t.danger, 0.9f)));
    r.derived(&T::description_list_label, c.description_list_label_background, blend_over(t.background, fade(t.border, 0.2f)));
    r.derived(&T::description_list_label_foreground, c.description_list_label_foreground, t.muted_foreground);
    // Both drag colours keep their reduced alpha instead of being mixed into the background,
    // because they are meant to lie over other content.
    r.derived(&T::drag_border, c.drag_border, fade(t.primary, 0.65f));
    r.derived(&T::drop_target, c.drop_target_background, fade(t.primary, 0.2f));
    r.derived(&T::input_border, c.input_border, t.border);
    r.derived(&T::link, c.link, t.primary);
    // Without keys of their own, the active and hover states look the same as the link itself.
    r.derived(&T::link_active, c.link_active, t.link);
    r.derived(&T::link_hover, c.link_hover, t.link);
    r.derived(&T::list, c.list_background, t.background);
    // The blend takes its alpha from the background, so over an opaque one this starts out opaque;
    // the limit at the end of the function then lowers it. The border on the next line is not
    // limited.
    r.derived(&T::list_active, c.list_active_background, blend_over(t.background, fade(t.primary, 0.1f)));
    r.derived(&T::list_active_border, c.list_active_border, blend_over(t.background, fade(t.primary, 0.6f)));
    // Even rows and the head equal the plain list unless configured, so striping appears only when
    // "list.even.background" is set.
    r.derived(&T::list_even, c.list_even_background, t.list);
    r.derived(&T::list_head, c.list_head_background, t.list);
    // End of a chain: secondary gives secondary_hover, that gives the list hover, and the table
    // hover below takes the list's. Setting "secondary.background" alone can thus recolour hovered
    // table rows.
    r.derived(&T::list_hover, c.list_hover_background, t.secondary_hover);
    r.derived(&T::popover, c.popover_background, t.background);
    r.derived(&T::popover_foreground, c.popover_foreground, t.foreground);
    r.derived(&T::progress_bar, c.progress_bar_background, t.primary);
    r.derived(&T::ring, c.ring, t.blue);
    r.derived(&T::scrollbar, c.scrollbar_background, t.background);
    r.derived(&T::scrollbar_thumb, c.scrollbar_thumb_background, t.accent);
    r.derived(&T::scrollbar_thumb_hover, c.scrollbar_thumb_hover_background, t.scrollbar_thumb);
    r.derived(&T::selection, c.selection_background, t.primary);
    r.derived(&T::sidebar, c.sidebar_background, t.background);
    r.derived(&T::sidebar_accent, c.sidebar_accent_background, t.accent);
    r.derived(&T::sidebar_accent_foreground, c.sidebar_accent_foreground, t.accent_foreground);
    r.derived(&T::sidebar_border, c.sidebar_border, t.border);
    r.derived(&T::sidebar_foreground, c.sidebar_foreground, t.foreground);
    r.derived(&T::sidebar_primary, c.sidebar_primary_background, t.primary);
    r.derived(&T::sidebar_primary_foreground, c.sidebar_primary_foreground, t.primary_foreground);
    r.derived(&T::skeleton, c.skeleton_background, t.secondary);
    r.derived(&T::slider, c.slider_background, t.primary);
    r.derived(&T::slider_thumb, c.slider_thumb_background, t.primary_foreground);
    r.derived(&T::switch_, c.switch_background, t.secondary);
    r.derived(&T::switch_thumb, c.switch_thumb_background, t.background);
    r.derived(&T::tab, c.tab_background, t.background);
    r.derived(&T::tab_active, c.tab_active_background, t.background);
    r.derived(&T::tab_active_foreground, c.tab_active_foreground, t.foreground);
    r.derived(&T::tab_bar, c.tab_bar_background, t.background);
    r.derived(&T::tab_bar_segmented, c.tab_bar_segmented_background, t.secondary);
    r.derived(&T::tab_foreground, c.tab_foreground, t.foreground);
    // The table roles mirror the list roles resolved above, so a configuration that styles lists
    // styles tables as well until it sets table keys.
    r.derived(&T::table, c.table_background, t.list);
    r.derived(&T::table_active, c.table_active_background, t.list_active);
    r.derived(&T::table_active_border, c.table_active_border, t.list_active_border);
    r.derived(&T::table_even, c.table_even_background, t.list_even);
    r.derived(&T::table_head, c.table_head_background, t.list_head);
    r.derived(&T::table_head_foreground, c.table_head_foreground, t.muted_foreground);
    r.derived(&T::table_hover, c.table_hover_background, t.list_hover);
    r.derived(&T::table_row_border, c.table_row_border, t.border);
    r.derived(&T::title_bar, c.title_bar_background, t.background);
    r.derived(&T::title_bar_border, c.title_bar_border, t.border);
    r.derived(&T::tiles, c.tiles_background, t.background);
    // The last of the base roles. No other fallback reads it, so unlike the others its place in
    // the sequence does not matter.
    r.base_role(&T::overlay, c.overlay);
    r.derived(&T::window_border, c.window_border, t.border);

    // The limits apply to configured colours as well as fallbacks and never raise an alpha:
    // "#ff000080", about 0.5, drops to 0.2, while 0.1 stays 0.1. They have to follow the
    // assignments above, which would otherwise overwrite them.
    t.list_active = set_alpha(t.list_active, std::min(t.list_active.a, 0.2f));
    t.table_active = set_alpha(t.table_active, std::min(t.table_active.a, 0.2f));
    // Selection falls back to the primary colour itself, so an opaque primary ends up here with
    // alpha 0.3.
    t.selection = set_alpha(t.selection, std::min(t.selection.a, 0.3f));
}

// Returns another handle to the shared built-in set, not a copy of the colours. The first call may
// build the whole built-in map.
std::shared_ptr<const ThemeColor> ThemeColor::default_light() { return builtin_mode_theme(ThemeMode::Light).colors; }
std::shared_ptr<const ThemeColor> ThemeColor::default_dark() { return builtin_mode_theme(ThemeMode::Dark).colors; }

const Hsla* ThemeColor::by_key(std::string_view key) const {
    // A linear scan with exact comparison. The pointer returned refers into this object: it must
    // not outlive it, and it shows new values once apply_config runs on the same set.
    for (const ThemeColorRole& role : kThemeColorRoles) {
        if (role.key == key) return &(this->*role.field);
    }
    return nullptr;
}

}  // namespace quenril
