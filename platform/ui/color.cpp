/*
 * Converts colours between hex text, packed integers, RGB and HSL, and measures and adjusts
 * contrast. Text and integers become Rgba first, and to_hsla then gives the Hsla form. Blending
 * and luminance need real channel values, so they go back through to_rgba. Luminance feeds
 * contrast_ratio, which with_contrast calls repeatedly while it searches for a lightness.
 */
#include "platform/ui/color.hpp"

#include "platform/text/unicode.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace platform::ui {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

tl::expected<Rgba, std::string> Rgba::parse_hex(std::string_view text) {
    std::string_view s = platform::text::trim(text);
    if (s.empty() || s.front() != '#') return tl::unexpected(fmt::format("invalid colour {:?}: missing '#'", std::string(text)));
    s.remove_prefix(1);
    if (s.size() != 3 && s.size() != 4 && s.size() != 6 && s.size() != 8)
        return tl::unexpected(fmt::format("invalid colour {:?}: expected 3, 4, 6 or 8 digits", std::string(text)));
    // Every digit is checked before decoding, so hex_digit cannot return -1 in the arithmetic
    // below.
    for (char c : s)
        if (hex_digit(c) < 0)
            return tl::unexpected(fmt::format("invalid colour {:?}: not a hexadecimal digit", std::string(text)));
    // Alpha starts at 1 and is overwritten only when the text has a fourth channel.
    float channels[4] = {0, 0, 0, 1};
    bool short_form = s.size() <= 4;
    std::size_t count = short_form ? s.size() : s.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        // Multiplying by 17 repeats a short digit: 8 becomes 136, the same as 88 in the long form.
        int byte = short_form ? hex_digit(s[i]) * 17 : hex_digit(s[2 * i]) * 16 + hex_digit(s[2 * i + 1]);
        channels[i] = static_cast<float>(byte) / 255.0f;
    }
    return Rgba{channels[0], channels[1], channels[2], channels[3]};
}

Rgba Rgba::from_u32(std::uint32_t v) {
    return Rgba{static_cast<float>((v >> 16) & 0xFF) / 255.0f, static_cast<float>((v >> 8) & 0xFF) / 255.0f,
                static_cast<float>(v & 0xFF) / 255.0f, 1.0f};
}

Hsla Rgba::to_hsla() const {
    float max = std::max({r, g, b});
    float min = std::min({r, g, b});
    float l = (max + min) * 0.5f;
    float d = max - min;
    float s = 0.0f;
    // Lightness 0 or 1 would make the divisor zero, so black and white keep saturation 0.
    if (l != 0.0f && l != 1.0f) s = l < 0.5f ? d / (2.0f * l) : d / (2.0f - 2.0f * l);
    float h = 0.0f;
    if (d != 0.0f) {
        if (r == max) {
            float m = std::fmod((g - b) / d, 6.0f);
            // fmod keeps the sign of its dividend, so a red with more blue than green comes out
            // negative: channels 1, 0, 0.5 give -0.5, wrapped to 5.5, hue 0.917.
            if (m < 0.0f) m += 6.0f;
            h = m / 6.0f;
        } else if (g == max) {
            h = ((b - r) / d + 2.0f) / 6.0f;
        } else {
            h = ((r - g) / d + 4.0f) / 6.0f;
        }
    }
    return Hsla{h, s, l, a};
}

std::string Rgba::to_hex() const {
    return fmt::format("#{:02x}{:02x}{:02x}", channel_to_byte(r), channel_to_byte(g), channel_to_byte(b));
}

tl::expected<Hsla, std::string> Hsla::parse_hex(std::string_view text) {
    return Rgba::parse_hex(text).map([](const Rgba& c) { return c.to_hsla(); });
}

Rgba Hsla::to_rgba() const {
    float c = (1.0f - std::fabs(2.0f * l - 1.0f)) * s;
    float h6 = 6.0f * h;
    float x = c * (1.0f - std::fabs(std::fmod(h6, 2.0f) - 1.0f));
    float m = l - c / 2.0f;
    int k = static_cast<int>(std::floor(h6));
    // Hue 1 gives h6 = 6, which belongs to the same sector as hue 0.
    if (k == 6) k = 0;
    if (k < 0 || k > 6) k = 5;
    float rgb[3];
    switch (k) {
        case 0:
            rgb[0] = c;
            rgb[1] = x;
            rgb[2] = 0;
            break;
        case 1:
            rgb[0] = x;
            rgb[1] = c;
            rgb[2] = 0;
            break;
        case 2:
            rgb[0] = 0;
            rgb[1] = c;
            rgb[2] = x;
            break;
        case 3:
            rgb[0] = 0;
            rgb[1] = x;
            rgb[2] = c;
            break;
        case 4:
            rgb[0] = x;
            rgb[1] = 0;
            rgb[2] = c;
            break;
        default:
            rgb[0] = c;
            rgb[1] = 0;
            rgb[2] = x;
            break;
    }
    // scale_lightness can push l above 1; the clamp holds the resulting channels at 1.
    auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return Rgba{clamp01(rgb[0] + m), clamp01(rgb[1] + m), clamp01(rgb[2] + m), a};
}

Hsla Hsla::opacity(float factor) const { return Hsla{h, s, l, a * std::clamp(factor, 0.0f, 1.0f)}; }
Hsla Hsla::alpha(float value) const { return Hsla{h, s, l, std::clamp(value, 0.0f, 1.0f)}; }
Hsla Hsla::scale_lightness(float factor) const { return Hsla{h, s, l * factor, a}; }

Hsla Hsla::blend(Hsla top) const {
    if (top.a >= 1.0f) return top;
    if (top.a <= 0.0f) return *this;
    Rgba bottom_rgb = to_rgba();
    Rgba top_rgb = top.to_rgba();
    float t = top.a;
    // Weighted mean per RGB channel: white at alpha 0.25 over black gives 0.25 in each.
    Rgba mixed{top_rgb.r * t + bottom_rgb.r * (1 - t), top_rgb.g * t + bottom_rgb.g * (1 - t),
               top_rgb.b * t + bottom_rgb.b * (1 - t), a};
    return mixed.to_hsla();
}

Hsla rgb(std::uint32_t v) { return Rgba::from_u32(v).to_hsla(); }

Hsla rgba(std::uint32_t v) {
    Rgba c = Rgba::from_u32(v >> 8);
    c.a = static_cast<float>(v & 0xFF) / 255.0f;
    return c.to_hsla();
}

std::uint8_t channel_to_byte(float v) {
    // The clamp must precede the cast, since converting an out-of-range float to a byte is
    // undefined. 0.5 gives 127.5, stored as 127.
    float scaled = std::clamp(v * 255.0f, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(scaled);
}

float relative_luminance(Hsla color) {
    const Rgba c = color.to_rgba();
    const auto linear = [](float v) {
        v = std::clamp(v, 0.0f, 1.0f);
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}

float contrast_ratio(Hsla a, Hsla b) {
    const float la = relative_luminance(a), lb = relative_luminance(b);
    // The 0.05 terms keep the divisor above zero, and max over min makes the argument order
    // irrelevant.
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// Hue, saturation and alpha stay as given. The 0.179 threshold is the background luminance at
// which black and white contrast equally, about 4.6 to 1.
Hsla with_contrast(Hsla color, Hsla background, float ratio) {
    if (contrast_ratio(color, background) >= ratio) return color;
    // Toward the end that can reach the ratio: black on a light background, white on a dark one.
    const bool darken = relative_luminance(background) > 0.179f;
    const float target = darken ? 0.0f : 1.0f;
    // Contrast grows steadily as the lightness moves toward that end: halve the step in between.
    float near = color.l, far = target;
    // Throughout, near misses the ratio and far meets it, unless far is still the untested end.
    // Twenty halvings shrink the gap below a millionth.
    for (int i = 0; i < 20; ++i) {
        const float mid = (near + far) / 2.0f;
        Hsla probe = color;
        probe.l = mid;
        if (contrast_ratio(probe, background) >= ratio) far = mid;
        else near = mid;
    }
    color.l = far;
    return color;
}

}  // namespace platform::ui
