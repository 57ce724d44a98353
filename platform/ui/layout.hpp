// The layout engine: CSS block and flexbox layout for the style features the UI uses.
//
// Each frame, elements request nodes bottom-up (children first), the window computes the root
// with its size as available space, and elements read their bounds back. A measured node (text,
// custom leaves) has a measure function that is given the known dimensions and the available
// space (definite, min-content or max-content) and returns its content size.
//
// - Block (the default display): children stack top to bottom and stretch across; an absolute
//   child without insets sits where it would have been in the flow. An absolute box without a
//   width shrinks to fit its content unless both its left and right insets are set.
// - Flex: direction, wrap, grow/shrink/basis, align items/self/content (baseline included),
//   justify, gaps, auto margins, min/max, absolute children. An item whose overflow is visible
//   gets the automatic minimum size (its min-content size); otherwise its minimum is 0.
// - Percentages resolve against the parent's content box; padding and margin percentages against
//   its width. Results are unrounded; the renderer snaps to device pixels.
//
// Not thread-safe; one engine per window, reused frame to frame (no allocation in steady state).
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/ui/geometry.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/unique_function.hpp"

namespace platform::ui {

using LayoutId = std::uint32_t;

// An optional float kept in one float, NaN when absent: the layout engine's sizes, which are never
// NaN themselves. Unlike std::optional it has no separate flag, so the engine's structures stay
// small and are built and copied as plain floats.
class OptionalFloat {
public:
    constexpr OptionalFloat() = default;
    constexpr OptionalFloat(std::nullopt_t) {}                // NOLINT: like std::optional
    constexpr OptionalFloat(float v) : value_(v) {}           // NOLINT: like std::optional
    constexpr bool has_value() const { return value_ == value_; }  // NOLINT(misc-redundant-expression): false for NaN
    constexpr explicit operator bool() const { return has_value(); }
    constexpr float operator*() const { return value_; }
    constexpr float& operator*() { return value_; }
    constexpr float value_or(float fallback) const { return has_value() ? value_ : fallback; }
    friend constexpr bool operator==(OptionalFloat a, OptionalFloat b) {
        return a.value_ == b.value_ || (!a.has_value() && !b.has_value());
    }

private:
    float value_ = std::numeric_limits<float>::quiet_NaN();
};

struct AvailableSpace {
    enum class Kind : std::uint8_t { Definite, MinContent, MaxContent };
    Kind kind = Kind::MaxContent;
    float value = 0.0f;

    static constexpr AvailableSpace definite(Pixels v) { return {Kind::Definite, v.value}; }
    static constexpr AvailableSpace min_content() { return {Kind::MinContent, 0.0f}; }
    static constexpr AvailableSpace max_content() { return {Kind::MaxContent, 0.0f}; }
    constexpr bool is_definite() const { return kind == Kind::Definite; }
    bool operator==(const AvailableSpace&) const = default;
};

// `measure(known, available) -> content size`: `known` holds the content-box dimensions that are
// already fixed.
using MeasureFunction = UniqueFunction<Size<Pixels>(Size<std::optional<Pixels>> known, Size<AvailableSpace> available)>;

class LayoutEngine {
public:
    LayoutEngine();
    ~LayoutEngine();

    // Forgets every node (at the start of a frame).
    void clear();
    LayoutId request_layout(const Style& style, Pixels rem_size, std::span<const LayoutId> children);
    // `first_baseline`: distance from the top of the content box to the first baseline, if any.
    LayoutId request_measured_layout(const Style& style, Pixels rem_size, MeasureFunction measure,
                                     std::optional<Pixels> first_baseline = std::nullopt);
    // The same for a leaf of the default style (text).
    LayoutId request_measured_layout(MeasureFunction measure, std::optional<Pixels> first_baseline = std::nullopt);
    void compute_layout(LayoutId root, Size<AvailableSpace> available);
    // Lays a node placed below a root out again, alone, in `available` space, for an owner that
    // does so in every frame after the root's computation (a fit row's growing item). Where the
    // next frame keeps a placing of the node's ancestors, it restores what this left, which the
    // owner lays out again anyway: unlike compute_layout of such a node, this keeps the frame's
    // placings for the next. The owner must therefore not read the node's placement (nor any of its
    // descendants') before laying it out again; what it needs of the root's layout it reads from a
    // box around the node.
    void relayout_owned(LayoutId node, Size<AvailableSpace> available);

    // The border box of a node relative to the root's origin, as of the last compute. Inline: every
    // element reads its bounds in prepaint and in paint.
    Bounds<Pixels> layout_bounds(LayoutId id) const {
        const Placed& p = placed_[id];
        return {{px(p.abs_x), px(p.abs_y)}, {px(p.w), px(p.h)}};
    }
    // The border box relative to the parent's border box.
    Bounds<Pixels> relative_bounds(LayoutId id) const;
    std::optional<Pixels> first_baseline(LayoutId id) const;
    std::size_t node_count() const;

    // For tests: with shortcuts off, every pass works from scratch (no size kept from an earlier
    // pass, every item placed, every automatic minimum and baseline worked out), the slow
    // reference that the kept sizes and skipped steps must agree with.
    void set_shortcuts(bool on) { shortcuts_ = on; }

    struct Node;
    struct Result;
    struct BoxSlot;
    // A node's place, as of the last compute: kept apart from the nodes, so that reading bounds in
    // the frame's later phases touches little memory.
    struct Placed {
        float x = 0, y = 0, w = 0, h = 0;  // relative to the parent's border box
        float baseline = std::numeric_limits<float>::quiet_NaN();
        float abs_x = 0, abs_y = 0;  // relative to the root
    };

private:
    void compute_root(LayoutId root, Size<AvailableSpace> available, bool owned);
    Result compute(LayoutId id, Size<OptionalFloat> known, Size<OptionalFloat> parent_inner, Size<AvailableSpace> available,
                   bool perform, std::uint8_t content_only = 0);
    Result compute_block(Node& node, const struct Box& box, Size<AvailableSpace> available, bool perform);
    // `need_baseline`: a measuring pass (not `perform`) may leave the baseline out when false.
    Result compute_flex(Node& node, const struct Box& box, Size<AvailableSpace> available, bool perform, bool need_baseline);
    struct FlexPass;
    void layout_absolute_child(LayoutId child, const Box& box, float node_w, float node_h,
                               std::optional<Point<float>> static_position, bool perform);
    // The resolved box of a node inside a parent content box of `parent_inner`, cached per compute.
    const struct Box& box_of(LayoutId id, Size<OptionalFloat> parent_inner);
    void hide_subtree(LayoutId id);
    void finish_positions(LayoutId id, Point<float> parent_origin);

    std::vector<Node> nodes_;
    std::vector<Placed> placed_;  // by node
    std::vector<LayoutId> children_pool_;
    std::vector<MeasureFunction> measures_;
    // Per-depth working storage of the flex algorithm, reused frame to frame.
    struct Scratch;
    std::unique_ptr<Scratch> scratch_;
    struct Cache;
    std::vector<Cache> caches_;  // by node; grows only
    std::vector<BoxSlot> boxes_;  // by node; grows only
    bool computed_since_clear_ = false;
    bool shortcuts_ = true;
};

}  // namespace platform::ui
