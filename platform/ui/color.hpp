// Colours: Hsla (hue as a fraction of a turn, saturation, lightness and alpha in 0..1), the
// colour type of every style, and Rgba for conversions and the renderer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace platform::ui {

struct Hsla;

struct Rgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    bool operator==(const Rgba&) const = default;

    // Reads "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" (either case), after trimming white space.
    static tl::expected<Rgba, std::string> parse_hex(std::string_view text);
    // 0xRRGGBB with alpha 1.
    static Rgba from_u32(std::uint32_t rgb);

    Hsla to_hsla() const;
    // "#rrggbb" in lower case; the alpha is not written.
    std::string to_hex() const;
};

struct Hsla {
    float h = 0.0f;
    float s = 0.0f;
    float l = 0.0f;
    float a = 0.0f;

    bool operator==(const Hsla&) const = default;

    static tl::expected<Hsla, std::string> parse_hex(std::string_view text);

    // The CSS Color HSL-to-RGB conversion on 32-bit floats; hue 1 equals hue 0.
    Rgba to_rgba() const;

    bool is_transparent() const { return a <= 0.0f; }
    // Alpha multiplied by `factor`, the factor clamped to 0..1 first.
    Hsla opacity(float factor) const;
    // Alpha replaced by `alpha`, clamped to 0..1.
    Hsla alpha(float alpha) const;
    // Lightness multiplied by `factor`; not clamped.
    Hsla scale_lightness(float factor) const;
    // `top` composited over this colour; the result keeps this colour's alpha.
    Hsla blend(Hsla top) const;
};

constexpr Hsla hsla(float h, float s, float l, float a) { return Hsla{h, s, l, a}; }
constexpr Hsla transparent() { return Hsla{0, 0, 0, 0}; }
constexpr Hsla black() { return Hsla{0, 0, 0, 1}; }
constexpr Hsla white() { return Hsla{0, 0, 1, 1}; }
// 0xRRGGBB with alpha 1.
Hsla rgb(std::uint32_t rgb);
// 0xRRGGBBAA.
Hsla rgba(std::uint32_t rgba);

// A channel in 0..1 as a byte: scaled by 255, clamped, truncated toward zero.
std::uint8_t channel_to_byte(float v);

// The WCAG relative luminance of the colour's opaque value (sRGB channels linearised), 0..1.
float relative_luminance(Hsla color);
// The WCAG contrast ratio of two opaque colours, 1 (alike) to 21 (black on white).
float contrast_ratio(Hsla a, Hsla b);
// `color` with its lightness moved, toward black on a light background and toward white on a
// dark one, just far enough to reach `ratio` against `background` (as far as the end allows).
Hsla with_contrast(Hsla color, Hsla background, float ratio);

}  // namespace platform::ui
