/*
 * Works out a button's colours from its variant, the outline flag and the theme, one function per
 * state. Most states follow the same path: choose the background, hand it to border_color(), which
 * may repeat it so that the border does not show, then take the text from text_color() or a
 * state-specific colour. The disabled look sets its border and text itself. Nothing is stored, so
 * a theme change shows as soon as the styles are asked for again.
 */
#include "quenril/src/button/button_variant.hpp"

namespace quenril {

namespace pui = platform::ui;
using Kind = ButtonVariant::Kind;

namespace {

// The four roles of a filled variant.
struct Roles {
    // roles_of() fills these by position, so their order here must match its lists.
    pui::Hsla background, foreground, hover, active;
};

// Kinds without roles of their own fall back to the secondary ones; callers deal with Ghost, Link,
// Text and Custom before coming here.
Roles roles_of(Kind kind, const ThemeColor& c) {
    switch (kind) {
        case Kind::Primary: return {c.primary, c.primary_foreground, c.primary_hover, c.primary_active};
        case Kind::Danger: return {c.danger, c.danger_foreground, c.danger_hover, c.danger_active};
        case Kind::Info: return {c.info, c.info_foreground, c.info_hover, c.info_active};
        case Kind::Success: return {c.success, c.success_foreground, c.success_hover, c.success_active};
        case Kind::Warning: return {c.warning, c.warning_foreground, c.warning_hover, c.warning_active};
        default: return {c.secondary, c.secondary_foreground, c.secondary_hover, c.secondary_active};
    }
}

// Secondary is filled too but is left out: outlined, it keeps its usual text colour and takes the
// theme's border colour.
bool is_coloured(Kind kind) {
    return kind == Kind::Primary || kind == Kind::Danger || kind == Kind::Info || kind == Kind::Success || kind == Kind::Warning;
}

// The ghost's hover and pressed backgrounds: the secondary background lighter in dark mode and
// darker in light mode, a little see-through.
pui::Hsla ghost_background(const Theme& theme, float dark, float light) {
    // The caller passes one factor for each mode, 1.1 and 0.9 for hover, 1.2 and 0.8 for pressed,
    // so pressing shifts the lightness further in the same direction.
    return theme.colors.secondary.scale_lightness(theme.mode == ThemeMode::Dark ? dark : light).opacity(0.8f);
}

}  // namespace

pui::Hsla ButtonVariant::text_color(const Theme& theme, bool outline) const {
    const auto& c = theme.colors;
    if (is_coloured(kind)) {
        Roles r = roles_of(kind, c);
        // Outlined, the button no longer has its own colour as a fill, so the text carries it: an
        // outlined Danger writes in `danger`, a filled one in `danger_foreground`.
        return outline ? r.background : r.foreground;
    }
    switch (kind) {
        case Kind::Link: return c.link;
        case Kind::Text: return c.foreground;
        case Kind::Custom: return outline ? custom.color : custom.foreground;
        default: return c.secondary_foreground;
    }
}

// `bg` must be the background already chosen for the state, since a filled button's border copies
// it. The outline flag makes no difference to Ghost, Link, Text or Custom.
pui::Hsla ButtonVariant::border_color(const Theme& theme, pui::Hsla bg, bool outline) const {
    switch (kind) {
        case Kind::Ghost:
        case Kind::Link:
        case Kind::Text: return theme.transparent;
        case Kind::Custom: return custom.border;
        case Kind::Secondary: return outline ? theme.colors.border : bg;
        default: return outline ? roles_of(kind, theme.colors).background : bg;
    }
}

ButtonVariantStyle ButtonVariant::normal_style(const Theme& theme, bool outline) const {
    // Kept for every outlined kind, including Ghost, Link and Text, which are transparent
    // otherwise.
    pui::Hsla bg = theme.colors.background;
    if (!outline) {
        if (kind == Kind::Custom) bg = custom.color;
        else if (kind == Kind::Ghost || kind == Kind::Link || kind == Kind::Text) bg = theme.transparent;
        else bg = roles_of(kind, theme.colors).background;
    }
    // A custom variant decides its shadow itself, outlined or not. Among the others, Info, Success
    // and Warning get none even when outlined; the button also needs the theme's own shadow
    // setting.
    bool shadow = kind == Kind::Custom ? custom.shadow
                                       : outline && (kind == Kind::Primary || kind == Kind::Secondary || kind == Kind::Danger);
    return {bg, border_color(theme, bg, outline), text_color(theme, outline), kind == Kind::Link, shadow};
}

// An outlined Danger shows `secondary_hover` behind a border and text in `danger`. The underline
// flag is false here, but the button takes just the three colours from this style, so a link's
// normal underline is not removed by it.
ButtonVariantStyle ButtonVariant::hover_style(const Theme& theme, bool outline) const {
    const auto& c = theme.colors;
    pui::Hsla bg;
    switch (kind) {
        case Kind::Ghost: bg = ghost_background(theme, 1.1f, 0.9f); break;
        case Kind::Link:
        case Kind::Text: bg = theme.transparent; break;
        case Kind::Custom: bg = outline ? c.secondary_hover : custom.hover; break;
        case Kind::Secondary: bg = c.secondary_hover; break;
        default: bg = outline ? c.secondary_hover : roles_of(kind, c).hover;
    }
    pui::Hsla fg = kind == Kind::Link ? c.link_hover : text_color(theme, outline);
    return {bg, border_color(theme, bg, outline), fg, false, false};
}

// Outlined coloured and custom kinds get a faint tint of their pressed colour, so that text in the
// variant's colour stays readable on it. Secondary uses its solid pressed colour either way.
ButtonVariantStyle ButtonVariant::active_style(const Theme& theme, bool outline) const {
    const auto& c = theme.colors;
    pui::Hsla bg;
    switch (kind) {
        case Kind::Ghost: bg = ghost_background(theme, 1.2f, 0.8f); break;
        case Kind::Link:
        case Kind::Text: bg = theme.transparent; break;
        case Kind::Custom: bg = outline ? custom.active.opacity(0.1f) : custom.active; break;
        case Kind::Secondary: bg = c.secondary_active; break;
        default: bg = outline ? roles_of(kind, c).active.opacity(0.1f) : roles_of(kind, c).active;
    }
    pui::Hsla fg = kind == Kind::Link   ? c.link_active
                   : kind == Kind::Text ? c.foreground.opacity(0.7f)
                                        : text_color(theme, outline);
    return {bg, border_color(theme, bg, outline), fg, false, false};
}

// Unlike the pressed look, an outlined button is filled here with the full active colour.
ButtonVariantStyle ButtonVariant::selected_style(const Theme& theme, bool outline) const {
    const auto& c = theme.colors;
    pui::Hsla bg;
    switch (kind) {
        case Kind::Link:
        case Kind::Text: bg = theme.transparent; break;
        case Kind::Custom: bg = custom.active; break;
        case Kind::Ghost: bg = c.secondary_active; break;
        default: bg = roles_of(kind, c).active;
    }
    // Outline is passed as false because of that solid fill: an outlined Danger has
    // `danger_foreground` text on `danger_active`, where the outlined text colour would be
    // `danger`. The border below still follows the real flag.
    pui::Hsla fg = kind == Kind::Link   ? c.link_active
                   : kind == Kind::Text ? c.foreground.opacity(0.7f)
                                        : text_color(theme, false);
    return {bg, border_color(theme, bg, outline), fg, false, false};
}

ButtonVariantStyle ButtonVariant::disabled_style(const Theme& theme, bool outline) const {
    const auto& c = theme.colors;
    pui::Hsla bg;
    switch (kind) {
        case Kind::Ghost:
        case Kind::Link:
        case Kind::Text: bg = theme.transparent; break;
        case Kind::Custom: bg = custom.color.opacity(0.15f); break;
        case Kind::Secondary: bg = c.secondary; break;  // its factor of 1.5 clamps to 1
        default: bg = roles_of(kind, c).background.opacity(0.15f);
    }
    // Copied before the outline case clears the background, so a plain disabled button has a
    // border that blends into its fill. Outlined, every kind gets the same faded border, even
    // Ghost, Link and Text, which have a transparent one in the other states.
    pui::Hsla border = bg;
    if (outline) {
        bg = theme.transparent;
        border = c.border.opacity(0.5f);
    }
    return {bg, border, c.muted_foreground.opacity(0.5f), false, false};
}

}  // namespace quenril
