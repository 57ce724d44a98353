#include "platform/ui/gpu/renderer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "platform/expected/try.hpp"
#include "platform/log/log.hpp"
#include "platform/ui/gpu/frame_targets.hpp"
#include "platform/ui/gpu/program_cache.hpp"
#include "platform/ui/gpu/svg_rasterizer.hpp"
#include "platform/ui/text_system/font_text_system.hpp"

namespace platform::ui {

namespace {

constexpr std::string_view kRendererLog = "platform::ui::gpu";
// The glyph atlas' side: it starts small, as the glyphs and icons of a whole dashboard take a few
// rows of it (the software GL keeps all of a texture resident), and doubles each time it is full
// up to the largest, which starts again when full.
constexpr int kFirstAtlasSize = 256;
constexpr int kLargestAtlasSize = 1024;
constexpr int kSubpixelVariants = 4;
// A path's vertices lie on a grid of 1/256 device pixel (as fine as the grid a GL snaps them to):
// with the frame's viewport (begin) the GL places them exactly, wherever the picture lies in
// the framebuffer, so a part painted in the scratch shows a path's edges sample for sample as a
// whole frame does. (Placed through float arithmetic, a vertex a hair from a snapping step's
// middle went to one side in one and to the other in the other.)
constexpr float kPathGrid = 256;
// Device pixels inside a quad with corners or borders from which its inside is drawn as a fill.
constexpr float kSplitArea = 64 * 64;

const char* kRectVertex = R"(#version 330 core
layout(location = 0) in vec2 a_unit;
layout(location = 1) in vec4 i_bounds;
layout(location = 2) in vec4 i_background;
layout(location = 3) in vec4 i_border_color;
layout(location = 4) in vec4 i_border_widths;
layout(location = 5) in vec4 i_radii;
layout(location = 6) in vec4 i_mask;
layout(location = 7) in vec4 i_params;
layout(location = 8) in vec4 i_shape;
uniform vec2 u_viewport;
flat out vec4 v_background;
flat out vec4 v_border_color;
flat out vec4 v_border_widths;
flat out vec4 v_radii;
flat out vec4 v_mask;
flat out vec4 v_params;
flat out vec4 v_shape;
out vec2 v_at;
void main() {
    vec2 pos = i_bounds.xy + a_unit * i_bounds.zw;
    v_at = pos;
    v_background = i_background;
    v_border_color = i_border_color;
    v_border_widths = i_border_widths;
    v_radii = i_radii;
    v_mask = i_mask;
    v_params = i_params;
    v_shape = i_shape;
    gl_Position = vec4(pos.x / u_viewport.x * 2.0 - 1.0, 1.0 - pos.y / u_viewport.y * 2.0, 0.0, 1.0);
}
)";

// The pixel's position in the picture: the centre of the pixel that `v_at` (the position in the
// picture, interpolated) falls in. Exact wherever the picture lies in the framebuffer, so a part
// painted in a scratch shows what a whole frame does, pixel for pixel; and taken from the picture
// itself, not from the framebuffer's rows (gl_FragCoord): the software GL, drawing into a
// framebuffer of ours right after a window's own, gave the first draw of this shader the
// window's row order, its rows mirrored, and a quad cut to a band of the picture (a window's
// border) then painted nothing of itself where the mirrored rows fell outside the band.
const char* kRectFragment = R"(#version 330 core
in vec2 v_at;
flat in vec4 v_background;
flat in vec4 v_border_color;
flat in vec4 v_border_widths;
flat in vec4 v_radii;
flat in vec4 v_mask;
flat in vec4 v_params;
flat in vec4 v_shape;
out vec4 frag;
float sd_round_box(vec2 p, vec2 half_size, float r) {
    vec2 q = abs(p) - half_size + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    vec2 v_pos = floor(v_at) + 0.5;
    if (v_pos.x < v_mask.x || v_pos.y < v_mask.y || v_pos.x > v_mask.x + v_mask.z || v_pos.y > v_mask.y + v_mask.w)
        discard;
    vec2 half_size = v_shape.zw * 0.5;
    vec2 p = v_pos - (v_shape.xy + half_size);
    float r = p.x < 0.0 ? (p.y < 0.0 ? v_radii.x : v_radii.w) : (p.y < 0.0 ? v_radii.y : v_radii.z);
    r = min(r, min(half_size.x, half_size.y));
    float d = sd_round_box(p, half_size, r);
    if (v_params.x > 0.5) {
        float blur = max(v_params.y, 0.5);
        frag = v_background * (1.0 - smoothstep(-blur, blur, d));
        return;
    }
    float outer = clamp(0.5 - d, 0.0, 1.0);
    if (outer <= 0.0) discard;
    vec4 bw = v_border_widths;
    vec4 color = v_background;
    float widest = max(max(bw.x, bw.y), max(bw.z, bw.w));
    if (widest > 0.0) {
        vec2 inner_offset = vec2(bw.w - bw.y, bw.x - bw.z) * 0.5;
        vec2 inner_half = half_size - vec2(bw.w + bw.y, bw.x + bw.z) * 0.5;
        float inner = 0.0;
        if (inner_half.x > 0.0 && inner_half.y > 0.0) {
            float inner_r = max(0.0, r - widest);
            inner = clamp(0.5 - sd_round_box(p - inner_offset, inner_half, inner_r), 0.0, 1.0);
        }
        vec4 border = v_border_color;
        if (v_params.z > 0.5) {
            // Dashes of about twice the border width along each straight stretch of the nearest
            // side, evened out so that a stretch starts and ends with a dash. The corners (rounded
            // or square) are drawn whole: where two sides meet no fragment of a dash is left over.
            float ex = max(r, p.x < 0.0 ? bw.w : bw.y), ey = max(r, p.y < 0.0 ? bw.x : bw.z);
            bool corner = abs(p.x) > half_size.x - ex && abs(p.y) > half_size.y - ey;
            if (!corner) {
                vec4 rr = min(v_radii, vec4(min(half_size.x, half_size.y)));
                vec2 q = p + half_size;
                float dl = q.x, dr = v_shape.z - q.x, dt = q.y, db = v_shape.w - q.y;
                float m = min(min(dl, dr), min(dt, db));
                float start, end, along;
                if (m == dt || m == db) {
                    start = max(m == dt ? rr.x : rr.w, bw.w);
                    end = v_shape.z - max(m == dt ? rr.y : rr.z, bw.y);
                    along = q.x - start;
                } else {
                    start = max(m == dl ? rr.x : rr.y, bw.x);
                    end = v_shape.w - max(m == dl ? rr.w : rr.z, bw.z);
                    along = q.y - start;
                }
                float len = max(end - start, 0.0);
                float n = max(1.0, floor(len / (widest * 2.0) + 0.5));
                if (mod(n, 2.0) < 0.5) n += 1.0;
                float piece = max(len / n, 0.001);
                if (mod(floor(along / piece), 2.0) > 0.5) border = vec4(0.0);
            }
        }
        // The background runs under the border (premultiplied: the border over it), so a
        // transparent or translucent border shows the fill beneath.
        color = v_background * inner + (border + v_background * (1.0 - border.a)) * (1.0 - inner);
    }
    frag = color * outer;
}
)";

// A sprite comes cut to its mask (push_sprite): its pixels are all painted, and a shader without
// a test that may discard one costs the software GL's rasteriser a fifth less.
const char* kSpriteVertex = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_viewport;
out vec2 v_uv;
flat out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_pos.x / u_viewport.x * 2.0 - 1.0, 1.0 - a_pos.y / u_viewport.y * 2.0, 0.0, 1.0);
}
)";

const char* kSpriteFragment = R"(#version 330 core
in vec2 v_uv;
flat in vec4 v_color;
uniform sampler2D u_atlas;
out vec4 frag;
void main() { frag = v_color * texture(u_atlas, v_uv).r; }
)";

const char* kImageVertex = R"(#version 330 core
layout(location = 0) in vec2 a_unit;
uniform vec2 u_viewport;
uniform vec4 u_bounds;
uniform vec4 u_source;
out vec2 v_pos;
out vec2 v_uv;
void main() {
    vec2 pos = u_bounds.xy + a_unit * u_bounds.zw;
    v_pos = pos;
    v_uv = u_source.xy + a_unit * u_source.zw;
    gl_Position = vec4(pos.x / u_viewport.x * 2.0 - 1.0, 1.0 - pos.y / u_viewport.y * 2.0, 0.0, 1.0);
}
)";

const char* kImageFragment = R"(#version 330 core
in vec2 v_pos;
in vec2 v_uv;
uniform sampler2D u_image;
uniform vec4 u_bounds;
uniform vec4 u_radii;
uniform vec4 u_mask;
out vec4 frag;
float sd_round_box(vec2 p, vec2 half_size, float r) {
    vec2 q = abs(p) - half_size + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    if (v_pos.x < u_mask.x || v_pos.y < u_mask.y || v_pos.x > u_mask.x + u_mask.z || v_pos.y > u_mask.y + u_mask.w)
        discard;
    vec2 half_size = u_bounds.zw * 0.5;
    vec2 p = v_pos - (u_bounds.xy + half_size);
    float r = p.x < 0.0 ? (p.y < 0.0 ? u_radii.x : u_radii.w) : (p.y < 0.0 ? u_radii.y : u_radii.z);
    r = min(r, min(half_size.x, half_size.y));
    float coverage = clamp(0.5 - sd_round_box(p, half_size, r), 0.0, 1.0);
    vec4 c = texture(u_image, v_uv);
    frag = vec4(c.rgb * c.a, c.a) * coverage;
}
)";

const char* kPathVertex = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
uniform vec2 u_viewport;
out vec2 v_at;
void main() {
    v_at = a_pos;
    gl_Position = vec4(a_pos.x / u_viewport.x * 2.0 - 1.0, 1.0 - a_pos.y / u_viewport.y * 2.0, 0.0, 1.0);
}
)";

// `u_keep`: the pixels the path may paint (x0, y0, x1, y1 of the picture), its scissor's. The
// pixel's centre in the picture as the quads' shader takes it (kRectFragment).
const char* kPathFragment = R"(#version 330 core
in vec2 v_at;
uniform vec4 u_color;
uniform vec4 u_keep;
out vec4 frag;
void main() {
    vec2 at = floor(v_at) + 0.5;
    if (at.x < u_keep.x || at.y < u_keep.y || at.x > u_keep.z || at.y > u_keep.w)
        discard;
    frag = u_color;
}
)";

// The resolve of the scratch into the picture: each pixel the mean of its four samples, summed in
// order, as the GL's own resolve does it. A shader of ours, because the software GL builds its own
// resolve's pipeline anew in every process (a few hundred milliseconds before the first frame),
// where ours comes out of its shader cache. The viewport is the target; `u_source`: the scratch's
// pixels resolved into it (x, y, width, height, GL rows), each pixel's own found from the corners
// rather than from gl_FragCoord, as the quads' shader finds its place (kRectFragment).
const char* kResolveVertex = R"(#version 330 core
uniform vec4 u_source;
out vec2 v_texel;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    v_texel = u_source.xy + corner * u_source.zw;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kResolveFragment = R"(#version 330 core
in vec2 v_texel;
uniform sampler2DMS u_scratch;
out vec4 frag;
void main() {
    ivec2 p = ivec2(floor(v_texel));
    frag = (texelFetch(u_scratch, p, 0) + texelFetch(u_scratch, p, 1) + texelFetch(u_scratch, p, 2) + texelFetch(u_scratch, p, 3)) * 0.25;
}
)";

struct RectInstance {
    float bounds[4];
    float background[4];
    float border_color[4];
    float border_widths[4];
    float radii[4];
    float mask[4];
    float params[4];
    float shape[4];
};

// A sprite as queued: the device pixels it paints, [x0, x1) × [y0, y1) (whole pixels), the
// atlas coordinates at its corners, and its colour.
struct SpriteInstance {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    float color[4];
};
// A sprite's corner as the GL is given it. Sprites are drawn as indexed triangles, four of these
// each, not as instances: the software GL runs its whole vertex pipeline once per instance, which
// cost more than every sprite's pixels together.
struct SpriteVertex {
    float pos[2];
    float uv[2];
    float color[4];
};

std::array<float, 4> premultiplied(Hsla c) {
    Rgba r = c.to_rgba();
    return {r.r * r.a, r.g * r.a, r.b * r.a, r.a};
}

void put(float (&out)[4], std::array<float, 4> v) { std::copy(v.begin(), v.end(), out); }

// A flattened polyline of a path, in device pixels.
using Polyline = std::vector<std::array<float, 2>>;

std::vector<std::pair<Polyline, bool>> flatten(const PathPrimitive& path, float scale) {
    std::vector<std::pair<Polyline, bool>> out;  // (points, closed)
    Polyline current;
    std::array<float, 2> pen{0, 0};
    auto finish = [&](bool closed) {
        if (current.size() >= 2) out.emplace_back(std::move(current), closed);
        current.clear();
    };
    auto dev = [&](Point<Pixels> p) { return std::array<float, 2>{p.x.value * scale, p.y.value * scale}; };
    for (const auto& cmd : path.commands) {
        switch (cmd.verb) {
            case PathPrimitive::Verb::MoveTo:
                finish(false);
                pen = dev(cmd.points[0]);
                current.push_back(pen);
                break;
            case PathPrimitive::Verb::LineTo:
                if (current.empty()) current.push_back(pen);
                pen = dev(cmd.points[0]);
                current.push_back(pen);
                break;
            case PathPrimitive::Verb::CubicTo: {
                if (current.empty()) current.push_back(pen);
                auto p1 = dev(cmd.points[0]), p2 = dev(cmd.points[1]), p3 = dev(cmd.points[2]);
                float length = std::hypot(p1[0] - pen[0], p1[1] - pen[1]) + std::hypot(p2[0] - p1[0], p2[1] - p1[1]) +
                               std::hypot(p3[0] - p2[0], p3[1] - p2[1]);
                int steps = std::clamp(static_cast<int>(length / 3.0f), 4, 64);
                for (int i = 1; i <= steps; ++i) {
                    float t = static_cast<float>(i) / static_cast<float>(steps), u = 1 - t;
                    float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                    current.push_back(
                        {a * pen[0] + b * p1[0] + c * p2[0] + d * p3[0], a * pen[1] + b * p1[1] + c * p2[1] + d * p3[1]});
                }
                pen = p3;
                break;
            }
            case PathPrimitive::Verb::Close:
                if (!current.empty()) pen = current.front();
                finish(true);
                break;
        }
    }
    finish(false);
    return out;
}

// The polyline cut into its dashes: on for pattern[0], off for pattern[1], and so on.
std::vector<Polyline> dash(const Polyline& line, const std::vector<float>& pattern) {
    std::vector<Polyline> out;
    float total = 0;
    for (float p : pattern) total += std::max(p, 0.0f);
    if (pattern.empty() || total <= 0) return {line};
    std::size_t k = 0;
    float left = std::max(pattern[0], 0.0f);
    bool on = true;
    Polyline current{line.front()};
    for (std::size_t i = 1; i < line.size(); ++i) {
        std::array<float, 2> a = line[i - 1], b = line[i];
        float seg = std::hypot(b[0] - a[0], b[1] - a[1]);
        float done = 0;
        while (seg - done > left) {
            done += left;
            float t = done / seg;
            std::array<float, 2> cut{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t};
            if (on) {
                current.push_back(cut);
                out.push_back(std::move(current));
                current.clear();
            } else {
                current = {cut};
            }
            on = !on;
            k = (k + 1) % pattern.size();
            left = std::max(pattern[k], 0.0f);
        }
        left -= seg - done;
        if (on) current.push_back(b);
    }
    if (on && current.size() >= 2) out.push_back(std::move(current));
    return out;
}

// A fingerprint of a primitive: equal ones draw the same pixels.
class Fingerprint {
public:
    void add(std::uint64_t v) { h_ = (h_ ^ v) * 0x100000001b3ULL + (h_ >> 29); }
    void add(float v) { add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v))); }
    void add(Pixels v) { add(v.value); }
    void add(std::string_view text) {
        add(static_cast<std::uint64_t>(text.size()));
        add(static_cast<std::uint64_t>(std::hash<std::string_view>()(text)));
    }
    void add(Point<Pixels> p) { add(p.x), add(p.y); }
    void add(const Bounds<Pixels>& b) { add(b.origin), add(b.size.width), add(b.size.height); }
    void add(const ContentMask& m) { add(m.bounds); }
    void add(Hsla c) { add(c.h), add(c.s), add(c.l), add(c.a); }
    void add(const Corners<Pixels>& c) { add(c.top_left), add(c.top_right), add(c.bottom_right), add(c.bottom_left); }
    void add(const Edges<Pixels>& e) { add(e.top), add(e.right), add(e.bottom), add(e.left); }
    void add(const Font& f) {
        add(std::string_view(f.family)), add(static_cast<std::uint64_t>(f.weight)), add(static_cast<std::uint64_t>(f.style));
    }

    void add(const Quad& q) {
        add(q.bounds), add(q.content_mask), add(q.background), add(q.border_color), add(q.border_widths);
        add(static_cast<std::uint64_t>(q.border_style)), add(q.corner_radii);
    }
    void add(const Shadow& p) { add(p.bounds), add(p.content_mask), add(p.corner_radii), add(p.color), add(p.blur); }
    void add(const Underline& u) {
        add(u.origin), add(u.width), add(u.thickness), add(u.color), add(static_cast<std::uint64_t>(u.wavy)), add(u.content_mask);
    }
    void add(const GlyphRun& r) {
        add(r.baseline_origin), add(std::string_view(r.text)), add(r.font), add(r.font_size), add(r.color), add(r.content_mask);
    }
    void add(const PathPrimitive& p) {
        add(static_cast<std::uint64_t>(p.commands.size()));
        for (const auto& c : p.commands) {
            add(static_cast<std::uint64_t>(c.verb));
            for (const auto& point : c.points) add(point);
        }
        add(p.color), add(static_cast<std::uint64_t>(p.stroke_width.has_value())), add(p.stroke_width.value_or(Pixels{}));
        add(static_cast<std::uint64_t>(p.dash_pattern.size()));
        for (Pixels d : p.dash_pattern) add(d);
        add(p.content_mask);
    }
    void add(const SvgPrimitive& p) {
        add(p.bounds), add(std::string_view(p.path)), add(p.color), add(p.content_mask);
        add(p.transformation.rotation), add(p.transformation.scale.x), add(p.transformation.scale.y),
            add(p.transformation.translation);
    }
    void add(const ImagePrimitive& p) {
        add(p.bounds), add(p.content_mask), add(p.corner_radii);
        // The image by identity: a new picture under the same id is another image.
        add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p.image.get())));
        add(static_cast<std::uint64_t>(p.image ? p.image->id : 0));
        add(p.source.origin.x), add(p.source.origin.y), add(p.source.size.width), add(p.source.size.height);
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

// Device pixels from x0..x1 × y0..y1 (rounded outwards), inside a frame of w × h.
DeviceRect rect_between(float x0, float y0, float x1, float y1, int w, int h) {
    if (!(x1 > x0) || !(y1 > y0)) return {};
    // Clamped before they become integers: a coordinate past an int's range has no integer.
    const auto in = [](float v, int most) { return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(most))); };
    const int l = in(std::floor(x0), w), t = in(std::floor(y0), h), r = in(std::ceil(x1), w), b = in(std::ceil(y1), h);
    return {l, t, r - l, b - t};
}

// Whether `primitive` is anti-aliased by the framebuffer's samples: paths and wavy underlines
// (flattened into triangles with edges anywhere). Everything else covers whole device pixels.
bool needs_samples(const Primitive& primitive) {
    if (std::holds_alternative<PathPrimitive>(primitive)) return true;
    const auto* underline = std::get_if<Underline>(&primitive);
    return underline && underline->wavy;
}

}  // namespace

DeviceRect intersection(DeviceRect a, DeviceRect b) {
    const int l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    const int r = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    if (r <= l || bottom <= t) return {};
    return {l, t, r - l, bottom - t};
}

DeviceRect union_of(DeviceRect a, DeviceRect b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    const int r = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return {l, t, r - l, bottom - t};
}

void add_joined(std::vector<DeviceRect>& parts, DeviceRect r, std::int64_t near, std::size_t most) {
    if (r.empty()) return;
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const DeviceRect u = union_of(parts[i], r);
            if (u.area() <= parts[i].area() + r.area() + near) {
                r = u;
                parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
                joined = true;
                break;
            }
        }
    }
    parts.push_back(r);
    while (parts.size() > std::max<std::size_t>(most, 1)) {
        std::size_t a = 0, b = 1;
        std::int64_t least = INT64_MAX;
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                if (const std::int64_t cost = union_of(parts[i], parts[j]).area() - parts[i].area() - parts[j].area();
                    cost < least)
                    least = cost, a = i, b = j;
        parts[a] = union_of(parts[a], parts[b]);
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(b));
    }
}

namespace {

// Adds `r` to the rectangles `parts` to repaint: into one that lies near it (their union costs
// little more than both), else as one more; past 8 the two that join at least cost become one.
void add_damage(std::vector<DeviceRect>& parts, DeviceRect r) {
    constexpr std::int64_t kNear = 48 * 48;  // pixels a union may add, for one rectangle less
    add_joined(parts, r, kNear, 8);
}

// Adds to `out` what of `a` lies outside `b`: up to four rectangles, the rows above and below `b`
// and the stretches beside it.
void add_outside(DeviceRect a, DeviceRect b, std::vector<DeviceRect>& out) {
    const DeviceRect both = intersection(a, b);
    if (both.empty()) {
        out.push_back(a);
        return;
    }
    const auto add = [&](DeviceRect r) {
        if (!r.empty()) out.push_back(r);
    };
    add({a.x, a.y, a.width, both.y - a.y});
    add({a.x, both.y + both.height, a.width, a.y + a.height - (both.y + both.height)});
    add({a.x, both.y, both.x - a.x, both.height});
    add({both.x + both.width, both.y, a.x + a.width - (both.x + both.width), both.height});
}

// Cuts the rectangles apart: where two overlap, the later one loses what the earlier holds. A
// pixel painted twice in one frame would show a translucent primitive over itself.
void make_apart(std::vector<DeviceRect>& parts, std::vector<DeviceRect>& spare) {
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::size_t j = 0;
        while (j < i && intersection(parts[i], parts[j]).empty()) ++j;
        if (j == i) continue;
        spare.clear();
        add_outside(parts[i], parts[j], spare);
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
        parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(i), spare.begin(), spare.end());
        --i;  // what is left of it is looked at again, against the rest before it
    }
}

struct GlyphKey {
    std::uint32_t font;
    std::uint32_t glyph;
    std::uint32_t size;  // device size as rasterised (raster_size)
    std::uint32_t variant;
    bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const {
        return std::hash<std::uint64_t>()((std::uint64_t(k.font) << 40) ^ (std::uint64_t(k.glyph) << 16) ^ (k.size << 2) ^
                                          k.variant);
    }
};
struct AtlasGlyph {
    int x = 0, y = 0, width = 0, height = 0, left = 0, top = 0;
};

}  // namespace

GlyphPlacement place_glyph(const ShapedGlyph& glyph, Point<Pixels> baseline_origin, float scale_factor) {
    return {(baseline_origin.x + glyph.x + glyph.offset.x).value * scale_factor,
            std::round((baseline_origin.y + glyph.offset.y).value * scale_factor)};
}

struct GlRenderer::Impl {
    TextSystem* text_system = nullptr;
    FontTextSystem* fonts = nullptr;
    GLuint rect_program = 0, sprite_program = 0, path_program = 0, image_program = 0, resolve_program = 0;
    GLuint resolve_vao = 0;
    GLint resolve_source = -1;
    // The programs' source, kept for the picture program: it is linked when the first picture is
    // drawn, as many windows draw none (a program holds about a megabyte of the GL's memory).
    std::optional<ProgramCache> programs;
    bool image_program_failed = false;
    GLuint image_vao = 0;
    GLint image_viewport = -1, image_bounds = -1, image_source = -1, image_radii = -1, image_mask = -1;
    struct Texture {
        GLuint id = 0;
        std::weak_ptr<const RenderImage> image;
        std::uint64_t last_used = 0;
    };
    std::unordered_map<std::uint64_t, Texture> textures;  // by image id
    std::uint64_t frame = 0;
    GLuint unit_vbo = 0;
    GLuint rect_vao = 0, rect_vbo = 0;
    GLuint sprite_vao = 0, sprite_vbo = 0, sprite_ibo = 0;
    std::size_t sprite_indexed = 0;            // sprites the index buffer holds triangles for
    std::vector<SpriteVertex> sprite_vertices;  // draw_sprites', kept from draw to draw
    GLuint path_vao = 0, path_vbo = 0;
    GLuint atlas = 0;
    int atlas_size = 0;  // its side
    GLint rect_viewport = -1, sprite_viewport = -1, path_viewport = -1, path_color = -1, path_keep = -1;

    std::unordered_map<GlyphKey, AtlasGlyph, GlyphKeyHash> glyphs;
    std::unordered_map<std::string, AtlasGlyph> icons;  // by path, device size and rotation
    std::unique_ptr<SvgRasterizer> svgs;
    int shelf_x = 0, shelf_y = 0, shelf_h = 0;

    // Pending instances, in batches drawn in order, quads and sprites by turns. An instance joins
    // the first batch of its kind from the last one that paints where it does (the grid holds, for
    // each cell, the last batch that paints there): what it comes after in paint order and
    // overlaps is drawn before it, and the batches after it that it joins past paint elsewhere.
    // Each batch is a draw and a change of program, which a software GL pays for with a copy of
    // its whole drawing state: the cells are small enough that a table's next row does not share
    // one with the text above it, and only what lies in the scissor counts.
    struct Batch {
        bool sprites = false;
        std::vector<RectInstance> rects;
        std::vector<SpriteInstance> glyphs;
    };
    std::vector<float> path_triangles;  // draw_path's, kept from path to path
    ShapedLine shaped_scratch;          // for_each_glyph_sprite's
    // Each reset of the atlas moves its glyphs: sprites placed before lie in an atlas of another
    // epoch.
    std::uint64_t atlas_epoch = 0;
    int runs_placed = 0;  // in the frame drawn
    // draw_changes': this frame's glyph runs' sprites (the next frame's old ones), and for each
    // primitive the range of them it paints (none: placed when painted).
    std::vector<SceneDamage::Sprite> spare_sprites;
    struct SpriteRange {
        std::uint32_t at = 0, count = 0;
        bool placed = false;
    };
    std::vector<SpriteRange> run_sprites;
    const std::vector<SceneDamage::Sprite>* placed_sprites = nullptr;  // the sprites run_sprites names
    std::uint64_t placed_epoch = 0;                                     // their atlas'
    std::vector<Batch> batches;  // the first `batch_count` are pending; the rest keep their storage
    std::size_t batch_count = 0;
    static constexpr std::size_t kMaxBatches = 64;
    static constexpr int kCell = 4;
    int grid_cols = 0, grid_rows = 0;
    std::vector<std::uint8_t> batch_cells;  // the last pending batch painting there, plus one

    // Calls `f` with the cells the pixels [x0, x1) × [y0, y1) touch until it returns true.
    template <typename F>
    void for_cells(float x0, float y0, float x1, float y1, F&& f) {
        const auto cell = [](float v, int last) { return std::clamp(static_cast<int>(v) / kCell, 0, last); };
        const int c0 = cell(std::floor(x0), grid_cols - 1), r0 = cell(std::floor(y0), grid_rows - 1);
        const int c1 = std::max(c0, cell(std::ceil(x1) - 1, grid_cols - 1));
        const int r1 = std::max(r0, cell(std::ceil(y1) - 1, grid_rows - 1));
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (f(static_cast<std::size_t>(r * grid_cols + c))) return;
    }
    // Cuts [x0, x1) × [y0, y1) to the scissor; false when nothing is left.
    bool keep_to_clip(float& x0, float& y0, float& x1, float& y1) const {
        if (clip) {
            x0 = std::max(x0, static_cast<float>(clip->x));
            y0 = std::max(y0, static_cast<float>(clip->y));
            x1 = std::min(x1, static_cast<float>(clip->x + clip->width));
            y1 = std::min(y1, static_cast<float>(clip->y + clip->height));
        }
        return x1 > x0 && y1 > y0;
    }
    // The batch an instance painting [x0, x1) × [y0, y1) joins (made when there is none), its
    // cells within the scissor marked as painted by it. The marks' reach is kept so that a flush
    // clears only those.
    Batch& batch_for(bool sprite, float x0, float y0, float x1, float y1) {
        if (batch_count == kMaxBatches) flush();
        const bool inside = keep_to_clip(x0, y0, x1, y1);
        std::size_t after = 0;  // the last batch painting there, plus one
        if (inside)
            for_cells(x0, y0, x1, y1,
                      [&](std::size_t i) { return (after = std::max<std::size_t>(after, batch_cells[i])) == batch_count; });
        std::size_t at = after == 0 ? 0 : after - 1;
        if (at < batch_count && batches[at].sprites != sprite) ++at;
        if (at == batch_count) {
            if (batches.size() == batch_count) batches.emplace_back();
            batches[batch_count++].sprites = sprite;
        }
        if (inside) {
            const auto mark = static_cast<std::uint8_t>(at + 1);
            for_cells(x0, y0, x1, y1, [&](std::size_t i) {
                batch_cells[i] = std::max(batch_cells[i], mark);
                marked_first = std::min(marked_first, i);
                marked_last = std::max(marked_last, i);
                return false;
            });
        }
        return batches[at];
    }
    void queue_rect(const RectInstance& r) {
        batch_for(false, r.bounds[0], r.bounds[1], r.bounds[0] + r.bounds[2], r.bounds[1] + r.bounds[3]).rects.push_back(r);
    }
    void queue_sprite(const SpriteInstance& s) {
        batch_for(true, s.x0, s.y0, s.x1, s.y1).glyphs.push_back(s);
    }
    void clear_marks() {
        if (marked_first <= marked_last)
            std::fill(batch_cells.begin() + static_cast<std::ptrdiff_t>(marked_first),
                      batch_cells.begin() + static_cast<std::ptrdiff_t>(marked_last) + 1, 0);
        marked_first = SIZE_MAX;
        marked_last = 0;
    }
    std::size_t marked_first = SIZE_MAX, marked_last = 0;
    int width = 0, height = 0;
    int viewport_w = 1, viewport_h = 1;  // begin's
    float scale = 1.0f;
    int draw_calls = 0;

    // Clears the frame (within `clip`) to `background` unless `covered` (an opaque quad paints all
    // of it first), and its stencil `with_stencil`.
    void begin(int w, int h, float scale_factor, Hsla background, bool with_stencil = true, bool covered = false);
    // Primitive `index` of the scene drawn (SIZE_MAX: not known).
    void paint(const Primitive& primitive, std::size_t index = SIZE_MAX);
    void end();

    ~Impl() {
        for (auto& [id, t] : textures) glDeleteTextures(1, &t.id);
        if (image_vao) glDeleteVertexArrays(1, &image_vao);
        if (image_program) glDeleteProgram(image_program);
        if (resolve_program) glDeleteProgram(resolve_program);
        if (resolve_vao) glDeleteVertexArrays(1, &resolve_vao);
        GLuint programs[] = {rect_program, sprite_program, path_program};
        for (GLuint p : programs)
            if (p) glDeleteProgram(p);
        GLuint buffers[] = {unit_vbo, rect_vbo, sprite_vbo, sprite_ibo, path_vbo};
        glDeleteBuffers(5, buffers);
        GLuint arrays[] = {rect_vao, sprite_vao, path_vao};
        glDeleteVertexArrays(3, arrays);
        if (atlas) glDeleteTextures(1, &atlas);
    }

    void instance_attribute(GLuint index, int offset_floats, int stride) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset_floats) * sizeof(float)));
        glVertexAttribDivisor(index, 1);
    }

    void unit_attribute() {
        glBindBuffer(GL_ARRAY_BUFFER, unit_vbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }

    // Empties the atlas, `size` texels a side, but for its first texel, of full coverage: fills
    // are sprites of it.
    void reset_atlas(int size) {
        ++atlas_epoch;
        glyphs.clear();
        icons.clear();
        shelf_x = 2;
        shelf_y = 0;
        shelf_h = 1;
        atlas_size = size;
        glBindTexture(GL_TEXTURE_2D, atlas);
        std::vector<std::uint8_t> zero(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
        zero[0] = 255;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, size, size, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
    }

    std::array<float, 4> mask_of(const ContentMask& m) const {
        const auto& b = m.bounds;
        return {b.origin.x.value * scale, b.origin.y.value * scale, b.size.width.value * scale, b.size.height.value * scale};
    }

    // The mask an instance painted now keeps to: its own, cut to the scissor, so that parts drawn
    // together without one keep to their own pixels. A side the scissor does not cut keeps its
    // value, and a cut one lands on a whole pixel, so the shaders' tests come out as the
    // scissor's would (the width after a cut at the left or top is exact: both ends are multiples
    // of the smaller end's unit).
    std::array<float, 4> painted_mask(const ContentMask& m) const {
        std::array<float, 4> r = mask_of(m);
        if (!clip) return r;
        const auto cut = [](float& at, float& size, int lo, int hi) {
            const float end = at + size;
            const float from = std::max(at, static_cast<float>(lo)), to = std::min(end, static_cast<float>(hi));
            if (from == at && to == end) return;
            at = from;
            size = std::max(to - from, 0.0f);
        };
        cut(r[0], r[2], clip->x, clip->x + clip->width);
        cut(r[1], r[3], clip->y, clip->y + clip->height);
        return r;
    }
    // Cuts whole-pixel bounds to the scissor (the rest would be rasterised only to be thrown away);
    // false when nothing is left.
    bool cut_to_clip(float (&b)[4]) const {
        if (!clip) return true;
        float x0 = b[0], y0 = b[1], x1 = b[0] + b[2], y1 = b[1] + b[3];
        if (!keep_to_clip(x0, y0, x1, y1)) return false;
        b[0] = x0, b[1] = y0, b[2] = x1 - x0, b[3] = y1 - y0;
        return true;
    }

    float snap(float v) const { return std::round(v * scale); }

    void draw_rects(std::vector<RectInstance>& rects) {
        if (rects.empty()) return;
        glUseProgram(rect_program);
        glUniform2f(rect_viewport, static_cast<float>(viewport_w), static_cast<float>(viewport_h));
        glBindVertexArray(rect_vao);
        glBindBuffer(GL_ARRAY_BUFFER, rect_vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(rects.size() * sizeof(RectInstance)), rects.data(), GL_STREAM_DRAW);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(rects.size()));
        ++draw_calls;
        rects.clear();
    }

    void draw_sprites(std::vector<SpriteInstance>& sprites) {
        if (sprites.empty()) return;
        glUseProgram(sprite_program);
        glUniform2f(sprite_viewport, static_cast<float>(viewport_w), static_cast<float>(viewport_h));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, atlas);
        glBindVertexArray(sprite_vao);
        // Each sprite's corners in the order of a strip of the unit square, and its triangles
        // as such a strip makes them, (0, 1, 2) and (2, 1, 3): the pixels are the instances'.
        sprite_vertices.resize(sprites.size() * 4);
        for (std::size_t i = 0; i < sprites.size(); ++i) {
            const SpriteInstance& s = sprites[i];
            SpriteVertex* v = &sprite_vertices[i * 4];
            v[0] = {{s.x0, s.y0}, {s.u0, s.v0}, {}};
            v[1] = {{s.x1, s.y0}, {s.u1, s.v0}, {}};
            v[2] = {{s.x0, s.y1}, {s.u0, s.v1}, {}};
            v[3] = {{s.x1, s.y1}, {s.u1, s.v1}, {}};
            for (int c = 0; c < 4; ++c) std::copy(std::begin(s.color), std::end(s.color), v[c].color);
        }
        if (sprite_indexed < sprites.size()) {
            sprite_indexed = std::max(sprites.size(), sprite_indexed * 2);
            std::vector<GLuint> indices(sprite_indexed * 6);
            for (std::size_t i = 0; i < sprite_indexed; ++i) {
                const auto base = static_cast<GLuint>(i * 4);
                const GLuint quad[6] = {base, base + 1, base + 2, base + 2, base + 1, base + 3};
                std::copy(std::begin(quad), std::end(quad), indices.begin() + static_cast<std::ptrdiff_t>(i * 6));
            }
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
                         GL_STATIC_DRAW);
        }
        glBindBuffer(GL_ARRAY_BUFFER, sprite_vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sprite_vertices.size() * sizeof(SpriteVertex)),
                     sprite_vertices.data(), GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(sprites.size() * 6), GL_UNSIGNED_INT, nullptr);
        ++draw_calls;
        sprites.clear();
    }

    void flush() {
        for (std::size_t i = 0; i < batch_count; ++i) {
            if (batches[i].sprites) draw_sprites(batches[i].glyphs);
            else draw_rects(batches[i].rects);
        }
        batch_count = 0;
        clear_marks();
    }

    // Resolves `source` of the targets' scratch (rows from its top) into the picture where
    // `target` lies (as large). Leaves blending and the scissor off.
    void resolve(const FrameTargets& targets, DeviceRect source, DeviceRect target) {
        const int target_y = targets.height() - (target.y + target.height);
        const int source_y = targets.scratch_height() - (source.y + source.height);
        targets.bind_picture_for_drawing();
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glViewport(target.x, target_y, target.width, target.height);
        glUseProgram(resolve_program);
        glUniform4f(resolve_source, static_cast<float>(source.x), static_cast<float>(source_y),
                    static_cast<float>(source.width), static_cast<float>(source.height));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, targets.scratch_texture());
        glBindVertexArray(resolve_vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    }

    // Where a partial frame paints: the scissor every draw keeps to.
    std::optional<DeviceRect> clip;
    // The primitives of a piece of the frame that hide what lies beneath them, in the frame's
    // order, with the pixels of the piece they hide; `above` are those after the primitive being
    // painted (none outside draw_changes): what they hide of it is not painted.
    struct Occluder {
        std::size_t index = 0;
        DeviceRect hidden;
    };
    std::vector<Occluder> occluders;  // each piece's, one piece after another (Piece::occluders)
    std::span<const Occluder> above;

    // Paints primitive `index` (reaching `reach`) in the scissor, but for what the piece's
    // `occluders` after it hide: a primitive they hide all of is not painted at all.
    void paint_beneath(const Primitive& primitive, std::size_t index, DeviceRect reach, std::span<const Occluder> occluders) {
        const auto after = std::upper_bound(occluders.begin(), occluders.end(), index,
                                            [](std::size_t i, const Occluder& o) { return i < o.index; });
        const DeviceRect seen = clip ? intersection(reach, *clip) : reach;
        for (auto o = after; o != occluders.end(); ++o)
            if (intersection(o->hidden, seen) == seen) return;
        above = {after, occluders.end()};
        paint(primitive, index);
        above = {};
    }
    // draw_changes' lists, kept from frame to frame.
    std::vector<DeviceRect> reach_buffer;
    std::vector<Occluder> hiding_buffer;  // the frame's quads that hide what lies beneath them
    std::vector<SceneDamage::Print> spare_prints;
    std::vector<DeviceRect> parts;  // what the last draw_changes painted
    std::vector<DeviceRect> spare_parts;
    std::vector<std::pair<DeviceRect, DeviceRect>> placed;  // its pieces not yet resolved
    // A piece of a part: painted from primitive `first` on, through the scratch when `sampled`.
    struct Piece {
        DeviceRect rect;
        std::size_t first = 0;
        bool sampled = false;
        bool covered = false;  // primitive `first` is an opaque quad over all of it
        std::size_t occluders_from = 0, occluders_to = 0;  // its range of `occluders`
    };
    std::vector<Piece> pieces;
    std::vector<int> band_cuts;  // draw_changes' rows where a piece is cut into bands

    // Where the picture lies in the framebuffer drawn into: picture pixel (x, y) (rows from the
    // top) is the framebuffer's (x - origin_x, y - origin_y), and the framebuffer is
    // `target_height` rows high (a scratch holding a part of the picture; GL rows run bottom to
    // top).
    int origin_x = 0, origin_y = 0, target_height = 0;

    void scissor_to(DeviceRect r) const {
        glScissor(r.x - origin_x, target_height - (r.y - origin_y + r.height), r.width, r.height);
    }

    DeviceRect frame_rect() const { return {0, 0, width, height}; }

    // Device pixels from x0..x1 × y0..y1 within `mask`.
    DeviceRect device(float x0, float y0, float x1, float y1, const ContentMask& mask) const {
        const auto m = mask_of(mask);
        return intersection(rect_between(x0, y0, x1, y1, width, height),
                            rect_between(m[0], m[1], m[0] + m[2], m[1] + m[3], width, height));
    }

    // Whether `primitive` paints every pixel of `r` with an opaque colour of its own, whatever lies
    // below: a quad of one opaque colour without corners or borders whose bounds and mask hold
    // `r` with a pixel to spare (its edges are blended).
    bool hides(const Primitive& primitive, DeviceRect r) const {
        const auto* q = std::get_if<Quad>(&primitive);
        if (!q || q->background.a < 1.0f) return false;
        const Corners<Pixels>& c = q->corner_radii;
        const Edges<Pixels>& w = q->border_widths;
        if (c.top_left.value > 0 || c.top_right.value > 0 || c.bottom_right.value > 0 || c.bottom_left.value > 0) return false;
        if (w.top.value > 0 || w.right.value > 0 || w.bottom.value > 0 || w.left.value > 0) return false;
        // Such a quad is drawn over whole pixels, each at full coverage: it hides every pixel
        // its snapped bounds hold whose centre its mask keeps (the shaders keep a centre on the
        // mask's edge), whatever lay there before.
        const auto& b = q->bounds;
        const auto m = mask_of(q->content_mask);
        const float x0 = static_cast<float>(r.x), y0 = static_cast<float>(r.y);
        const float x1 = static_cast<float>(r.x + r.width), y1 = static_cast<float>(r.y + r.height);
        return snap(b.origin.x.value) <= x0 && snap(b.origin.y.value) <= y0 &&
               snap(b.origin.x.value + b.size.width.value) >= x1 && snap(b.origin.y.value + b.size.height.value) >= y1 &&
               m[0] <= x0 + 0.5f && m[1] <= y0 + 0.5f && m[0] + m[2] >= x1 - 0.5f && m[1] + m[3] >= y1 - 0.5f;
    }

    // All the pixels of the frame that `primitive` hides (see hides()); empty when it hides none.
    DeviceRect hidden_rect(const Primitive& primitive) const {
        const auto* q = std::get_if<Quad>(&primitive);
        if (!q) return {};
        const auto& b = q->bounds;
        const auto m = mask_of(q->content_mask);
        // The pixels whose centres the mask keeps, within the snapped bounds.
        const int x0 = std::max(static_cast<int>(snap(b.origin.x.value)), static_cast<int>(std::ceil(m[0] - 0.5f)));
        const int y0 = std::max(static_cast<int>(snap(b.origin.y.value)), static_cast<int>(std::ceil(m[1] - 0.5f)));
        const int x1 = std::min(static_cast<int>(snap(b.origin.x.value + b.size.width.value)),
                                static_cast<int>(std::floor(m[0] + m[2] - 0.5f)) + 1);
        const int y1 = std::min(static_cast<int>(snap(b.origin.y.value + b.size.height.value)),
                                static_cast<int>(std::floor(m[1] + m[3] - 0.5f)) + 1);
        const DeviceRect r = intersection({x0, y0, x1 - x0, y1 - y0}, frame_rect());
        return !r.empty() && hides(primitive, r) ? r : DeviceRect{};
    }

    // `f(x, y, glyph)` for each glyph of `run` that has pixels, with the device position of its
    // sprite's top-left corner.
    template <typename F>
    void for_each_glyph_sprite(const GlyphRun& run, F&& f) {
        if (!fonts || run.text.empty()) return;
        TextRun text_run{run.text.size(), run.font, run.color, {}, {}, {}};
        // Into storage kept from run to run: a line shaped before is a copy out of the cache.
        ShapedLine& line = shaped_scratch;
        fonts->shape_line_into(line, run.text, run.font_size, std::span<const TextRun>(&text_run, 1));
        const float device_size = run.font_size.value * scale;
        for (const ShapedGlyph& g : line.glyphs) {
            const GlyphPlacement at = place_glyph(g, run.baseline_origin, scale);
            const float whole = std::floor(at.x);
            const int variant = static_cast<int>((at.x - whole) * kSubpixelVariants) % kSubpixelVariants;
            const AtlasGlyph* a = glyph(g.font_id, g.glyph_id, device_size, variant);
            if (!a || a->width == 0) continue;
            f(whole + static_cast<float>(a->left), at.baseline - static_cast<float>(a->top), *a);
        }
    }

    // A glyph's sprite at device (x, y): its place in the atlas, whose side is at most 1024 texels.
    static SceneDamage::Sprite sprite_at(float x, float y, const AtlasGlyph& a) {
        static_assert(kLargestAtlasSize <= std::numeric_limits<std::uint16_t>::max());
        const auto texels = [](int v) { return static_cast<std::uint16_t>(v); };
        return {x, y, texels(a.x), texels(a.y), texels(a.width), texels(a.height)};
    }
    // Appends the sprites of `run`'s glyphs that have pixels to `out`.
    void place_run(const GlyphRun& run, std::vector<SceneDamage::Sprite>& out) {
        ++runs_placed;
        for_each_glyph_sprite(run, [&](float x, float y, const AtlasGlyph& a) { out.push_back(sprite_at(x, y, a)); });
    }
    // Where the sprites of `run` land (a pixel more): its glyphs are rasterised to know.
    DeviceRect reach_of(const GlyphRun& run, std::span<const SceneDamage::Sprite> sprites) const {
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (const SceneDamage::Sprite& s : sprites) {
            x0 = std::min(x0, s.x), y0 = std::min(y0, s.y);
            x1 = std::max(x1, s.x + static_cast<float>(s.width)), y1 = std::max(y1, s.y + static_cast<float>(s.height));
        }
        return device(x0 - 1, y0 - 1, x1 + 1, y1 + 1, run.content_mask);
    }

    // Every device pixel `p` can paint (a little more, never less). A glyph run's sprites, placed
    // to know, are appended to `sprites`.
    DeviceRect reach(const Primitive& primitive, std::vector<SceneDamage::Sprite>& sprites) {
        return std::visit(
            [&](const auto& p) -> DeviceRect {
                using P = std::decay_t<decltype(p)>;
                if constexpr (std::is_same_v<P, Quad> || std::is_same_v<P, ImagePrimitive>) {
                    const auto& b = p.bounds;
                    return device(snap(b.origin.x.value) - 1, snap(b.origin.y.value) - 1,
                                  snap(b.origin.x.value + b.size.width.value) + 1,
                                  snap(b.origin.y.value + b.size.height.value) + 1, p.content_mask);
                } else if constexpr (std::is_same_v<P, Shadow>) {
                    const float blur = p.blur.value * scale, x = p.bounds.origin.x.value * scale,
                                y = p.bounds.origin.y.value * scale;
                    const float w = p.bounds.size.width.value * scale, h = p.bounds.size.height.value * scale;
                    return device(x - 2 * blur - 2, y - 2 * blur - 2, x + w + 2 * blur + 2, y + h + 2 * blur + 2, p.content_mask);
                } else if constexpr (std::is_same_v<P, Underline>) {
                    const float t = std::max(p.thickness.value, 1.0f);
                    const float x = p.origin.x.value, y = p.origin.y.value;
                    return device((x - t) * scale - 2, (y - 2 * t) * scale - 2, (x + p.width.value + t) * scale + 2,
                                  (y + 4 * t) * scale + 2, p.content_mask);
                } else if constexpr (std::is_same_v<P, GlyphRun>) {
                    const std::size_t at = sprites.size();
                    place_run(p, sprites);
                    return reach_of(p, std::span(sprites).subspan(at));
                } else if constexpr (std::is_same_v<P, PathPrimitive>) {
                    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
                    for (const auto& c : p.commands) {
                        const int points = c.verb == PathPrimitive::Verb::CubicTo ? 3
                                           : c.verb == PathPrimitive::Verb::Close ? 0
                                                                                  : 1;
                        for (int i = 0; i < points; ++i) {
                            x0 = std::min(x0, c.points[i].x.value), y0 = std::min(y0, c.points[i].y.value);
                            x1 = std::max(x1, c.points[i].x.value), y1 = std::max(y1, c.points[i].y.value);
                        }
                    }
                    const float pad = std::max(p.stroke_width.value_or(Pixels{}).value * scale, 1.0f) + 2;
                    return device(x0 * scale - pad, y0 * scale - pad, x1 * scale + pad, y1 * scale + pad, p.content_mask);
                } else {
                    static_assert(std::is_same_v<P, SvgPrimitive>);
                    const Transformation& t = p.transformation;
                    const float cx = (p.bounds.origin.x.value + p.bounds.size.width.value / 2 + t.translation.x.value) * scale;
                    const float cy = (p.bounds.origin.y.value + p.bounds.size.height.value / 2 + t.translation.y.value) * scale;
                    const float radius =
                        std::hypot(p.bounds.size.width.value * t.scale.x, p.bounds.size.height.value * t.scale.y) * scale / 2 + 2;
                    return device(cx - radius, cy - radius, cx + radius, cy + radius, p.content_mask);
                }
            },
            primitive);
    }

    void add_rect(Bounds<Pixels> b, Hsla background, Hsla border, Edges<Pixels> widths, Corners<Pixels> radii,
                  const ContentMask& mask, bool dashed) {
        RectInstance r{};
        float x0 = snap(b.origin.x.value), y0 = snap(b.origin.y.value);
        float x1 = snap(b.origin.x.value + b.size.width.value), y1 = snap(b.origin.y.value + b.size.height.value);
        if (x1 <= x0 || y1 <= y0) return;
        const auto zero = [](Pixels v) { return v.value == 0; };
        const bool plain = !dashed && widths.top.value <= 0 && widths.right.value <= 0 && widths.bottom.value <= 0 &&
                           widths.left.value <= 0 && zero(radii.top_left) && zero(radii.top_right) && zero(radii.bottom_right) &&
                           zero(radii.bottom_left);
        if (plain) {
            // Without corners or borders the quad shader's coverage is 1 at every pixel inside
            // (the edges are whole pixels): a sprite of the atlas' full texel paints the same,
            // for less work, and batches with the text around it.
            push_fill(x0, y0, x1, y1, premultiplied(background), painted_mask(mask));
            return;
        }
        put(r.bounds, {x0, y0, x1 - x0, y1 - y0});
        put(r.shape, {x0, y0, x1 - x0, y1 - y0});
        put(r.background, premultiplied(background));
        put(r.border_color, premultiplied(border));
        auto w = [&](Pixels v) { return v.value > 0 ? std::max(1.0f, std::round(v.value * scale)) : 0.0f; };
        put(r.border_widths, {w(widths.top), w(widths.right), w(widths.bottom), w(widths.left)});
        put(r.radii, {radii.top_left.value * scale, radii.top_right.value * scale, radii.bottom_right.value * scale,
                      radii.bottom_left.value * scale});
        put(r.mask, painted_mask(mask));
        put(r.params, {0, 0, dashed ? 1.0f : 0.0f, 0});
        // Inside a large quad, where neither its corners nor its borders reach (whole pixels in),
        // the quad shader paints its background at full coverage: that is a fill, and only the
        // frame around it needs the shader (the same shape, drawn in four strips).
        const float corner = std::ceil(std::max({r.radii[0], r.radii[1], r.radii[2], r.radii[3]}));
        const float ix0 = x0 + r.border_widths[3] + corner, iy0 = y0 + r.border_widths[0] + corner;
        const float ix1 = x1 - r.border_widths[1] - corner, iy1 = y1 - r.border_widths[2] - corner;
        const bool split = std::min({r.radii[0], r.radii[1], r.radii[2], r.radii[3]}) >= 0 && ix1 > ix0 && iy1 > iy0 &&
                           (ix1 - ix0) * (iy1 - iy0) >= kSplitArea;
        if (!split) {
            if (cut_to_clip(r.bounds)) queue_rect(r);
            return;
        }
        const std::array<std::array<float, 4>, 4> strips{{{x0, y0, x1 - x0, iy0 - y0},
                                                          {x0, iy1, x1 - x0, y1 - iy1},
                                                          {x0, iy0, ix0 - x0, iy1 - iy0},
                                                          {ix1, iy0, x1 - ix1, iy1 - iy0}}};
        for (const auto& strip : strips) {
            put(r.bounds, strip);
            if (cut_to_clip(r.bounds)) queue_rect(r);
        }
        push_fill(ix0, iy0, ix1, iy1, premultiplied(background), painted_mask(mask));
    }

    void add_shadow(const Shadow& s) {
        RectInstance r{};
        float blur = s.blur.value * scale;
        float x = s.bounds.origin.x.value * scale, y = s.bounds.origin.y.value * scale;
        float w = s.bounds.size.width.value * scale, h = s.bounds.size.height.value * scale;
        put(r.shape, {x, y, w, h});
        put(r.bounds, {x - 2 * blur - 1, y - 2 * blur - 1, w + 4 * blur + 2, h + 4 * blur + 2});
        put(r.background, premultiplied(s.color));
        put(r.radii, {s.corner_radii.top_left.value * scale, s.corner_radii.top_right.value * scale,
                      s.corner_radii.bottom_right.value * scale, s.corner_radii.bottom_left.value * scale});
        put(r.mask, painted_mask(s.content_mask));
        put(r.params, {1, blur, 0, 0});
        queue_rect(r);
    }

    const AtlasGlyph* glyph(std::uint32_t font, std::uint32_t id, float size, int variant) {
        GlyphKey key{font, id, static_cast<std::uint32_t>(raster_size(size)), static_cast<std::uint32_t>(variant)};
        if (auto it = glyphs.find(key); it != glyphs.end()) return &it->second;
        GlyphBitmap bm = fonts->rasterize(font, id, size, static_cast<float>(variant) / kSubpixelVariants);
        AtlasGlyph g{0, 0, bm.width, bm.height, bm.left, bm.top};
        if (!upload(g, bm.coverage)) return nullptr;
        return &glyphs.emplace(key, g).first->second;
    }

    // Places `g.width` × `g.height` coverage bytes in the atlas and sets `g.x`, `g.y`.
    bool upload(AtlasGlyph& g, const std::vector<std::uint8_t>& coverage) {
        if (g.width <= 0 || g.height <= 0) return true;
        // Room for the first shelf's two texels beside it and a texel's gap after it.
        if (g.width + 3 > kLargestAtlasSize || g.height + 1 > kLargestAtlasSize) return false;
        while (true) {
            if (g.width + 3 <= atlas_size && g.height + 1 <= atlas_size) {
                if (shelf_x + g.width + 1 > atlas_size) {
                    shelf_x = 0;
                    shelf_y += shelf_h + 1;
                    shelf_h = 0;
                }
                if (shelf_y + g.height + 1 <= atlas_size) break;
            }
            // Full, or too small for it: draw what uses the old contents, then start again, larger
            // while it may grow.
            flush();
            reset_atlas(std::min(atlas_size * 2, kLargestAtlasSize));
        }
        g.x = shelf_x;
        g.y = shelf_y;
        glBindTexture(GL_TEXTURE_2D, atlas);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, g.x, g.y, g.width, g.height, GL_RED, GL_UNSIGNED_BYTE, coverage.data());
        shelf_x += g.width + 1;
        shelf_h = std::max(shelf_h, g.height);
        return true;
    }

    void push_sprite(float x, float y, const AtlasGlyph& a, const std::array<float, 4>& color, const std::array<float, 4>& mask) {
        push_sprite(sprite_at(x, y, a), color, mask);
    }
    void push_sprite(const SceneDamage::Sprite& a, const std::array<float, 4>& color, const std::array<float, 4>& mask) {
        const float x0 = a.x, y0 = a.y, x1 = a.x + static_cast<float>(a.width), y1 = a.y + static_cast<float>(a.height);
        const float inv = 1.0f / static_cast<float>(atlas_size);
        // The atlas coordinates at the sprite's edges, a texel a pixel.
        const float u0 = static_cast<float>(a.atlas_x), v0 = static_cast<float>(a.atlas_y);
        push_masked({x0, y0, x1, y1, u0 * inv, v0 * inv, (u0 + static_cast<float>(a.width)) * inv,
                     (v0 + static_cast<float>(a.height)) * inv, {}},
                    color, mask);
    }

    // The whole pixels of [x0, x1) whose centres the mask [m, m + size] keeps, as the shaders
    // test a centre (on the mask's edge kept): [from, to).
    static std::pair<float, float> kept_pixels(float x0, float x1, float m, float size) {
        const float end = m + size;
        float from = std::clamp(std::ceil(m - 0.5f), x0, x1);
        float to = std::clamp(std::floor(end - 0.5f) + 1, from, x1);
        // Exactly the shaders' float test at the ends, which the rounding above misses by a pixel
        // at most.
        for (int i = 0; i < 2 && from > x0 && from - 0.5f >= m; ++i) from -= 1;
        for (int i = 0; i < 2 && from < to && from + 0.5f < m; ++i) from += 1;
        for (int i = 0; i < 2 && to < x1 && to + 0.5f <= end; ++i) to += 1;
        for (int i = 0; i < 2 && to > from && to - 0.5f > end; ++i) to -= 1;
        return {from, to};
    }

    // Queues sprite `s` (whole-pixel edges) cut to the pixels `mask` keeps, its atlas coordinates
    // cut with it.
    void push_masked(SpriteInstance s, const std::array<float, 4>& color, const std::array<float, 4>& mask) {
        const auto [x0, x1] = kept_pixels(s.x0, s.x1, mask[0], mask[2]);
        const auto [y0, y1] = kept_pixels(s.y0, s.y1, mask[1], mask[3]);
        if (!(x1 > x0) || !(y1 > y0)) return;
        const float du = (s.u1 - s.u0) / (s.x1 - s.x0), dv = (s.v1 - s.v0) / (s.y1 - s.y0);
        if (x0 != s.x0) s.u0 += (x0 - s.x0) * du;
        if (x1 != s.x1) s.u1 -= (s.x1 - x1) * du;
        if (y0 != s.y0) s.v0 += (y0 - s.y0) * dv;
        if (y1 != s.y1) s.v1 -= (s.y1 - y1) * dv;
        s.x0 = x0, s.x1 = x1, s.y0 = y0, s.y1 = y1;
        std::copy(color.begin(), color.end(), s.color);
        queue_sprite(s);
    }

    void push_fill(float x0, float y0, float x1, float y1, const std::array<float, 4>& color, const std::array<float, 4>& mask) {
        // Nothing of it shows where it is wholly clear (premultiplied, blended as one and one
        // minus its alpha), nor where an opaque quad painted after it lies over it.
        if (color == std::array<float, 4>{}) return;
        if (!keep_to_clip(x0, y0, x1, y1)) return;
        std::array<std::array<float, 4>, kMostFillPieces> pieces{{{x0, y0, x1, y1}}};
        std::size_t count = cut_hidden(pieces);
        const float full = 0.5f / static_cast<float>(atlas_size);  // the middle of the first texel
        for (std::size_t i = 0; i < count; ++i) {
            const auto& [px0, py0, px1, py1] = pieces[i];
            push_masked({px0, py0, px1, py1, full, full, full, full, {}}, color, mask);
        }
    }

    // Cuts what the quads of `above` hide out of the fill `pieces[0]` ([x0, y0, x1, y1]); returns
    // how many pieces are left. A fill covers the pixels whose centres it holds, and the hidden
    // parts' edges are whole pixels, so the pieces cover the pixels it showed and no others.
    // Past `kMostFillPieces` pieces the rest of it is painted as it is.
    static constexpr std::size_t kMostFillPieces = 8;
    std::size_t cut_hidden(std::array<std::array<float, 4>, kMostFillPieces>& pieces) const {
        std::size_t count = 1;
        for (const Occluder& o : above) {
            const float hx0 = static_cast<float>(o.hidden.x), hy0 = static_cast<float>(o.hidden.y);
            const float hx1 = static_cast<float>(o.hidden.x + o.hidden.width),
                        hy1 = static_cast<float>(o.hidden.y + o.hidden.height);
            for (std::size_t i = 0; i < count;) {
                const auto [x0, y0, x1, y1] = pieces[i];
                if (hx1 <= x0 || hx0 >= x1 || hy1 <= y0 || hy0 >= y1) {
                    ++i;
                    continue;
                }
                // What lies outside the hidden part: the rows above and below it, then beside it.
                std::array<std::array<float, 4>, 4> left{};
                std::size_t n = 0;
                if (y0 < hy0) left[n++] = {x0, y0, x1, hy0};
                if (hy1 < y1) left[n++] = {x0, hy1, x1, y1};
                const float my0 = std::max(y0, hy0), my1 = std::min(y1, hy1);
                if (x0 < hx0) left[n++] = {x0, my0, hx0, my1};
                if (hx1 < x1) left[n++] = {hx1, my0, x1, my1};
                if (count - 1 + n > kMostFillPieces) return count;
                pieces[i] = pieces[--count];
                for (std::size_t k = 0; k < n; ++k) pieces[count++] = left[k];
            }
            if (count == 0) return 0;
        }
        return count;
    }

    // A single-colour icon: rasterised at its device size (scaled and turned about its centre),
    // tinted by its colour.
    // The picture program, linked on first use; false (and said once) when it cannot be.
    bool link_image_program() {
        if (image_program_failed || !programs) return false;
        auto linked = programs->program(kImageVertex, kImageFragment);
        if (!linked) {
            image_program_failed = true;
            log::warn(kRendererLog, "renderer: pictures are not drawn: {}", linked.error());
            return false;
        }
        image_program = *linked;
        image_viewport = glGetUniformLocation(image_program, "u_viewport");
        image_bounds = glGetUniformLocation(image_program, "u_bounds");
        image_source = glGetUniformLocation(image_program, "u_source");
        image_radii = glGetUniformLocation(image_program, "u_radii");
        image_mask = glGetUniformLocation(image_program, "u_mask");
        glUseProgram(image_program);
        glUniform1i(glGetUniformLocation(image_program, "u_image"), 0);
        return true;
    }

    void add_svg(const SvgPrimitive& p) {
        if (!svgs || p.path.empty()) return;
        const Transformation& t = p.transformation;
        float cx = (p.bounds.origin.x.value + p.bounds.size.width.value / 2 + t.translation.x.value) * scale;
        float cy = (p.bounds.origin.y.value + p.bounds.size.height.value / 2 + t.translation.y.value) * scale;
        int w = static_cast<int>(std::lround(p.bounds.size.width.value * t.scale.x * scale));
        int h = static_cast<int>(std::lround(p.bounds.size.height.value * t.scale.y * scale));
        if (w <= 0 || h <= 0) return;
        std::string key = fmt::format("{}\x1f{}x{}\x1f{}", p.path, w, h, t.rotation);
        auto it = icons.find(key);
        if (it == icons.end()) {
            AtlasGlyph g{0, 0, 0, 0, 0, 0};
            if (auto mask = svgs->rasterize(p.path, w, h, t.rotation)) {
                g.width = mask->width;
                g.height = mask->height;
                if (!upload(g, mask->coverage)) g.width = g.height = 0;
            }
            it = icons.emplace(std::move(key), g).first;
        }
        if (it->second.width == 0) return;
        push_sprite(std::round(cx - static_cast<float>(w) / 2), std::round(cy - static_cast<float>(h) / 2), it->second,
                    premultiplied(p.color), painted_mask(p.content_mask));
    }

    // A picture: its texture is made on first use and dropped once the image is gone and a frame
    // has not used it.
    void add_image(const ImagePrimitive& p) {
        if (!p.image || p.image->width <= 0 || p.image->height <= 0) return;
        flush();
        if (!image_program && !link_image_program()) return;
        auto& t = textures[p.image->id];
        if (!t.id) {
            glGenTextures(1, &t.id);
            glBindTexture(GL_TEXTURE_2D, t.id);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, p.image->width, p.image->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         p.image->rgba.data());
            t.image = p.image;
        }
        t.last_used = frame;
        float x0 = snap(p.bounds.origin.x.value), y0 = snap(p.bounds.origin.y.value);
        float x1 = snap(p.bounds.origin.x.value + p.bounds.size.width.value),
              y1 = snap(p.bounds.origin.y.value + p.bounds.size.height.value);
        if (x1 <= x0 || y1 <= y0) return;
        glUseProgram(image_program);
        glUniform2f(image_viewport, static_cast<float>(viewport_w), static_cast<float>(viewport_h));
        glUniform4f(image_bounds, x0, y0, x1 - x0, y1 - y0);
        glUniform4f(image_source, p.source.origin.x, p.source.origin.y, p.source.size.width, p.source.size.height);
        glUniform4f(image_radii, p.corner_radii.top_left.value * scale, p.corner_radii.top_right.value * scale,
                    p.corner_radii.bottom_right.value * scale, p.corner_radii.bottom_left.value * scale);
        auto m = painted_mask(p.content_mask);
        glUniform4f(image_mask, m[0], m[1], m[2], m[3]);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, t.id);
        glBindVertexArray(image_vao);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ++draw_calls;
    }

    void drop_unused_textures() {
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->second.image.expired() && it->second.last_used != frame) {
                glDeleteTextures(1, &it->second.id);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Primitive `index` of the scene drawn (SIZE_MAX: unknown): its sprites placed this frame or
    // the last are painted as placed while the atlas has not moved them.
    void add_glyph_run(const GlyphRun& run, std::size_t index) {
        const auto color = premultiplied(run.color);
        const auto mask = painted_mask(run.content_mask);
        if (index < run_sprites.size() && run_sprites[index].placed && placed_epoch == atlas_epoch) {
            const SpriteRange& r = run_sprites[index];
            for (std::uint32_t k = 0; k < r.count; ++k) push_sprite((*placed_sprites)[r.at + k], color, mask);
            return;
        }
        ++runs_placed;
        for_each_glyph_sprite(run, [&](float x, float y, const AtlasGlyph& a) { push_sprite(x, y, a, color, mask); });
    }

    // Fills or strokes through the stencil so that overlapping triangles cover once.
    void draw_path(const std::vector<Polyline>& lines, bool fill, float stroke_width, Hsla color, const ContentMask& mask) {
        const auto m = mask_of(mask);
        const int sx = static_cast<int>(std::floor(m[0])), sy = static_cast<int>(std::floor(m[1]));
        const int sw = static_cast<int>(std::ceil(m[0] + m[2])) - sx, sh = static_cast<int>(std::ceil(m[1] + m[3])) - sy;
        // The pixels the mask covers, in part or whole, within the part painted. The scissor alone
        // does not keep a path to them: on the software GL the samples of a multisampled draw get
        // through half a pixel past its left and lower edges, into a pixel beside them (a pane's
        // border beside its plot) in one placement of the picture in the framebuffer and not in
        // another, so that a part showed what a whole frame did not. The path's shader keeps to
        // them too.
        DeviceRect path_scissor{sx, sy, std::max(sw, 0), std::max(sh, 0)};
        if (clip) path_scissor = intersection(path_scissor, *clip);
        if (path_scissor.empty()) return;
        // Triangles wholly outside the scissor change no pixel and no stencil value in it (a pixel
        // more around it for safety): a long line crossing a small part gives the GL only the few
        // that reach it.
        const float keep_x0 = static_cast<float>(path_scissor.x - 1), keep_y0 = static_cast<float>(path_scissor.y - 1);
        const float keep_x1 = static_cast<float>(path_scissor.x + path_scissor.width + 1),
                    keep_y1 = static_cast<float>(path_scissor.y + path_scissor.height + 1);
        std::vector<float>& tris = path_triangles;
        tris.clear();
        float min_x = 1e30f, min_y = 1e30f, max_x = -1e30f, max_y = -1e30f;
        auto add = [&](std::array<float, 2> a, std::array<float, 2> b, std::array<float, 2> c) {
            for (auto* p : {&a, &b, &c})
                for (float& v : *p) v = std::round(v * kPathGrid) / kPathGrid;
            const float x0 = std::min({a[0], b[0], c[0]}), x1 = std::max({a[0], b[0], c[0]});
            const float y0 = std::min({a[1], b[1], c[1]}), y1 = std::max({a[1], b[1], c[1]});
            if (x1 < keep_x0 || x0 > keep_x1 || y1 < keep_y0 || y0 > keep_y1) return;
            tris.insert(tris.end(), {a[0], a[1], b[0], b[1], c[0], c[1]});
            min_x = std::min(min_x, x0), min_y = std::min(min_y, y0);
            max_x = std::max(max_x, x1), max_y = std::max(max_y, y1);
        };
        for (const auto& line : lines) {
            if (fill) {
                if (line.size() < 3) continue;
                for (std::size_t i = 1; i + 1 < line.size(); ++i) add(line[0], line[i], line[i + 1]);
            } else {
                float h = stroke_width / 2;
                for (std::size_t i = 1; i < line.size(); ++i) {
                    auto a = line[i - 1], b = line[i];
                    float dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
                    if (len <= 0) continue;
                    float nx = -dy / len * h, ny = dx / len * h;
                    // Square ends reaching half the width past each point close the joins.
                    float ex = dx / len * h, ey = dy / len * h;
                    std::array<float, 2> p0{a[0] - ex + nx, a[1] - ey + ny}, p1{a[0] - ex - nx, a[1] - ey - ny},
                        p2{b[0] + ex + nx, b[1] + ey + ny}, p3{b[0] + ex - nx, b[1] + ey - ny};
                    add(p0, p1, p2), add(p1, p3, p2);
                }
            }
        }
        if (tris.empty()) return;
        flush();
        glEnable(GL_SCISSOR_TEST);
        scissor_to(path_scissor);
        glUseProgram(path_program);
        glUniform2f(path_viewport, static_cast<float>(viewport_w), static_cast<float>(viewport_h));
        glUniform4f(path_keep, static_cast<float>(path_scissor.x), static_cast<float>(path_scissor.y),
                    static_cast<float>(path_scissor.x + path_scissor.width), static_cast<float>(path_scissor.y + path_scissor.height));
        glBindVertexArray(path_vao);
        glBindBuffer(GL_ARRAY_BUFFER, path_vbo);
        glEnable(GL_STENCIL_TEST);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        if (fill) {
            glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
            glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
        } else {
            glStencilFunc(GL_ALWAYS, 1, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        }
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(tris.size() * sizeof(float)), tris.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(tris.size() / 2));
        // Cover: paint where the stencil is not zero and clear it on the way.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
        glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
        auto c = premultiplied(color);
        glUniform4f(path_color, c[0], c[1], c[2], c[3]);
        float cover[] = {min_x - 1, min_y - 1, max_x + 1, min_y - 1, min_x - 1, max_y + 1, max_x + 1, max_y + 1};
        glBufferData(GL_ARRAY_BUFFER, sizeof cover, cover, GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisable(GL_STENCIL_TEST);
        if (clip) scissor_to(*clip);
        else glDisable(GL_SCISSOR_TEST);
        draw_calls += 2;
    }

    void add_path(const PathPrimitive& path) {
        auto flat = flatten(path, scale);
        std::vector<Polyline> lines;
        if (!path.stroke_width) {
            for (auto& [line, closed] : flat) lines.push_back(std::move(line));
            draw_path(lines, true, 0, path.color, path.content_mask);
            return;
        }
        std::vector<float> pattern;
        for (Pixels p : path.dash_pattern) pattern.push_back(p.value * scale);
        for (auto& [line, closed] : flat) {
            if (closed) line.push_back(line.front());
            for (auto& d : dash(line, pattern)) lines.push_back(std::move(d));
        }
        draw_path(lines, false, std::max(path.stroke_width->value * scale, 1.0f), path.color, path.content_mask);
    }

    void add_underline(const Underline& u) {
        if (!u.wavy) {
            add_rect(Bounds<Pixels>{u.origin, {u.width, u.thickness}}, u.color, Hsla{}, {}, {}, u.content_mask, false);
            return;
        }
        // A wave of period 4 thicknesses and amplitude one thickness.
        PathPrimitive wave;
        wave.color = u.color;
        wave.stroke_width = u.thickness;
        wave.content_mask = u.content_mask;
        float t = std::max(u.thickness.value, 1.0f);
        float y = u.origin.y.value + t;
        wave.commands.push_back({PathPrimitive::Verb::MoveTo, {{u.origin.x, px(y)}}});
        for (float x = 0, up = 1; x < u.width.value; x += 2 * t, up = -up)
            wave.commands.push_back(
                {PathPrimitive::Verb::LineTo, {{px(u.origin.x.value + std::min(x + 2 * t, u.width.value)), px(y - up * t)}}});
        add_path(wave);
    }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}

int GlRenderer::programs_loaded() const { return impl_->programs ? impl_->programs->loaded() : 0; }
GlRenderer::~GlRenderer() = default;

tl::expected<std::unique_ptr<GlRenderer>, std::string> GlRenderer::create(TextSystem& text_system, const AssetSource* assets,
                                                                          std::optional<std::filesystem::path> program_folder,
                                                                          std::optional<std::filesystem::path> icon_folder) {
    if (epoxy_gl_version() < 33)
        return tl::unexpected(fmt::format("OpenGL 3.3 is needed; the context has {}", epoxy_gl_version()));
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    Impl& d = *r->impl_;
    d.text_system = &text_system;
    d.fonts = dynamic_cast<FontTextSystem*>(&text_system);
    d.svgs = std::make_unique<SvgRasterizer>(assets, std::move(icon_folder));
    ProgramCache& programs = d.programs.emplace(std::move(program_folder));
    const auto link = [&](const char* vertex, const char* fragment) { return programs.program(vertex, fragment); };
    ORVANE_TRY_BIND(const GLuint rect, link(kRectVertex, kRectFragment));
    d.rect_program = rect;
    ORVANE_TRY_BIND(const GLuint sprite, link(kSpriteVertex, kSpriteFragment));
    d.sprite_program = sprite;
    ORVANE_TRY_BIND(const GLuint path, link(kPathVertex, kPathFragment));
    d.path_program = path;
    d.rect_viewport = glGetUniformLocation(d.rect_program, "u_viewport");
    d.sprite_viewport = glGetUniformLocation(d.sprite_program, "u_viewport");
    d.path_viewport = glGetUniformLocation(d.path_program, "u_viewport");
    ORVANE_TRY_BIND(const GLuint resolve, link(kResolveVertex, kResolveFragment));
    d.resolve_program = resolve;
    d.resolve_source = glGetUniformLocation(d.resolve_program, "u_source");
    glUseProgram(d.resolve_program);
    glUniform1i(glGetUniformLocation(d.resolve_program, "u_scratch"), 0);
    glGenVertexArrays(1, &d.resolve_vao);
    d.path_color = glGetUniformLocation(d.path_program, "u_color");
    d.path_keep = glGetUniformLocation(d.path_program, "u_keep");
    glUseProgram(d.sprite_program);
    glUniform1i(glGetUniformLocation(d.sprite_program, "u_atlas"), 0);

    glGenBuffers(1, &d.unit_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, d.unit_vbo);
    const float unit[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glBufferData(GL_ARRAY_BUFFER, sizeof unit, unit, GL_STATIC_DRAW);

    glGenVertexArrays(1, &d.rect_vao);
    glBindVertexArray(d.rect_vao);
    d.unit_attribute();
    glGenBuffers(1, &d.rect_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, d.rect_vbo);
    for (GLuint i = 0; i < 8; ++i) d.instance_attribute(i + 1, static_cast<int>(i) * 4, sizeof(RectInstance));

    glGenVertexArrays(1, &d.sprite_vao);
    glBindVertexArray(d.sprite_vao);
    glGenBuffers(1, &d.sprite_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, d.sprite_vbo);
    const std::pair<GLint, std::size_t> sprite_attributes[] = {
        {2, offsetof(SpriteVertex, pos)}, {2, offsetof(SpriteVertex, uv)}, {4, offsetof(SpriteVertex, color)}};
    for (GLuint i = 0; i < 3; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, sprite_attributes[i].first, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                              reinterpret_cast<const void*>(sprite_attributes[i].second));
    }
    glGenBuffers(1, &d.sprite_ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.sprite_ibo);  // the array keeps it

    glGenVertexArrays(1, &d.image_vao);
    glBindVertexArray(d.image_vao);
    d.unit_attribute();

    glGenVertexArrays(1, &d.path_vao);
    glBindVertexArray(d.path_vao);
    glGenBuffers(1, &d.path_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, d.path_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);

    glGenTextures(1, &d.atlas);
    glBindTexture(GL_TEXTURE_2D, d.atlas);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    d.reset_atlas(kFirstAtlasSize);
    if (GLenum e = glGetError(); e != GL_NO_ERROR) return tl::unexpected(fmt::format("GL error {:#x} while setting up", e));
    log::debug(kRendererLog, "renderer: ready on {} ({} programs from kept binaries, {} linked)",
               reinterpret_cast<const char*>(glGetString(GL_RENDERER)), programs.loaded(), programs.linked());
    return r;
}

void GlRenderer::Impl::begin(int w, int h, float scale_factor, Hsla background, bool with_stencil, bool covered) {
    width = std::max(w, 1);
    height = std::max(h, 1);
    scale = scale_factor > 0 ? scale_factor : 1.0f;
    draw_calls = 0;
    grid_cols = width / kCell + 1;
    grid_rows = height / kCell + 1;
    clear_marks();
    batch_count = 0;
    batch_cells.resize(static_cast<std::size_t>(grid_cols) * static_cast<std::size_t>(grid_rows));
    if (target_height <= 0) target_height = height;
    // A viewport of a power of two each way (the picture's pixels where they are): from a vertex
    // on the grid (kPathGrid) to the window every step is exact.
    viewport_w = static_cast<int>(std::bit_ceil(static_cast<unsigned>(width)));
    viewport_h = static_cast<int>(std::bit_ceil(static_cast<unsigned>(height)));
    glViewport(-origin_x, target_height - viewport_h + origin_y, viewport_w, viewport_h);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (clip) {
        glEnable(GL_SCISSOR_TEST);
        scissor_to(*clip);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    // A scissored clear costs the software GL a draw of its own.
    const GLbitfield color = covered ? 0 : GL_COLOR_BUFFER_BIT;
    if (!covered) {
        auto bg = premultiplied(background);
        glClearColor(bg[0], bg[1], bg[2], bg[3]);
    }
    if (!with_stencil) {
        if (color) glClear(color);
        return;
    }
    glClearStencil(0);
    glStencilMask(0xFF);
    glClear(color | GL_STENCIL_BUFFER_BIT);
}

void GlRenderer::Impl::paint(const Primitive& primitive, std::size_t index) {
    std::visit(
        [&](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, Quad>)
                add_rect(p.bounds, p.background, p.border_color, p.border_widths, p.corner_radii, p.content_mask,
                         p.border_style == BorderStyle::Dashed);
            else if constexpr (std::is_same_v<P, Shadow>) add_shadow(p);
            else if constexpr (std::is_same_v<P, Underline>) add_underline(p);
            else if constexpr (std::is_same_v<P, GlyphRun>) add_glyph_run(p, index);
            else if constexpr (std::is_same_v<P, PathPrimitive>) add_path(p);
            else if constexpr (std::is_same_v<P, SvgPrimitive>) add_svg(p);
            else if constexpr (std::is_same_v<P, ImagePrimitive>) add_image(p);
        },
        primitive);
}

void GlRenderer::Impl::end() {
    flush();
    drop_unused_textures();
    ++frame;
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
    clip.reset();
    origin_x = origin_y = target_height = 0;
}

void GlRenderer::draw(const Scene& scene, int width, int height, float scale_factor, Hsla background) {
    Impl& d = *impl_;
    d.clip.reset();
    d.runs_placed = 0;
    d.run_sprites.clear();
    d.begin(width, height, scale_factor, background);
    for (const auto& primitive : scene.primitives()) d.paint(primitive);
    d.end();
}

void GlRenderer::draw(const Scene& scene, int width, int height, float scale_factor, Hsla background, FrameTargets& targets) {
    SceneDamage none;
    draw_changes(scene, width, height, scale_factor, background, none, targets);
}

std::span<const DeviceRect> GlRenderer::draw_changes(const Scene& scene, int width, int height, float scale_factor,
                                                     Hsla background, SceneDamage& damage, FrameTargets& targets) {
    Impl& d = *impl_;
    d.width = std::max(width, 1);
    d.height = std::max(height, 1);
    d.scale = scale_factor > 0 ? scale_factor : 1.0f;
    const std::uint64_t text_revision = d.text_system ? d.text_system->revision() : 0;
    const bool same_frame = damage.valid_ && damage.width_ == d.width && damage.height_ == d.height && damage.scale_ == d.scale &&
                            damage.background_ == background && damage.text_revision_ == text_revision;
    const auto& primitives = scene.primitives();
    const auto& old = damage.prints_;
    std::vector<DeviceRect>& reach = d.reach_buffer;
    std::vector<SceneDamage::Print>& prints = d.spare_prints;
    reach.resize(primitives.size());
    prints.resize(primitives.size());
    // Glyph runs keep the sprites they were placed at: one the last frame had is neither shaped
    // nor looked up in the atlas again, a new one only once (where it reaches is where its
    // sprites land). Only while the atlas keeps its glyphs where they were.
    d.runs_placed = 0;
    const bool old_sprites = same_frame && damage.atlas_epoch_ == d.atlas_epoch;
    std::vector<SceneDamage::Sprite>& sprites = d.spare_sprites;
    sprites.clear();
    d.run_sprites.assign(primitives.size(), {});
    const std::uint64_t epoch = d.atlas_epoch;
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        Fingerprint f;
        f.add(static_cast<std::uint64_t>(primitives[i].index()));
        std::visit([&](const auto& p) { f.add(p); }, primitives[i]);
        // A primitive the last frame had reaches where it reached then (the frame is the same):
        // only new ones are measured, glyph runs shaped.
        const auto seen = same_frame ? std::lower_bound(old.begin(), old.end(), f.value(),
                                                        [](const SceneDamage::Print& p, std::uint64_t h) { return p.hash < h; })
                                     : old.end();
        const bool known = seen != old.end() && seen->hash == f.value();
        const auto* run = std::get_if<GlyphRun>(&primitives[i]);
        const auto at = static_cast<std::uint32_t>(sprites.size());
        if (!known) {
            reach[i] = d.reach(primitives[i], sprites);
        } else {
            reach[i] = seen->rect;
            if (run && old_sprites)
                sprites.insert(sprites.end(), damage.sprites_.begin() + seen->sprites_at,
                               damage.sprites_.begin() + seen->sprites_at + seen->sprite_count);
            else if (run) d.place_run(*run, sprites);
        }
        if (!run) {
            prints[i] = {f.value(), reach[i]};
            continue;
        }
        const auto count = static_cast<std::uint32_t>(sprites.size() - at);
        d.run_sprites[i] = {at, count, true};
        prints[i] = {f.value(), reach[i], at, count};
    }
    d.placed_epoch = epoch;
    std::sort(prints.begin(), prints.end(), [](const auto& a, const auto& b) { return a.hash < b.hash; });

    std::vector<DeviceRect>& parts = d.parts;
    parts.clear();
    if (!same_frame) {
        parts.push_back(d.frame_rect());
    } else {
        // Both lists sorted by fingerprint: what either has more of changed.
        std::size_t i = 0, j = 0;
        while (i < old.size() || j < prints.size()) {
            if (j == prints.size() || (i < old.size() && old[i].hash < prints[j].hash)) add_damage(parts, old[i++].rect);
            else if (i == old.size() || prints[j].hash < old[i].hash) add_damage(parts, prints[j++].rect);
            else ++i, ++j;
        }
    }
    make_apart(parts, d.spare_parts);
    std::swap(damage.prints_, prints);  // the old lists are the next frame's buffers
    std::swap(damage.sprites_, sprites);
    d.placed_sprites = &damage.sprites_;
    // Placing a run may have made the atlas start again: then none of these sprites is kept.
    damage.atlas_epoch_ = d.atlas_epoch == epoch ? epoch : ~std::uint64_t{0};
    damage.width_ = d.width;
    damage.height_ = d.height;
    damage.scale_ = d.scale;
    damage.background_ = background;
    damage.text_revision_ = text_revision;
    damage.valid_ = true;
    if (parts.empty()) return {};

    // Each part is painted in pieces no larger than the scratch. Only paths need samples (their
    // edges are anti-aliased by them): a piece no path reaches is painted straight into the
    // picture, where its quads, glyphs, icons and pictures, covering whole pixels and blending
    // their edges in their own shaders, show what the samples would resolve to at a quarter of
    // the work. A piece a path reaches goes into the scratch, set beside the others on shelves;
    // when the next one no longer fits, those drawn are resolved into the picture and the
    // scratch starts again. The GL finishes drawing once for each scratch filled, not once a
    // piece.
    const int scratch_w = targets.scratch_width(), scratch_h = targets.scratch_height();
    // Pieces are kept two pixels apart: touching ones showed a neighbour's pixels along the
    // shared edge on the software GL.
    constexpr int kGutter = 2;
    std::vector<Impl::Piece>& pieces = d.pieces;
    pieces.clear();
    // What lies under an opaque quad covering all of a piece is not painted: the quad's pixels
    // replace it whole.
    const auto add_piece = [&](DeviceRect piece) {
        std::size_t first = 0;
        bool covered = false;
        for (std::size_t i = primitives.size(); i-- > 0;) {
            if (intersection(reach[i], piece).empty()) continue;
            if (d.hides(primitives[i], piece)) {
                first = i;
                covered = true;
                break;
            }
        }
        bool sampled = false;
        for (std::size_t i = first; i < primitives.size() && !sampled; ++i)
            sampled = needs_samples(primitives[i]) && !intersection(reach[i], piece).empty();
        pieces.push_back({piece, first, sampled, covered});
        return first;
    };
    // The frame's quads that hide what lies beneath them, with all they hide.
    std::vector<Impl::Occluder>& hiding = d.hiding_buffer;
    hiding.clear();
    for (std::size_t i = 0; i < primitives.size(); ++i)
        if (!reach[i].empty())
            if (const DeviceRect hidden = d.hidden_rect(primitives[i]); !hidden.empty()) hiding.push_back({i, hidden});
    std::vector<int>& cuts = d.band_cuts;
    for (const DeviceRect& part : parts) {
        for (int py = part.y; py < part.y + part.height; py += scratch_h) {
            for (int px = part.x; px < part.x + part.width; px += scratch_w) {
                const DeviceRect piece{px, py, std::min(scratch_w, part.x + part.width - px),
                                       std::min(scratch_h, part.y + part.height - py)};
                const std::size_t first = add_piece(piece);
                // Opaque rows over the piece's whole width painted after what covers it all (a
                // table's rows over its background) cut it into bands, each painted from the row
                // that hides it: what lies beneath the rows is not painted at all. Only pieces no
                // path reaches: a band of the multisampled scratch would end a path's edge at the
                // band's.
                if (pieces.back().sampled) continue;
                cuts.clear();
                for (const Impl::Occluder& o : hiding) {
                    if (o.index <= first || intersection(reach[o.index], piece).empty()) continue;
                    // The rows of the piece it hides over all of its width.
                    const DeviceRect h = intersection(o.hidden, piece);
                    if (!h.empty() && h.x == piece.x && h.width == piece.width) cuts.insert(cuts.end(), {h.y, h.y + h.height});
                }
                if (cuts.empty()) continue;
                pieces.pop_back();
                cuts.insert(cuts.end(), {piece.y, piece.y + piece.height});
                std::sort(cuts.begin(), cuts.end());
                cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
                for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
                    add_piece({piece.x, cuts[k], piece.width, cuts[k + 1] - cuts[k]});
            }
        }
    }
    // Each piece's quads that hide what lies beneath them, with what they hide of it.
    d.occluders.clear();
    for (Impl::Piece& piece : pieces) {
        piece.occluders_from = d.occluders.size();
        for (const Impl::Occluder& o : hiding)
            if (o.index > piece.first)
                if (const DeviceRect hidden = intersection(o.hidden, piece.rect); !hidden.empty())
                    d.occluders.push_back({o.index, hidden});
        piece.occluders_to = d.occluders.size();
    }
    const auto paint_in = [&](const Impl::Piece& piece, std::size_t i) {
        d.paint_beneath(primitives[i], i, reach[i],
                        std::span<const Impl::Occluder>(d.occluders)
                            .subspan(piece.occluders_from, piece.occluders_to - piece.occluders_from));
    };
    int draw_calls = 0;
    const auto paint_piece = [&](const Impl::Piece& piece) {
        d.begin(width, height, scale_factor, background, /*with_stencil=*/piece.sampled, piece.covered);
        for (std::size_t i = piece.first; i < primitives.size(); ++i)
            if (!intersection(reach[i], piece.rect).empty()) paint_in(piece, i);
        d.flush();
        draw_calls += d.draw_calls;
    };

    // The direct pieces are painted together, primitive after primitive, each instance kept to
    // its piece by its mask and bounds rather than by the scissor: the GL is given one run of
    // draws for all of them, not one for each.
    std::size_t from = primitives.size();
    bool direct = false;
    for (const Impl::Piece& piece : pieces)
        if (!piece.sampled) direct = true, from = std::min(from, piece.first);
    if (direct) {
        targets.bind_picture();
        d.clip.reset();
        d.origin_x = d.origin_y = 0;
        d.target_height = height;
        d.begin(width, height, scale_factor, background, /*with_stencil=*/false, /*covered=*/true);
        // A whole frame is cleared at once: the software GL clears a whole framebuffer for
        // nothing, where each scissored clear is a draw of its own (with a pipeline of its own
        // to build at the first). What covered and sampled pieces lose by it, they paint over.
        const bool whole = parts.size() == 1 && parts.front() == d.frame_rect();
        bool cleared = false;
        for (const Impl::Piece& piece : pieces) {
            if (piece.sampled || piece.covered) continue;
            if (!std::exchange(cleared, true)) {
                const auto bg = premultiplied(background);
                glClearColor(bg[0], bg[1], bg[2], bg[3]);
                if (whole) {
                    glClear(GL_COLOR_BUFFER_BIT);
                    break;
                }
                glEnable(GL_SCISSOR_TEST);
            }
            d.scissor_to(piece.rect);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        if (cleared && !whole) glDisable(GL_SCISSOR_TEST);
        for (std::size_t i = from; i < primitives.size(); ++i) {
            for (const Impl::Piece& piece : pieces) {
                if (piece.sampled || i < piece.first || intersection(reach[i], piece.rect).empty()) continue;
                d.clip = piece.rect;
                paint_in(piece, i);
            }
        }
        d.clip.reset();
        d.flush();
        draw_calls += d.draw_calls;
    }

    std::vector<std::pair<DeviceRect, DeviceRect>>& placed = d.placed;  // scratch rect, picture rect
    placed.clear();
    int shelf_x = 0, shelf_y = 0, shelf_h = 0;
    const auto resolve_placed = [&] {
        for (const auto& [from, to] : placed) d.resolve(targets, from, to);
        placed.clear();
        shelf_x = shelf_y = shelf_h = 0;
    };
    bool scratch_bound = false;
    for (const Impl::Piece& piece : pieces) {
        if (!piece.sampled) continue;
        const DeviceRect& rect = piece.rect;
        if (shelf_x + rect.width > scratch_w) shelf_x = 0, shelf_y += std::exchange(shelf_h, 0);
        if (shelf_y + rect.height > scratch_h) {
            resolve_placed();
            scratch_bound = false;
        }
        if (!std::exchange(scratch_bound, true)) targets.bind_scratch();
        const DeviceRect in_scratch{shelf_x, shelf_y, rect.width, rect.height};
        shelf_x += rect.width + kGutter;
        shelf_h = std::max(shelf_h, rect.height + kGutter);
        d.clip = rect;
        d.origin_x = rect.x - in_scratch.x;
        d.origin_y = rect.y - in_scratch.y;
        d.target_height = scratch_h;
        paint_piece(piece);
        placed.emplace_back(in_scratch, rect);
    }
    d.end();
    resolve_placed();
    d.draw_calls = draw_calls;
    return parts;
}

int GlRenderer::last_draw_calls() const { return impl_->draw_calls; }
int GlRenderer::last_runs_placed() const { return impl_->runs_placed; }

}  // namespace platform::ui
