/*
 * Replays a recorded scene onto the window. paint_scene_layers takes the layers in index order and
 * swaps the content mask as it enters and leaves the clip runs, while paint_primitive turns one
 * record into quads, paths or shaped text lines. Coordinates pass through one rounding rule,
 * driven by the scale factor held in the text cache, so that factor has to be set before painting.
 * Text records also fill that cache as they paint. Later records cover earlier ones, so record
 * order is part of the picture.
 */
#include "quenril/src/chart/chart_scene.hpp"

#include "platform/ui/scene.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/chart/chart_text_cache.hpp"

#include <algorithm>
#include <cmath>

namespace quenril {

using platform::ui::PathPrimitive;
using platform::ui::Pixels;

namespace {

// Moves a coordinate to the nearest device pixel and returns it in logical units: at scale 1.5,
// 10.4 becomes 15.6, rounds to 16 and comes back as about 10.67.
class Snap {
public:
    // A zero, negative, NaN, infinite or subnormal scale is stored as 0, which turns snapping off
    // and keeps the division below away from zero.
    explicit Snap(float scale) : scale_(scale > 0.0f && std::isnormal(scale) ? scale : 0.0f) {}

    // Half away from zero, as std::round, through an integer conversion: this runs for every
    // point of every record, and the library call costs more than the rest of the replay.
    float operator()(float v) const {
        if (scale_ == 0.0f) return v;
        const float scaled = v * scale_;
        // The negated test also catches NaN. Converting NaN or an out-of-range float to an integer
        // is undefined, and at this size a float has no fraction left to round.
        if (!(std::abs(scaled) < 1e9f)) return v;
        // The conversion truncates toward zero, so the half takes the sign of the value: -2.5
        // becomes -3.0 and then -3.
        return static_cast<float>(static_cast<std::int64_t>(scaled + (scaled >= 0.0f ? 0.5f : -0.5f))) / scale_;
    }
    platform::ui::Point<Pixels> at(float x, float y) const { return {Pixels{(*this)(x)}, Pixels{(*this)(y)}}; }

private:
    float scale_;  // 0: no snapping
};

void dash_of(PathPrimitive& path, const std::array<float, 2>& dash) {
    if (dash[1] > 0.0f) path.dash_pattern = {Pixels{dash[0]}, Pixels{dash[1]}};
}

void quad(platform::ui::Window& window, const Snap& snap, float x, float y, float w, float h, platform::ui::Hsla fill,
          float radius) {
    // Both edges are snapped and the size is their difference, so rectangles that share an edge
    // still meet after rounding. At scale 1, x 0.4 with width 1.2 covers 0 to 2, and a neighbour
    // starting at 1.6 also starts at 2.
    const float left = snap(x), top = snap(y);
    platform::ui::Quad q{{{Pixels{left}, Pixels{top}}, {Pixels{snap(x + w) - left}, Pixels{snap(y + h) - top}}},
                         {},
                         fill,
                         platform::ui::transparent(),
                         {},
                         {},
                         {}};
    if (radius > 0.5f) q.corner_radii = {Pixels{radius}, Pixels{radius}, Pixels{radius}, Pixels{radius}};
    window.paint_quad(q);
}

}  // namespace

std::size_t ChartScene::size() const {
    std::size_t total = 0;
    for (const auto& layer : layers) total += layer.size();
    return total;
}

void paint_primitive(const ScenePrimitive& primitive, const platform::ui::Font& font, ChartTextCache& cache,
                     platform::ui::Window& window) {
    const Snap snap(cache.scale_factor);
    // Dispatches on the record type at compile time. The final branch takes whatever is left,
    // which is SceneText, so a new alternative in ScenePrimitive needs its own branch ahead of it.
    std::visit(
        [&](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, SceneRect>) {
                quad(window, snap, p.x, p.y, p.width, p.height, p.fill, p.radius);
            } else if constexpr (std::is_same_v<T, SceneLine>) {
                PathPrimitive path;
                path.color = p.color;
                path.stroke_width = Pixels{p.width};
                path.commands = {{PathPrimitive::Verb::MoveTo, {snap.at(p.x1, p.y1)}},
                                 {PathPrimitive::Verb::LineTo, {snap.at(p.x2, p.y2)}}};
                dash_of(path, p.dash);
                window.paint_path(std::move(path));
            } else if constexpr (std::is_same_v<T, SceneSegments>) {
                PathPrimitive path;
                path.color = p.color;
                path.stroke_width = Pixels{p.width};
                // Sized once and written in place: a dense chart replays thousands of segments a
                // frame, and growing the list command by command costs more than the snapping.
                path.commands.resize(p.segments.size() * 2, PathPrimitive::Command{PathPrimitive::Verb::LineTo, {}});
                PathPrimitive::Command* out = path.commands.data();
                for (const SceneSegment& s : p.segments) {
                    // Segment n owns commands 2n and 2n+1. They were all created as LineTo, so
                    // only the first of the pair needs its verb changed.
                    out[0].verb = PathPrimitive::Verb::MoveTo;
                    out[0].points[0] = snap.at(s.x1, s.y1);
                    out[1].points[0] = snap.at(s.x2, s.y2);
                    out += 2;
                }
                dash_of(path, p.dash);
                if (!path.commands.empty()) window.paint_path(std::move(path));
            } else if constexpr (std::is_same_v<T, ScenePolygon>) {
                if (p.points.size() < 2) return;
                // Builds a fresh path per call because painting moves the path away. The fill is
                // closed regardless, while the stroke closes only when the record asks for it, so
                // an open line can have a filled area beneath it.
                const auto outline = [&](bool close) {
                    PathPrimitive path;
                    for (std::size_t i = 0; i < p.points.size(); ++i) {
                        const auto verb = i == 0 ? PathPrimitive::Verb::MoveTo : PathPrimitive::Verb::LineTo;
                        path.commands.push_back({verb, {snap.at(p.points[i][0], p.points[i][1])}});
                    }
                    if (close) path.commands.push_back({PathPrimitive::Verb::Close, {}});
                    return path;
                };
                // The fill goes first so that the stroke lies on top of it.
                if (p.filled) {
                    PathPrimitive path = outline(true);
                    path.color = p.fill;
                    window.paint_path(std::move(path));
                }
                if (p.stroke_width > 0.0f) {
                    PathPrimitive path = outline(p.closed);
                    path.color = p.stroke;
                    path.stroke_width = Pixels{p.stroke_width};
                    window.paint_path(std::move(path));
                }
            } else if constexpr (std::is_same_v<T, SceneCircle>) {
                // A circle is a square quad whose corner radius is half its side; quad() leaves
                // the corners square at a radius of 0.5 or less.
                quad(window, snap, p.cx - p.radius, p.cy - p.radius, 2 * p.radius, 2 * p.radius, p.color, p.radius);
            } else {
                platform::ui::Font weighted = font;
                weighted.weight = p.weight;
                // The reference points into the cache, and a later lookup may empty it, so the
                // lines are painted before another text is requested.
                const ShapedText& shaped = cache.get_or_shape(p.text, weighted, p.size, p.color, window.text_system());
                // The anchor shift uses the shaped width and comes before snapping: with x 100 and
                // width 30, Right starts at 70 and Centre at 85.
                float x = p.x;
                if (p.anchor == SceneText::Right) x -= shaped.width;
                if (p.anchor == SceneText::Centre) x -= shaped.width / 2.0f;
                // Lines sit 1.2 times the font size apart, the same factor the cache uses for a
                // label's height: at size 10 they start at y, y + 12 and y + 24.
                for (std::size_t n = 0; n < shaped.lines.size(); ++n) {
                    platform::ui::paint_line(window, snap.at(x, p.y + static_cast<float>(n) * 1.2f * p.size), Pixels{p.size},
                                             shaped.lines[n]);
                }
            }
        },
        primitive);
}

void paint_scene_layers(platform::ui::Window& window, const PlotRect& canvas, const ChartScene& scene,
                        const platform::ui::Font& font, ChartTextCache& cache) {
    const platform::ui::Bounds<Pixels> bounds{{Pixels{canvas.x}, Pixels{canvas.y}},
                                              {Pixels{canvas.width}, Pixels{canvas.height}}};
    const auto visible = bounds.intersect(window.content_mask().bounds);
    const auto paint_all = [&] {
        for (std::size_t l = 0; l < scene.layers.size(); ++l) {
            const auto& layer = scene.layers[l];
            std::size_t i = 0;
            // Paints from the shared cursor i up to end and leaves i there, so successive calls
            // continue where the last one stopped.
            const auto paint_to = [&](std::size_t end) {
                for (end = std::min(end, layer.size()); i < end; ++i) paint_primitive(layer[i], font, cache, window);
            };
            for (const ChartScene::Clip& clip : scene.clips) {
                // Runs must arrive in record order. One that begins behind the cursor is passed
                // over, so no record paints twice. With ten records and runs 2 to 5 and 5 to 8
                // (ends exclusive), records 0 and 1 paint without a pane mask, 2 to 4 and 5 to 7
                // inside their panes, and 8 and 9 after the loop.
                if (clip.layer != l || clip.begin < i) continue;
                paint_to(clip.begin);
                const platform::ui::ContentMask pane{
                    {{Pixels{clip.rect.x}, Pixels{clip.rect.y}},
                     {Pixels{std::max(clip.rect.width, 0.0f)}, Pixels{std::max(clip.rect.height, 0.0f)}}}};
                window.with_content_mask(pane, [&] { paint_to(clip.end); });
            }
            paint_to(layer.size());
        }
    };
    if (visible.size.width.value > 0.0f && visible.size.height.value > 0.0f) {
        window.with_content_mask(platform::ui::ContentMask{visible}, paint_all);
    } else {
        paint_all();
    }
}

}  // namespace quenril
