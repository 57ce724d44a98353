// The colour schemes of buttons: for each variant, the background, border and text of its normal,
// hover, pressed, selected and disabled looks, read from the theme's colour roles at each render.
#pragma once

#include <cstdint>

#include "platform/ui/color.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

struct ButtonCustomVariant {
    platform::ui::Hsla color, foreground, border, hover, active;
    bool shadow = false;
    bool operator==(const ButtonCustomVariant&) const = default;
};

struct ButtonVariantStyle {
    platform::ui::Hsla bg, border, fg;
    bool underline = false;
    bool shadow = false;
    bool operator==(const ButtonVariantStyle&) const = default;
};

struct ButtonVariant {
    enum class Kind : std::uint8_t { Primary, Secondary, Danger, Info, Success, Warning, Ghost, Link, Text, Custom };
    Kind kind = Kind::Secondary;
    ButtonCustomVariant custom;  // for `Kind::Custom` only

    static ButtonVariant of(Kind kind) { return {kind, {}}; }
    static ButtonVariant with_custom(ButtonCustomVariant custom) { return {Kind::Custom, custom}; }

    platform::ui::Hsla text_color(const Theme& theme, bool outline) const;
    platform::ui::Hsla border_color(const Theme& theme, platform::ui::Hsla bg, bool outline) const;
    ButtonVariantStyle normal_style(const Theme& theme, bool outline) const;
    ButtonVariantStyle hover_style(const Theme& theme, bool outline) const;
    ButtonVariantStyle active_style(const Theme& theme, bool outline) const;
    ButtonVariantStyle selected_style(const Theme& theme, bool outline) const;
    ButtonVariantStyle disabled_style(const Theme& theme, bool outline) const;
    // Link and Text buttons keep their natural size.
    bool sized() const { return kind != Kind::Link && kind != Kind::Text; }
};

}  // namespace quenril
