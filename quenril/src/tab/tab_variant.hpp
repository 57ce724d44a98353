// The five looks of a tab and its sizes: for each variant the borders, colours, radii and body
// plate of its normal, hovered and disabled states, read from the theme at each render, and the
// heights, paddings and margins of each component size.
#pragma once

#include <cstdint>

#include "platform/ui/color.hpp"
#include "platform/ui/geometry.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

struct TabStyle {
    platform::ui::Edges<float> border_widths;  // px
    platform::ui::Hsla border_color;
    platform::ui::Hsla background;
    platform::ui::Hsla foreground;
    float radius = 0.0f;
    platform::ui::Hsla inner_background;  // the body plate
    float inner_radius = 0.0f;
    bool inner_shadow = false;
    bool operator==(const TabStyle&) const = default;
};

struct TabVariant {
    enum Kind : std::uint8_t { Classic, Outline, Pill, Segmented, Underline };
    Kind kind = Classic;

    constexpr TabVariant(Kind k = Classic) : kind(k) {}  // NOLINT: a kind is a variant
    bool operator==(const TabVariant&) const = default;

    TabStyle normal_style(bool selected, const Theme& theme) const;
    // Its radius is never drawn: a hovered tab keeps its normal radius.
    TabStyle hovered_style(bool selected, const Theme& theme) const;
    TabStyle disabled_style(bool selected, const Theme& theme) const;
};

// Pixels, except the text and icon sizes, which are rems.
struct TabSize {
    float outer;   // the tab's height
    float inner;   // the body's height
    float padding;  // left and right, around a label
    float margin_top, margin_bottom;  // around the body
    float text, icon;
};

// `Pixels` is drawn like `Medium`.
TabSize tab_size(ComponentSize size, TabVariant variant);

}  // namespace quenril
