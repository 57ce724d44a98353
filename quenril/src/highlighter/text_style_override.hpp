// The partial text style laid on a byte run by the highlighter and the diagnostics, and the
// colour value it carries.
//
// These stand in for the UI layer's colour and highlight style until that layer lands; both are
// plain values, so switching to the UI layer's types is a rename with a conversion at most.
#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenril {

// Hue, saturation, lightness and alpha, each 0..1.
struct HslaColor {
    float h = 0;
    float s = 0;
    float l = 0;
    float a = 0;

    bool operator==(const HslaColor&) const = default;

    static HslaColor from_rgba(uint32_t rgba);
    // Lays `over` on this colour at `over`'s alpha.
    HslaColor blend(HslaColor over) const;
    uint32_t to_rgba() const;
};

// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa".
tl::expected<HslaColor, std::string> parse_hex_color(std::string_view text);

enum class FontStyle : uint8_t { Normal, Italic };

struct UnderlineStyle {
    float thickness = 1;
    std::optional<HslaColor> color;
    bool wavy = false;

    bool operator==(const UnderlineStyle&) const = default;
};

struct StrikethroughStyle {
    float thickness = 1;
    std::optional<HslaColor> color;

    bool operator==(const StrikethroughStyle&) const = default;
};

// An absent field leaves the surrounding style unchanged.
struct TextStyleOverride {
    std::optional<HslaColor> color;
    std::optional<uint16_t> font_weight;
    std::optional<FontStyle> font_style;
    std::optional<HslaColor> background_color;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;
    std::optional<float> fade_out;

    bool operator==(const TextStyleOverride&) const = default;

    // The fields that `other` sets replace this style's.
    void refine(const TextStyleOverride& other);
};

}  // namespace quenril
