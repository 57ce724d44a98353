/*
 * Layers one partial style over another field by field: a field absent in `other` keeps its
 * earlier value, and where both set one the later style wins.
 */
#include "quenril/src/highlighter/text_style_override.hpp"

namespace quenril {

void TextStyleOverride::refine(const TextStyleOverride& other) {
    if (other.color) color = other.color;
    if (other.font_weight) font_weight = other.font_weight;
    if (other.font_style) font_style = other.font_style;
    if (other.background_color) background_color = other.background_color;
    if (other.underline) underline = other.underline;
    if (other.strikethrough) strikethrough = other.strikethrough;
    if (other.fade_out) fade_out = other.fade_out;
}

}  // namespace quenril
