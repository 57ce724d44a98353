// The scene: what one frame paints, in paint order. The renderer draws it; tests read its dump.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/color.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/text_system.hpp"

namespace platform::ui {

// Primitives are clipped to their content mask.
struct ContentMask {
    Bounds<Pixels> bounds;
    bool operator==(const ContentMask&) const = default;
};

struct Quad {
    Bounds<Pixels> bounds;
    ContentMask content_mask;
    Hsla background;
    Hsla border_color;
    Edges<Pixels> border_widths;
    BorderStyle border_style = BorderStyle::Solid;
    Corners<Pixels> corner_radii;
};

struct Shadow {
    Bounds<Pixels> bounds;
    ContentMask content_mask;
    Corners<Pixels> corner_radii;
    Hsla color;
    Pixels blur;
};

struct Underline {
    Point<Pixels> origin;
    Pixels width;
    Pixels thickness;
    Hsla color;
    bool wavy = false;
    ContentMask content_mask;
};

// A run of text in one font and colour, drawn from the left end of its baseline.
struct GlyphRun {
    Point<Pixels> baseline_origin;
    std::string text;
    Font font;
    Pixels font_size;
    Hsla color;
    ContentMask content_mask;
};

struct PathPrimitive {
    enum class Verb : std::uint8_t { MoveTo, LineTo, CubicTo, Close };
    struct Command {
        Verb verb;
        Point<Pixels> points[3];
    };
    std::vector<Command> commands;
    Hsla color;
    std::optional<Pixels> stroke_width;  // none: filled
    std::vector<Pixels> dash_pattern;
    ContentMask content_mask;
};

// Rotation (radians, clockwise) and scale about the centre of the bounds, then a translation.
struct Transformation {
    float rotation = 0.0f;
    Point<float> scale{1.0f, 1.0f};
    Point<Pixels> translation{};
    bool is_identity() const {
        return rotation == 0.0f && scale.x == 1.0f && scale.y == 1.0f && translation == Point<Pixels>{};
    }
    bool operator==(const Transformation&) const = default;
};

// A single-colour SVG asset drawn into `bounds`, tinted by `color`.
struct SvgPrimitive {
    Bounds<Pixels> bounds;
    std::string path;
    Hsla color;
    Transformation transformation;
    ContentMask content_mask;
};

// Decoded pixels: straight RGBA, rows top to bottom. `id` is unique per image (the renderer keeps
// one texture per id).
struct RenderImage {
    std::uint64_t id = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// A picture drawn into `bounds` from the `source` part of it (fractions of its size), with rounded
// corners.
struct ImagePrimitive {
    Bounds<Pixels> bounds;
    ContentMask content_mask;
    Corners<Pixels> corner_radii;
    std::shared_ptr<const RenderImage> image;
    Bounds<float> source{{0.0f, 0.0f}, {1.0f, 1.0f}};
};

using Primitive = std::variant<Quad, Shadow, Underline, GlyphRun, PathPrimitive, SvgPrimitive, ImagePrimitive>;

class Scene {
public:
    void clear() { primitives_.clear(); }
    // Built in place: a primitive is moved once, from the caller into the scene.
    template <typename P>
    void insert(P&& p) {
        primitives_.emplace_back(std::forward<P>(p));
    }
    const std::vector<Primitive>& primitives() const { return primitives_; }
    std::size_t size() const { return primitives_.size(); }

    // One line per primitive, in paint order, for tests:
    //   quad (0, 0, 100x50) bg #ff0000 border 1 #000000 radius 4
    //   text (8, 20) "Hello" 16px #000000
    std::string dump() const;

private:
    std::vector<Primitive> primitives_;
};

// "#rrggbb", or "#rrggbbaa" when alpha is below 1.
std::string color_hex(Hsla c);

}  // namespace platform::ui
