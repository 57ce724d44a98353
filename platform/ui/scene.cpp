/*
 * Stores what a frame paints, as a list of primitives and a list of element records that each
 * cover a range of those primitives, and prints it as text. The counters size_ and element_count_
 * mark the live part of each list; entries past them are leftovers kept for reuse. Code that reads
 * either list must stop at its counter, not at the vector's size.
 */
#include "platform/ui/scene.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

namespace platform::ui {

std::string color_hex(Hsla c) {
    // Rounded, unlike Rgba::to_hex: a dump should show the colour that was written.
    Rgba rgba = c.to_rgba();
    // Clamping first keeps the value within two hex digits. A channel of 0.5 gives 127.5, which
    // rounds to 128 and prints as 80.
    auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    std::string out = fmt::format("#{:02x}{:02x}{:02x}", byte(rgba.r), byte(rgba.g), byte(rgba.b));
    // An opaque colour keeps six digits; the alpha pair appears only below 1.
    if (c.a < 1.0f) out += fmt::format("{:02x}", byte(c.a));
    return out;
}

namespace {

// Prints at most two decimals without trailing zeros: 12.50 gives 12.5, and 100.00 gives 100,
// since the trimming stops at the decimal point. A tiny negative such as -0.001 becomes -0 and is
// printed as 0, so rounding noise does not alter a dump.
std::string num(Pixels p) {
    std::string out = fmt::format("{:.2f}", p.value);
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out == "-0" ? "0" : out;
}

std::string rect(const Bounds<Pixels>& b) {
    return fmt::format("({}, {}, {}x{})", num(b.origin.x), num(b.origin.y), num(b.size.width), num(b.size.height));
}

// Four equal sides shrink to one number; otherwise the order is top, right, bottom, left.
std::string edges(const Edges<Pixels>& e) {
    if (e.top == e.right && e.top == e.bottom && e.top == e.left) return num(e.top);
    return fmt::format("{} {} {} {}", num(e.top), num(e.right), num(e.bottom), num(e.left));
}

// Same short form as for edges, otherwise clockwise from the top left.
std::string corners(const Corners<Pixels>& c) {
    if (c.top_left == c.top_right && c.top_left == c.bottom_right && c.top_left == c.bottom_left) return num(c.top_left);
    return fmt::format("{} {} {} {}", num(c.top_left), num(c.top_right), num(c.bottom_right), num(c.bottom_left));
}

// Zero and negative values count as absent, so the dump leaves out a border or radius that has no
// positive part.
bool any(const Edges<Pixels>& e) { return e.top > px(0) || e.right > px(0) || e.bottom > px(0) || e.left > px(0); }
bool any(const Corners<Pixels>& c) {
    return c.top_left > px(0) || c.top_right > px(0) || c.bottom_right > px(0) || c.bottom_left > px(0);
}

}  // namespace

// Normally only the counters are reset, so the next frame can reuse the storage and the element
// ids. With an image among the primitives the list is really emptied, because a leftover entry
// would otherwise hold on to its image until something overwrote it.
void Scene::clear() {
    if (holds_image_) {
        primitives_.clear();
        holds_image_ = false;
    }
    size_ = 0;
    element_count_ = 0;
}

// Cuts off the leftovers of a longer earlier frame. After 500 primitives and then a frame of 120,
// the last 380 are destroyed. It belongs after the frame's last insertion, when size_ is final.
void Scene::drop_unused() { primitives_.erase(primitives_.begin() + static_cast<std::ptrdiff_t>(size_), primitives_.end()); }

// Returns the index that descendants pass as their parent. Records are overwritten in place, so
// each field has to be set here or it would keep the previous frame's value.
std::uint32_t Scene::add_element(const ElementId& id, std::uint32_t parent, Bounds<Pixels> bounds, Bounds<Pixels> visible) {
    if (element_count_ == elements_.size()) elements_.emplace_back();
    PaintedElement& e = elements_[element_count_];
    // A steady frame records the same elements in the same order: most records hold their id
    // already, and comparing (by hash first) is cheaper than copying it.
    if (!(e.id == id)) e.id = id;
    e.parent = parent;
    e.bounds = bounds;
    e.visible = visible;
    // The range starts empty at the current primitive count. Until its end is moved on, the dump
    // credits the element with nothing.
    e.primitives_begin = e.primitives_end = static_cast<std::uint32_t>(size_);
    return static_cast<std::uint32_t>(element_count_++);
}

// The source keeps its count but its entries in this range are moved from, so their contents must
// not be relied on afterwards. Element records do not come along; push_element adds those.
void Scene::take_primitives(Scene& from, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) insert(std::move(from.primitives_[i]));
}

// Copies the record as it is, parent and range included. Both must already be indices into this
// scene, because element_path and dump look them up here.
std::uint32_t Scene::push_element(const PaintedElement& element) {
    if (element_count_ == elements_.size()) elements_.emplace_back();
    elements_[element_count_] = element;
    return static_cast<std::uint32_t>(element_count_++);
}

// Climbs the parent links and puts each ancestor in front, so the outermost id comes first. The
// walk ends only at kNone, so a chain of parents must not loop.
std::string Scene::element_path(std::uint32_t index) const {
    std::string out = elements_[index].id.display_string();
    for (std::uint32_t i = elements_[index].parent; i != PaintedElement::kNone; i = elements_[i].parent)
        out = elements_[i].id.display_string().append("/").append(out);
    return out;
}

std::string Scene::dump() const {
    // The innermost element with an id around each primitive: a range inside another's wins,
    // and of equal ranges the later recorded (the descendant).
    std::vector<std::uint32_t> owner(size_, PaintedElement::kNone);
    // With element 0 covering primitives 0 to 4 and element 1 covering 2 and 3, the inner two go
    // to element 1 and the rest stay with element 0. The bound on i ignores any part of a range
    // beyond the live primitives.
    for (std::uint32_t e = 0; e < element_count_; ++e) {
        const PaintedElement& el = elements_[e];
        for (std::uint32_t i = el.primitives_begin; i < el.primitives_end && i < owner.size(); ++i) {
            const std::uint32_t o = owner[i];
            if (o == PaintedElement::kNone ||
                (el.primitives_begin >= elements_[o].primitives_begin && el.primitives_end <= elements_[o].primitives_end))
                owner[i] = e;
        }
    }
    std::string out;
    for (std::size_t index = 0; index < size_; ++index) {
        const Primitive& p = primitives_[index];
        // Each primitive gives one line in list order, with optional parts only where they apply.
        // A red quad with rounded corners reads: quad (0, 0, 100x20) bg #ff0000 radius 4.
        std::visit(
            [&](const auto& prim) {
                using T = std::decay_t<decltype(prim)>;
                if constexpr (std::is_same_v<T, Quad>) {
                    out += "quad " + rect(prim.bounds);
                    if (!prim.background.is_transparent()) out += " bg " + color_hex(prim.background);
                    if (any(prim.border_widths)) {
                        out += " border " + edges(prim.border_widths) + " " + color_hex(prim.border_color);
                        if (prim.border_style == BorderStyle::Dashed) out += " dashed";
                    }
                    if (any(prim.corner_radii)) out += " radius " + corners(prim.corner_radii);
                } else if constexpr (std::is_same_v<T, Shadow>) {
                    out += "shadow " + rect(prim.bounds) + " " + color_hex(prim.color) + " blur " + num(prim.blur);
                } else if constexpr (std::is_same_v<T, Underline>) {
                    out += fmt::format("underline ({}, {}) w {} {}{}", num(prim.origin.x), num(prim.origin.y), num(prim.width),
                                       color_hex(prim.color), prim.wavy ? " wavy" : "");
                } else if constexpr (std::is_same_v<T, GlyphRun>) {
                    out += fmt::format("text ({}, {}) \"{}\" {}px {}", num(prim.baseline_origin.x), num(prim.baseline_origin.y),
                                       prim.text, num(prim.font_size), color_hex(prim.color));
                    // Weight 400 is taken as the norm and left out.
                    if (prim.font.weight != 400) out += fmt::format(" w{}", prim.font.weight);
                } else if constexpr (std::is_same_v<T, SvgPrimitive>) {
                    out += fmt::format("svg {} \"{}\" {}", rect(prim.bounds), prim.path, color_hex(prim.color));
                    if (prim.transformation.rotation != 0.0f) out += fmt::format(" rotate {:.2f}", prim.transformation.rotation);
                } else if constexpr (std::is_same_v<T, PathPrimitive>) {
                    // Only the number of commands is shown, so two paths that differ just in their
                    // points dump alike.
                    out += fmt::format("path {} commands {}", prim.commands.size(), color_hex(prim.color));
                    if (prim.stroke_width) out += " stroke " + num(*prim.stroke_width);
                    if (!prim.dash_pattern.empty()) {
                        out += " dash";
                        for (Pixels d : prim.dash_pattern) out += " " + num(d);
                    }
                } else if constexpr (std::is_same_v<T, ImagePrimitive>) {
                    out += "image " + rect(prim.bounds);
                    if (prim.image) out += fmt::format(" {}x{}", prim.image->width, prim.image->height);
                    if (any(prim.corner_radii)) out += " radius " + corners(prim.corner_radii);
                }
            },
            p);
        // Names only the innermost element; element_path gives the full chain.
        if (owner[index] != PaintedElement::kNone) out += " id " + elements_[owner[index]].id.display_string();
        out += '\n';
    }
    return out;
}

}  // namespace platform::ui
