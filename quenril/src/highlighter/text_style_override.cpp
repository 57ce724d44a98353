#include "quenril/src/highlighter/text_style_override.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quenril {

HslaColor HslaColor::from_rgba(uint32_t rgba) {
    float r = static_cast<float>((rgba >> 24) & 0xff) / 255.0f;
    float g = static_cast<float>((rgba >> 16) & 0xff) / 255.0f;
    float b = static_cast<float>((rgba >> 8) & 0xff) / 255.0f;
    float a = static_cast<float>(rgba & 0xff) / 255.0f;
    float max = std::max({r, g, b});
    float min = std::min({r, g, b});
    float delta = max - min;
    float l = (max + min) / 2.0f;
    float s = 0;
    float h = 0;
    if (delta > 0) {
        s = l > 0.5f ? delta / (2.0f - max - min) : delta / (max + min);
        if (max == r) {
            h = (g - b) / delta + (g < b ? 6.0f : 0.0f);
        } else if (max == g) {
            h = (b - r) / delta + 2.0f;
        } else {
            h = (r - g) / delta + 4.0f;
        }
        h /= 6.0f;
    }
    return {h, s, l, a};
}

uint32_t HslaColor::to_rgba() const {
    auto channel = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    float r = l, g = l, b = l;
    if (s > 0) {
        float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
        float p = 2 * l - q;
        auto hue = [p, q](float t) {
            if (t < 0) t += 1;
            if (t > 1) t -= 1;
            if (t < 1.0f / 6) return p + (q - p) * 6 * t;
            if (t < 1.0f / 2) return q;
            if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
            return p;
        };
        r = hue(h + 1.0f / 3);
        g = hue(h);
        b = hue(h - 1.0f / 3);
    }
    return channel(r) << 24 | channel(g) << 16 | channel(b) << 8 | channel(a);
}

HslaColor HslaColor::blend(HslaColor over) const {
    uint32_t below = to_rgba();
    uint32_t above = over.to_rgba();
    float t = std::clamp(over.a, 0.0f, 1.0f);
    auto mix = [t](uint32_t x, uint32_t y, int shift) {
        float a = static_cast<float>((x >> shift) & 0xff);
        float b = static_cast<float>((y >> shift) & 0xff);
        return static_cast<uint32_t>(std::lround(a + (b - a) * t)) << shift;
    };
    uint32_t alpha = below & 0xff;
    return from_rgba(mix(below, above, 24) | mix(below, above, 16) | mix(below, above, 8) | alpha);
}

tl::expected<HslaColor, std::string> parse_hex_color(std::string_view text) {
    auto fail = [text](std::string_view why) {
        return tl::unexpected(fmt::format("invalid RGBA hex color: '{}'. {}", text, why));
    };
    if (text.empty() || text.front() != '#') return fail("expected a leading '#'");
    std::string_view digits = text.substr(1);
    uint32_t value = 0;
    for (char c : digits) {
        uint32_t nibble = 0;
        if (c >= '0' && c <= '9') {
            nibble = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            nibble = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            nibble = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return fail("invalid hexadecimal digit");
        }
        value = value << 4 | nibble;
    }
    auto expand = [](uint32_t nibbles, int count) {
        uint32_t out = 0;
        for (int i = count - 1; i >= 0; --i) out = out << 8 | ((nibbles >> (i * 4)) & 0xf) * 0x11;
        return out;
    };
    switch (digits.size()) {
        case 3: return HslaColor::from_rgba(expand(value, 3) << 8 | 0xff);
        case 4: return HslaColor::from_rgba(expand(value, 4));
        case 6: return HslaColor::from_rgba(value << 8 | 0xff);
        case 8: return HslaColor::from_rgba(value);
        default: return fail("expected 3, 4, 6 or 8 hexadecimal digits");
    }
}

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
