// The scene: what one frame paints, in paint order. The renderer draws it; tests read its dump.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/ui/color.hpp"
#include "platform/ui/element_id.hpp"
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

// Where a run stands in the rows a text element laid its text out in, for checks on the scene:
// `Start` begins a row, `Wrapped` begins a row that the layout wrapped a line onto (the line goes
// on from the row painted just before it), `Along` goes on along the row of the glyph run painted
// just before it; `None` is text that no layout placed in rows.
enum class RowPlace : std::uint8_t { None, Start, Wrapped, Along };

// A run of text in one font and colour, drawn from the left end of its baseline.
struct GlyphRun {
    Point<Pixels> baseline_origin;
    std::string text;
    Font font;
    Pixels font_size;
    Hsla color;
    ContentMask content_mask;
    RowPlace row_place = RowPlace::None;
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
    bool is_identity() const { return rotation == 0.0f && scale.x == 1.0f && scale.y == 1.0f && translation == Point<Pixels>{}; }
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

// An element with an id as the frame placed it: its bounds, the part of them its content mask
// leaves visible, and the primitives painted while it painted (its descendants' included).
// `parent`: the enclosing element with an id; the parents spell the global id (views left out).
struct PaintedElement {
    static constexpr std::uint32_t kNone = UINT32_MAX;
    ElementId id;
    std::uint32_t parent = kNone;
    Bounds<Pixels> bounds;
    Bounds<Pixels> visible;
    std::uint32_t primitives_begin = 0;
    std::uint32_t primitives_end = 0;
};

class Scene {
public:
    // The element records and the primitives stay allocated: a frame overwrites the last one's in
    // place, so ids that fit a short string cost no allocation, and a frame touches its
    // primitives once, as it paints them, rather than once more when the frame they replace is
    // destroyed. A scene that held an image destroys its primitives here, so that an image is
    // not kept past the frames that drew it.
    void clear();
    // Moved once, from the caller into the scene, over the primitive the last frame left there.
    template <typename P>
    void insert(P&& p) {
        if constexpr (std::is_same_v<std::remove_cvref_t<P>, ImagePrimitive>) holds_image_ = true;
        else if constexpr (std::is_same_v<std::remove_cvref_t<P>, Primitive>) holds_image_ |= std::holds_alternative<ImagePrimitive>(p);
        if (size_ < primitives_.size()) primitives_[size_] = std::forward<P>(p);
        else primitives_.emplace_back(std::forward<P>(p));
        ++size_;
    }
    std::span<const Primitive> primitives() const { return {primitives_.data(), size_}; }
    std::size_t size() const { return size_; }
    // Destroys what an earlier frame left past this frame's primitives (once the frame is painted).
    void drop_unused();

    // Records an element with an id; returns its index for `element(i)` and as a parent.
    std::uint32_t add_element(const ElementId& id, std::uint32_t parent, Bounds<Pixels> bounds, Bounds<Pixels> visible);
    PaintedElement& element(std::uint32_t index) { return elements_[index]; }
    std::span<const PaintedElement> elements() const { return {elements_.data(), element_count_}; }
    // The ids from the outermost recorded ancestor down to element `index`, joined by '/'.
    std::string element_path(std::uint32_t index) const;

    // Parts of another frame's scene taken over (a view drawn alone in its place: window.hpp):
    // primitives `begin` to `end` of `from`, moved, and an element record as it is.
    void take_primitives(Scene& from, std::size_t begin, std::size_t end);
    std::uint32_t push_element(const PaintedElement& element);

    // One line per primitive, in paint order, for tests:
    //   quad (0, 0, 100x50) bg #ff0000 border 1 #000000 radius 4
    //   text (8, 20) "Hello" 16px #000000
    // A primitive painted inside an element with an id ends with that (innermost) id: `id ok`.
    std::string dump() const;

private:
    // This frame's primitives are the first `size_`; the rest are an earlier frame's, to be
    // overwritten or dropped.
    std::vector<Primitive> primitives_;
    std::size_t size_ = 0;
    bool holds_image_ = false;  // whether an image may be among `primitives_`
    std::vector<PaintedElement> elements_;
    std::size_t element_count_ = 0;
};

// "#rrggbb", or "#rrggbbaa" when alpha is below 1.
std::string color_hex(Hsla c);

}  // namespace platform::ui
