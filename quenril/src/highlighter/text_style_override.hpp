// The partial text style laid on a byte run by the highlighter and the diagnostics, drawn by
// code blocks and by the text input over the surrounding text style.
#pragma once

#include "platform/ui/color.hpp"
#include "platform/ui/style.hpp"

#include <cstdint>
#include <optional>

namespace quenril {

using platform::ui::FontStyle;
using platform::ui::Hsla;
using platform::ui::StrikethroughStyle;
using platform::ui::UnderlineStyle;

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
