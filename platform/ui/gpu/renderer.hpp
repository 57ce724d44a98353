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

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "platform/ui/color.hpp"
#include "platform/ui/scene.hpp"

namespace platform::ui {

class TextSystem;
class AssetSource;
class FrameTargets;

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

// A rectangle of device pixels, rows counted from the top.
struct DeviceRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    std::int64_t area() const { return empty() ? 0 : std::int64_t{width} * height; }
    bool operator==(const DeviceRect&) const = default;
};

// The smallest rectangle holding both (an empty one holds nothing).
DeviceRect union_of(DeviceRect a, DeviceRect b);
// The pixels both hold.
DeviceRect intersection(DeviceRect a, DeviceRect b);
// Adds `r` to `parts`: joined with one it lies near (their union holds at most `near` pixels more
// than both) and the union again with the next, else as one more; past `most` rectangles the two
// whose union adds least become one. Rectangles so joined may overlap.
void add_joined(std::vector<DeviceRect>& parts, DeviceRect r, std::int64_t near, std::size_t most);

// What a kept picture shows: the size, scale, background and fonts of its last frame and, for
// every primitive of it, a fingerprint and the device pixels it can reach. `GlRenderer::draw_changes`
// compares the next scene with it.
class SceneDamage {
public:
    // The next frame paints everything (the picture was lost or remade).
    void reset() { valid_ = false; }

private:
    friend class GlRenderer;
    struct Print {
        std::uint64_t hash = 0;
        DeviceRect rect;
        // A glyph run's sprites: `sprites_[sprites_at, sprites_at + sprite_count)`.
        std::uint32_t sprites_at = 0, sprite_count = 0;
    };
    // A glyph's sprite as placed: its top-left corner in device pixels and its place in the atlas.
    struct Sprite {
        float x = 0, y = 0;
        std::uint16_t atlas_x = 0, atlas_y = 0, width = 0, height = 0;  // in the atlas (at most 1024 a side)
    };
    std::vector<Print> prints_;  // sorted by hash
    std::vector<Sprite> sprites_;
    std::uint64_t atlas_epoch_ = 0;  // the atlas `sprites_` lie in (the renderer's count of its resets)
    int width_ = 0, height_ = 0;
    float scale_ = 0;
    Hsla background_{};
    std::uint64_t text_revision_ = 0;  // the text system's: new fonts may shape any text anew
    bool valid_ = false;
};

class GlRenderer {
public:
    // Glyph runs draw only when `text_system` is the font text system (the fake has no glyphs);
    // SVG icons are read from `assets` (none: icons draw nothing). The shader programs come from
    // the binaries kept in `program_folder` where the GL takes them, else are linked and kept
    // there (program_cache.hpp); without a folder they are linked. The icons' masks are kept in
    // `icon_folder` (svg_rasterizer.hpp); without one every icon is drawn from its document.
    static tl::expected<std::unique_ptr<GlRenderer>, std::string> create(
        TextSystem& text_system, const AssetSource* assets = nullptr,
        std::optional<std::filesystem::path> program_folder = std::nullopt,
        std::optional<std::filesystem::path> icon_folder = std::nullopt);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Clears to `background` and paints `scene` into the bound framebuffer of `width` × `height`
    // device pixels (its own samples, if any, anti-alias paths).
    void draw(const Scene& scene, int width, int height, float scale_factor, Hsla background);
    // The same into the picture of `targets` (made for that size), through their scratch.
    void draw(const Scene& scene, int width, int height, float scale_factor, Hsla background, FrameTargets& targets);

    // Paints into the kept picture of `targets` only where `scene` differs from the frame `damage` remembers
    // (the whole picture when that frame had another size, scale, background or fonts, or was
    // reset). A primitive that moved, appeared, went or changed in any way counts where it was and
    // where it is; changes near each other make one rectangle, changes apart (two panels) a few,
    // which never overlap.
    // Each rectangle is cleared to `background` and every primitive reaching it painted again, in
    // order, from the last opaque quad that covers it all. Returns the rectangles painted (valid
    // until the next call); none when the scene draws what the picture already shows. `damage`
    // then remembers this scene. Where a path reaches a rectangle it is painted multisampled in
    // the scratch and resolved into the picture, elsewhere into the picture itself, before this
    // returns.
    std::span<const DeviceRect> draw_changes(const Scene& scene, int width, int height, float scale_factor, Hsla background,
                                             SceneDamage& damage, FrameTargets& targets);

    // Draw calls issued by the last `draw` (benchmarks and tests watch the batching).
    int last_draw_calls() const;
    // Glyph runs the last `draw` shaped and placed glyph by glyph: a run the kept picture's last
    // frame had is painted from the sprites placed then (tests watch it).
    int last_runs_placed() const;
    // How many of the shader programs came from kept binaries so far (the picture program is
    // made when the first picture is drawn).
    int programs_loaded() const;

private:
    GlRenderer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui
