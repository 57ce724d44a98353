/*
 * Chooses a tab's look by a switch over the variant's kind, combining fixed border widths and
 * radii with colours taken from the theme passed in. `look` makes a style whose body plate is
 * invisible, and `with_plate` fills the plate in for the kinds that use one. Sizes come from
 * constant rows, one per component size, with separate figures for Underline. Nothing is cached,
 * so a changed theme shows at the next call.
 */
#include "quenril/src/tab/tab_variant.hpp"

namespace quenril {

namespace pui = platform::ui;

namespace {

// Hue 0, saturation 0, lightness 1, alpha 0: invisible, like the theme's transparent.
constexpr pui::Hsla kClearWhite{0.0f, 0.0f, 1.0f, 0.0f};
// Well above half the tallest outer height below, 44 / 2 = 22.
constexpr float kPill = 99.0f;

// The third width is the bottom edge: Classic leaves it open, while Underline draws nothing else.
constexpr pui::Edges<float> kClassicSides{1, 1, 0, 1};
constexpr pui::Edges<float> kAllSides{1, 1, 1, 1};
constexpr pui::Edges<float> kNoSides{0, 0, 0, 0};
constexpr pui::Edges<float> kUnderSide{0, 0, 2, 0};

// The plate starts as clear white with radius 0 and no shadow, so a kind without a plate needs no
// further call.
TabStyle look(pui::Edges<float> sides, pui::Hsla border, pui::Hsla background, pui::Hsla foreground, float radius) {
    return TabStyle{sides, border, background, foreground, radius, kClearWhite, 0.0f, false};
}

// Works on its own copy and replaces only the three plate fields; borders, colours and outer
// radius stay as `look` set them.
TabStyle with_plate(TabStyle s, pui::Hsla inner, float inner_radius, bool shadow = false) {
    s.inner_background = inner;
    s.inner_radius = inner_radius;
    s.inner_shadow = shadow;
    return s;
}

}  // namespace

// A kind has the same border widths in its normal, hovered and disabled looks, selected or not.
// Sides that should not show get a transparent colour instead of width 0, so a change of state
// recolours a tab without moving its content.
TabStyle TabVariant::normal_style(bool selected, const Theme& theme) const {
    const auto& c = theme.colors;
    const pui::Hsla none = theme.transparent;
    switch (kind) {
        case Classic:
            return selected ? look(kClassicSides, c.border, c.tab_active, c.tab_active_foreground, 0)
                            : look(kClassicSides, none, none, c.tab_foreground, 0);
        case Outline:
            return selected ? look(kAllSides, c.primary, none, c.primary, kPill)
                            : look(kAllSides, c.border, none, c.tab_foreground, kPill);
        case Pill:
            return selected ? look(kNoSides, kClearWhite, c.primary, c.primary_foreground, kPill)
                            : look(kNoSides, kClearWhite, none, c.foreground, kPill);
        case Segmented:
            return selected ? with_plate(look(kNoSides, kClearWhite, none, c.tab_active_foreground, 0), c.background,
                                         theme.radius, true)
                            : with_plate(look(kNoSides, kClearWhite, none, c.tab_foreground, 0), kClearWhite, theme.radius);
        case Underline:
            return selected ? look(kUnderSide, c.primary, none, c.tab_active_foreground, 0)
                            : with_plate(look(kUnderSide, none, none, c.tab_foreground, 0), none, theme.radius);
    }
    // Reached only when `kind` holds none of the enumerators; it gives the unselected Classic
    // look.
    return look(kClassicSides, none, none, c.tab_foreground, 0);
}

TabStyle TabVariant::hovered_style(bool selected, const Theme& theme) const {
    const auto& c = theme.colors;
    const pui::Hsla none = theme.transparent;
    switch (kind) {
        case Classic: return look(kClassicSides, none, none, c.tab_foreground, 0);
        case Outline: return look(kAllSides, c.border, c.secondary_hover, c.secondary_foreground, kPill);
        case Pill: return look(kNoSides, kClearWhite, c.secondary, c.secondary_foreground, kPill);
        // The one hovered look that depends on `selected`: the selected plate keeps its
        // background, but without the shadow of the normal look.
        case Segmented:
            return with_plate(look(kNoSides, kClearWhite, none, c.tab_foreground, 0), selected ? c.background : none,
                              theme.radius);
        case Underline: return with_plate(look(kUnderSide, none, none, c.tab_foreground, 0), none, theme.radius);
    }
    return look(kClassicSides, none, none, c.tab_foreground, 0);
}

TabStyle TabVariant::disabled_style(bool selected, const Theme& theme) const {
    const auto& c = theme.colors;
    const pui::Hsla none = theme.transparent;
    const pui::Hsla muted = c.muted_foreground;
    switch (kind) {
        case Classic: return look(kClassicSides, selected ? c.border : none, none, muted, 0);
        case Outline: return look(kAllSides, selected ? c.primary : c.border, none, muted, kPill);
        // A selected pill keeps its own colours at half opacity, so it can still be told from the
        // unselected ones, which are merely muted.
        case Pill:
            return selected ? look(kNoSides, kClearWhite, c.primary.opacity(0.5f), c.primary_foreground.opacity(0.5f), kPill)
                            : look(kNoSides, kClearWhite, none, muted, kPill);
        case Segmented:
            return with_plate(look(kNoSides, kClearWhite, c.tab_bar, muted, 0), selected ? c.background : none, theme.radius);
        case Underline: return look(kUnderSide, selected ? c.border : none, none, muted, theme.radius);
    }
    return look(kClassicSides, none, none, muted, 0);
}

TabSize tab_size(ComponentSize size, TabVariant variant) {
    // Inner heights by variant, in the order of `TabVariant::Kind`.
    struct Row {
        float outer, outer_underline;
        float inner[5];
        float padding, margin_top, margin_bottom, text, icon;
    };
    static constexpr Row kXSmall{20, 26, {18, 18, 18, 16, 20}, 8, 1, 2, 0.75f, 0.625f};
    static constexpr Row kSmall{24, 30, {22, 22, 22, 20, 22}, 10, 2, 3, 0.875f, 0.875f};
    static constexpr Row kMedium{32, 36, {30, 26, 26, 24, 26}, 12, 3, 4, 0.875f, 1.0f};
    static constexpr Row kLarge{36, 44, {36, 36, 36, 28, 32}, 16, 5, 6, 1.0f, 1.0f};
    // Sizes that pick no row of their own keep this one.
    const Row* row = &kMedium;
    switch (size.kind) {
        case ComponentSize::Kind::XSmall: row = &kXSmall; break;
        case ComponentSize::Kind::Small: row = &kSmall; break;
        case ComponentSize::Kind::Large: row = &kLarge; break;
        case ComponentSize::Kind::Pixels:
        case ComponentSize::Kind::Medium: break;
    }
    const bool underline = variant.kind == TabVariant::Underline;
    return TabSize{underline ? row->outer_underline : row->outer,
                   row->inner[variant.kind],
                   underline ? 0.0f : row->padding,
                   underline ? row->margin_top : 0.0f,
                   underline ? row->margin_bottom : 0.0f,
                   row->text,
                   row->icon};
}

}  // namespace quenril
