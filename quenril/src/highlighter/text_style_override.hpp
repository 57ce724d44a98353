// The partial text style laid on a byte run by the highlighter and the diagnostics, drawn by
// code blocks and by the text input.
#pragma once

#include "platform/ui/color.hpp"

#include <cstdint>
#include <optional>

namespace quenril {

using platform::ui::Hsla;

enum class FontStyle : uint8_t { Normal, Italic };

struct UnderlineStyle {
    float thickness = 1;
    std::optional<Hsla> color;
    bool wavy = false;

    bool operator==(const UnderlineStyle&) const = default;
};

struct StrikethroughStyle {
    float thickness = 1;
    std::optional<Hsla> color;

    bool operator==(const StrikethroughStyle&) const = default;
};

// An absent field leaves the surrounding style unchanged.
struct TextStyleOverride {
    std::optional<Hsla> color;
    std::optional<uint16_t> font_weight;
    std::optional<FontStyle> font_style;
    std::optional<Hsla> background_color;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;
    std::optional<float> fade_out;

    bool operator==(const TextStyleOverride&) const = default;

    // The fields that `other` sets replace this style's.
    void refine(const TextStyleOverride& other);
};

}  // namespace quenril
