// Geometry and units: logical pixels, rems, fractions of the parent, and the point, size, bounds,
// edges and corners built from them. All values are logical pixels unless a type says otherwise;
// the renderer multiplies by the window's scale factor.
#pragma once

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>

#include <fmt/format.h>

namespace platform::ui {

// ---------------------------------------------------------------------------------------------
// Units
// ---------------------------------------------------------------------------------------------

struct Pixels {
    float value = 0.0f;

    constexpr Pixels() = default;
    constexpr explicit Pixels(float v) : value(v) {}

    constexpr auto operator<=>(const Pixels&) const = default;
    // As plain float comparisons, which std::min and std::max compile to single instructions; the
    // three-way form's unordered case would add a branch to each (NaN compares false either way).
    constexpr bool operator<(const Pixels& o) const { return value < o.value; }
    constexpr bool operator<=(const Pixels& o) const { return value <= o.value; }
    constexpr bool operator>(const Pixels& o) const { return value > o.value; }
    constexpr bool operator>=(const Pixels& o) const { return value >= o.value; }
    constexpr Pixels operator-() const { return Pixels(-value); }
    constexpr Pixels operator+(Pixels o) const { return Pixels(value + o.value); }
    constexpr Pixels operator-(Pixels o) const { return Pixels(value - o.value); }
    constexpr Pixels operator*(float f) const { return Pixels(value * f); }
    constexpr Pixels operator/(float f) const { return Pixels(value / f); }
    constexpr float operator/(Pixels o) const { return value / o.value; }
    constexpr Pixels& operator+=(Pixels o) {
        value += o.value;
        return *this;
    }
    constexpr Pixels& operator-=(Pixels o) {
        value -= o.value;
        return *this;
    }
    constexpr Pixels& operator*=(float f) {
        value *= f;
        return *this;
    }
    Pixels round() const { return Pixels(std::round(value)); }
    Pixels floor() const { return Pixels(std::floor(value)); }
    Pixels ceil() const { return Pixels(std::ceil(value)); }
    Pixels abs() const { return Pixels(std::fabs(value)); }
};
constexpr Pixels operator*(float f, Pixels p) { return p * f; }

constexpr Pixels px(float v) { return Pixels(v); }

struct Rems {
    float value = 0.0f;
    constexpr auto operator<=>(const Rems&) const = default;
    constexpr Pixels to_pixels(Pixels rem_size) const { return rem_size * value; }
};
constexpr Rems rems(float v) { return Rems{v}; }

// A length as a style states it: automatic, absolute (px or rem) or a fraction of the parent.
//
// Five bytes, packed: its value, then its kind in one byte. A box's style holds some thirty
// lengths, and a frame's boxes are read in every pass over the tree, so that bytes a length
// would spend on padding cost cache misses; the value stays a whole float, so that a length
// holds any value exactly. A length has no padding: the layout engine reads a style's lengths as
// plain bytes (a style's key, layout.cpp). Its value is read and written in place, never through
// a pointer or reference to it (it is not aligned).
struct __attribute__((packed)) Length {
    enum class Kind : std::uint8_t { Auto, Pixels, Rems, Fraction };
    float value = 0.0f;
    Kind kind = Kind::Auto;

    constexpr Length() = default;
    constexpr Length(Pixels p) : value(p.value), kind(Kind::Pixels) {}  // NOLINT: a px is a length
    constexpr Length(Rems r) : value(r.value), kind(Kind::Rems) {}      // NOLINT: a rem is a length
    constexpr Length(Kind k, float v) : value(v), kind(k) {}

    constexpr bool operator==(const Length&) const = default;
    constexpr bool is_auto() const { return kind == Kind::Auto; }
    constexpr bool is_fraction() const { return kind == Kind::Fraction; }

    // Resolves against `base` (for fractions) and the rem size. Auto resolves to 0.
    constexpr Pixels to_pixels(Pixels base, Pixels rem_size) const {
        switch (kind) {
            case Kind::Pixels: return Pixels(value);
            case Kind::Rems: return rem_size * value;
            case Kind::Fraction: return base * value;
            case Kind::Auto: break;
        }
        return Pixels(0);
    }
};

static_assert(sizeof(Length) == sizeof(float) + 1 && alignof(Length) == 1, "a length is its value and its kind");

constexpr Length auto_length() { return Length{}; }
// A fraction of the parent's size: relative(0.5) is 50 %.
constexpr Length relative(float fraction) { return Length(Length::Kind::Fraction, fraction); }
constexpr Length full() { return relative(1.0f); }

// ---------------------------------------------------------------------------------------------
// Point, size, bounds
// ---------------------------------------------------------------------------------------------

template <typename T>
struct Point {
    T x{};
    T y{};
    constexpr bool operator==(const Point&) const = default;
    constexpr Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    constexpr Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
    constexpr Point operator*(float f) const { return {x * f, y * f}; }
    constexpr Point& operator+=(const Point& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
};

template <typename T>
constexpr Point<T> point(T x, T y) {
    return {x, y};
}

template <typename T>
struct Size {
    T width{};
    T height{};
    constexpr bool operator==(const Size&) const = default;
    constexpr Size operator*(float f) const { return {width * f, height * f}; }
};

template <typename T>
constexpr Size<T> size(T w, T h) {
    return {w, h};
}

template <typename T>
struct Bounds {
    Point<T> origin{};
    Size<T> size{};

    constexpr bool operator==(const Bounds&) const = default;
    static constexpr Bounds from_corners(Point<T> top_left, Point<T> bottom_right) {
        return {top_left, {bottom_right.x - top_left.x, bottom_right.y - top_left.y}};
    }

    constexpr T left() const { return origin.x; }
    constexpr T top() const { return origin.y; }
    constexpr T right() const { return origin.x + size.width; }
    constexpr T bottom() const { return origin.y + size.height; }
    constexpr Point<T> top_right() const { return {right(), top()}; }
    constexpr Point<T> bottom_left() const { return {left(), bottom()}; }
    constexpr Point<T> bottom_right() const { return {right(), bottom()}; }
    constexpr Point<T> center() const { return {origin.x + size.width / 2.0f, origin.y + size.height / 2.0f}; }

    // Half-open: the right and bottom edges are outside.
    constexpr bool contains(Point<T> p) const { return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom(); }
    // Closed: every edge counts as inside.
    constexpr bool contains_inclusive(Point<T> p) const {
        return p.x >= left() && p.x <= right() && p.y >= top() && p.y <= bottom();
    }
    constexpr Bounds intersect(const Bounds& o) const {
        T l = std::max(left(), o.left()), t = std::max(top(), o.top());
        T r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        return {{l, t}, {std::max(r - l, T{}), std::max(b - t, T{})}};
    }
    constexpr bool is_empty() const { return !(size.width > T{}) || !(size.height > T{}); }
    constexpr Bounds offset(Point<T> by) const { return {origin + by, size}; }
    constexpr Bounds dilate(T amount) const {
        return {{origin.x - amount, origin.y - amount}, {size.width + amount * 2.0f, size.height + amount * 2.0f}};
    }
};

template <typename T>
constexpr Bounds<T> bounds(Point<T> origin, Size<T> size) {
    return {origin, size};
}

// ---------------------------------------------------------------------------------------------
// Edges and corners
// ---------------------------------------------------------------------------------------------

template <typename T>
struct Edges {
    T top{};
    T right{};
    T bottom{};
    T left{};
    constexpr bool operator==(const Edges&) const = default;
    static constexpr Edges all(T v) { return {v, v, v, v}; }
};

template <typename T>
struct Corners {
    T top_left{};
    T top_right{};
    T bottom_right{};
    T bottom_left{};
    constexpr bool operator==(const Corners&) const = default;
    static constexpr Corners all(T v) { return {v, v, v, v}; }
};

enum class Axis : std::uint8_t { Horizontal, Vertical };

// Which corner of a box something attaches to (menus, anchored overlays).
enum class Corner : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };

}  // namespace platform::ui

template <>
struct fmt::formatter<platform::ui::Pixels> : fmt::formatter<float> {
    format_context::iterator format(platform::ui::Pixels p, format_context& ctx) const;
};
