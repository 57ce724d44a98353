// The scene on OpenGL 3.3. One renderer serves every window of a GL context: `draw` paints a scene
// into the framebuffer bound at the time, in paint order, batching consecutive primitives of one
// kind into one instanced draw.
//
//  - quads, shadows and straight underlines: one signed-distance pipeline (rounded corners per
//    corner, borders, dashed borders, blurred shadows, content masks);
//  - glyphs and single-colour SVG icons: coverage sprites from one atlas, rasterised at the device size with four sub-pixel
//    positions, tinted by the run's colour;
//  - pictures: one texture per image, drawn with rounded corners;
//  - paths and wavy underlines: flattened on the CPU, filled (non-zero) or stroked (with dashes)
//    through the stencil, anti-aliased by the framebuffer's multisampling.
//
// Logical pixels are multiplied by the scale factor and quad edges are snapped to device pixels.
// The GL context must be current on the calling thread for every call.
#pragma once

#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "platform/ui/color.hpp"
#include "platform/ui/scene.hpp"

namespace platform::ui {

class TextSystem;
class AssetSource;

// One glyph of a shaped line placed in device pixels: `x` is the pen position plus the glyph's
// shaping offset (unrounded, for sub-pixel rasterising), `baseline` the row it sits on (whole
// pixels; a mark raised by shaping sits on a higher one).
struct GlyphPlacement {
    float x = 0.0f;
    float baseline = 0.0f;
};

// Where the renderer draws `glyph` of a line laid from `baseline_origin` (logical pixels) at
// `scale_factor`.
GlyphPlacement place_glyph(const ShapedGlyph& glyph, Point<Pixels> baseline_origin, float scale_factor);

class GlRenderer {
public:
    // Glyph runs draw only when `text_system` is the font text system (the fake has no glyphs);
    // SVG icons are read from `assets` (none: icons draw nothing).
    static tl::expected<std::unique_ptr<GlRenderer>, std::string> create(TextSystem& text_system,
                                                                          const AssetSource* assets = nullptr);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Clears to `background` and paints `scene` into a framebuffer of `width` × `height` device
    // pixels.
    void draw(const Scene& scene, int width, int height, float scale_factor, Hsla background);

    // Draw calls issued by the last `draw` (benchmarks and tests watch the batching).
    int last_draw_calls() const;

private:
    GlRenderer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui
