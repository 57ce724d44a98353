/*
 * Holds the storage behind a style's out-of-line parts and the merging of refinements into styles.
 * A part is made by make on the first edit, on the heap or in the frame's arena, and its flag bits
 * tell reset how to let it go. Text set field by field goes through set_shared instead, which
 * finds or makes a refinement that many styles point at, until edit copies it. Merging goes field
 * by field, an unset field leaving what was there, and touches a part only when the refinement
 * sets something in it.
 */
#include "platform/ui/style.hpp"

#include <new>

#include "platform/ui/element.hpp"
#include "platform/ui/measure_key.hpp"

namespace platform::ui {

namespace detail {

// The new style is not frame-local, whatever the source was. A heap part changes hands by its
// address alone; an arena part stays with the source, moved from but still alive, for the source's
// own reset to destroy.
template <typename Part>
StylePart<Part>::StylePart(StylePart&& o) noexcept {
    Part* from = o.part();
    if (!from) return;
    if (o.in_arena()) {
        // What is placed in the arena stays with its style: this one may outlive the frame, and a
        // shared one is copied, others read it. (A failed allocation ends the program, here as
        // anywhere.)
        if (o.shared()) hold(new Part(*from), false, false);  // NOLINT(bugprone-unhandled-exception-at-new)
        else hold(new Part(std::move(*from)), false, false);  // NOLINT(bugprone-unhandled-exception-at-new)
    } else {
        hold(from, false, false);
        o.hold(nullptr, false, false);
    }
}

// Assigns through edit, so an existing part of this style's own is reused, and one shared with
// other styles is replaced by a copy before anything is written. This style's own frame-local flag
// decides where a new part goes, not the source's.
template <typename Part>
StylePart<Part>& StylePart<Part>::operator=(const StylePart& o) {
    if (this == &o) return *this;
    if (!o.part()) reset();
    else edit() = *o.part();
    return *this;
}

template <typename Part>
StylePart<Part>& StylePart<Part>::operator=(StylePart&& o) noexcept {
    if (this == &o) return *this;
    Part* from = o.part();
    // An address can change hands only when neither side's part is in an arena. Otherwise the
    // value is assigned into a part of this style's own, and a shared source is copied, as moving
    // from it would change it under the other styles.
    if (o.in_arena() || in_arena()) {
        if (!from) reset();
        else if (o.shared()) edit() = *from;
        else edit() = std::move(*from);
    } else {
        // hold overwrites the address without freeing anything, so the old part has to go first.
        reset();
        hold(from, false, false);
        o.hold(nullptr, false, false);
    }
    return *this;
}

// A new part of plain values, made once: copying it is a few wide loads and stores, where making
// one anew stores each of its fields (the extents' sixteen lengths, five bytes each).
template <typename Part>
constinit const Part kFreshPart{};

// Reached from edit when there is no part, or only a shared one. The shared one is left as it is
// and merely let go of: hold replaces its address, and the arena keeps it for the other styles.
template <typename Part>
Part& StylePart<Part>::make() {
    // A shared one is the start of this style's own.
    const Part* from = shared() ? part() : nullptr;
    // Holds for the extents. The paint and the text refinement own memory through their shadows
    // and family, so without a shared part to start from they are default-constructed below.
    if constexpr (std::is_trivially_copyable_v<Part>) {
        if (!from) from = &kFreshPart<Part>;
    }
    // A frame-local style edited while no arena is current gets a heap part. The in-arena flag
    // given to hold records which it was, and reset relies on it.
    FrameArena* arena = frame_local() ? current_frame_arena() : nullptr;
    Part* made;
    if (arena) {
        void* room = arena->allocate(sizeof(Part), kAlign);
        made = from ? ::new (room) Part(*from) : ::new (room) Part;
    } else {
        made = from ? new Part(*from) : new Part;
    }
    hold(made, arena != nullptr, false);
    return *made;
}

template <typename Part>
void StylePart<Part>::reset() noexcept {
    Part* p = part();
    if (!p) return;
    // Asked before in_arena, because a shared part carries both flags; the other order would
    // destroy it while other styles still read it.
    if (shared()) {
        // The frame's.
    } else if (in_arena()) {
        // Only the destructor runs, since the room is the arena's. It is still needed: a family
        // name or a shadow list is memory outside the arena.
        p->~Part();
    } else {
        delete p;
    }
    // Keeps the frame-local flag, so a part made later again goes in the arena.
    hold(nullptr, false, false);
}

// The member templates are defined in this file only, so a new kind of part needs its own line
// here to link.
template class StylePart<TextStyleRefinement>;
template class StylePart<StylePaint>;
template class StylePart<StyleExtents>;

}  // namespace detail

constinit const TextStyleRefinement StyleText::kEmpty{};

// Takes one step along a chain of refinements. Say a cell sets a colour, then an alignment: the
// first step leads from null to A, the second from A to B. A second cell setting the same finds A,
// then B, and allocates nothing. Since equal steps lead to the same address, comparing the address
// of the start is enough, and no refinement is compared field by field.
bool StyleText::set_shared(const SharedChange& change, void (*apply)(TextStyleRefinement&, const void*), const void* context) {
    detail::FrameArena* arena = detail::current_frame_arena();
    if (!arena) return false;
    // What one refinement became with one change, this frame: a box's setters lead from the empty
    // refinement through those the frame made for the same steps before. A step whose place another
    // took makes its refinement again, which is only less shared.
    struct Step {
        const TextStyleRefinement* from = nullptr;
        SharedChange change;
        const TextStyleRefinement* to = nullptr;
    };
    struct Steps {
        const detail::FrameArena* arena = nullptr;
        std::uint64_t generation = 0;
        std::array<Step, 128> steps{};
    };
    // One table per thread, so it needs no lock.
    thread_local Steps table;
    // Steps made in another arena or generation are forgotten before any is looked up, so that
    // none of their addresses is handed out again.
    if (table.arena != arena || table.generation != arena->generation()) {
        table.arena = arena;
        table.generation = arena->generation();
        table.steps.fill(Step{});
    }
    // Null stands for the empty refinement. The caller makes sure that a part present here is a
    // shared one.
    const TextStyleRefinement* from = shared() ? part() : nullptr;
    // The hash only picks one of the 128 places. Whether the step found there is the right one is
    // settled by the full comparison below, so a collision costs sharing, not correctness.
    std::uint64_t h = mix_measure_key(reinterpret_cast<std::uintptr_t>(from) ^ change.field, change.value[0]);
    h = mix_measure_key(h, change.value[1]);
    Step& step = table.steps[h % table.steps.size()];
    if (!step.to || step.from != from || !(step.change == change)) {
        // Copied from one of the frame's, which holds no family: nor does this one.
        auto* made = ::new (arena->allocate(sizeof(TextStyleRefinement), kAlign)) TextStyleRefinement(from ? *from : kEmpty);
        apply(*made, context);
        // Overwrites the place only: a refinement it led to before stays in the arena for the
        // styles that hold it.
        step = {from, change, made};
    }
    // The const is cast away only to store the address: a part flagged as shared is not written
    // through, as edit makes a copy first.
    hold(const_cast<TextStyleRefinement*>(step.to), true, true);
    return true;
}

// What an absent part reads as. Being constant-initialized, these can be read even while other
// globals are still being constructed.
constinit const StylePaint StylePaintPart::kDefault{};
constinit const StyleExtents StyleExtentsPart::kDefault{};

namespace {
// For a target that is itself optional: it stays optional, and an unset source cannot clear it.
template <typename T>
void take(std::optional<T>& into, const std::optional<T>& from) {
    if (from) into = from;
}
// For a target that always has a value: the source is unwrapped into it.
template <typename T>
void apply(T& into, const std::optional<T>& from) {
    if (from) into = *from;
}
}  // namespace

void TextStyleRefinement::refine(const TextStyleRefinement& o) {
    take(color, o.color);
    take(font_family, o.font_family);
    take(font_size, o.font_size);
    take(font_weight, o.font_weight);
    take(font_style, o.font_style);
    take(line_height, o.line_height);
    take(white_space, o.white_space);
    take(text_align, o.text_align);
    take(truncate, o.truncate);
    take(line_clamp, o.line_clamp);
    take(background_color, o.background_color);
    take(underline, o.underline);
    take(strikethrough, o.strikethrough);
}

void TextStyleRefinement::apply_to(TextStyle& s) const {
    apply(s.color, color);
    apply(s.font_family, font_family);
    apply(s.font_size, font_size);
    apply(s.font_weight, font_weight);
    apply(s.font_style, font_style);
    apply(s.line_height, line_height);
    apply(s.white_space, white_space);
    apply(s.text_align, text_align);
    apply(s.truncate, truncate);
    // Optional twice over: the outer one says whether the refinement sets a clamp, the inner one
    // is the value, so a set but empty inner one removes the clamp. The three fields below have a
    // single optional and can replace a value but not remove it.
    if (line_clamp) s.line_clamp = *line_clamp;
    if (background_color) s.background_color = background_color;
    if (underline) s.underline = underline;
    if (strikethrough) s.strikethrough = strikethrough;
}

// The result stays a refinement, so a field set in neither remains unset and still lets the style
// show through later.
void StyleRefinement::refine(const StyleRefinement& o) {
    take(display, o.display);
    take(position, o.position);
    take(box_sizing, o.box_sizing);
    take(inset_top, o.inset_top);
    take(inset_right, o.inset_right);
    take(inset_bottom, o.inset_bottom);
    take(inset_left, o.inset_left);
    take(width, o.width);
    take(height, o.height);
    take(min_width, o.min_width);
    take(min_height, o.min_height);
    take(max_width, o.max_width);
    take(max_height, o.max_height);
    take(margin_top, o.margin_top);
    take(margin_right, o.margin_right);
    take(margin_bottom, o.margin_bottom);
    take(margin_left, o.margin_left);
    take(padding_top, o.padding_top);
    take(padding_right, o.padding_right);
    take(padding_bottom, o.padding_bottom);
    take(padding_left, o.padding_left);
    take(border_top, o.border_top);
    take(border_right, o.border_right);
    take(border_bottom, o.border_bottom);
    take(border_left, o.border_left);
    take(gap_width, o.gap_width);
    take(gap_height, o.gap_height);
    take(flex_direction, o.flex_direction);
    take(wrapping, o.wrapping);
    take(grow, o.grow);
    take(shrink, o.shrink);
    take(basis, o.basis);
    take(align_items, o.align_items);
    take(align_self, o.align_self);
    take(align_content, o.align_content);
    take(justify_content, o.justify_content);
    take(overflow_x, o.overflow_x);
    take(overflow_y, o.overflow_y);
    take(ratio, o.ratio);
    take(background, o.background);
    take(border_fill, o.border_fill);
    take(border_style, o.border_style);
    take(radius_top_left, o.radius_top_left);
    take(radius_top_right, o.radius_top_right);
    take(radius_bottom_right, o.radius_bottom_right);
    take(radius_bottom_left, o.radius_bottom_left);
    take(box_shadow, o.box_shadow);
    take(alpha, o.alpha);
    take(mouse_cursor, o.mouse_cursor);
    text.refine(o.text);
}

// The style's counterpart of the merge above. A field added to the refinement has to be added in
// both, in is_empty, and, if it lives in the extents or the paint, in the condition that guards
// that part.
void Style::refine(const StyleRefinement& r) {
    apply(display, r.display);
    apply(position, r.position);
    apply(box_sizing, r.box_sizing);
    apply(size.width, r.width);
    apply(size.height, r.height);
    apply(padding.top, r.padding_top);
    apply(padding.right, r.padding_right);
    apply(padding.bottom, r.padding_bottom);
    apply(padding.left, r.padding_left);
    apply(gap.width, r.gap_width);
    apply(gap.height, r.gap_height);
    apply(flex_direction, r.flex_direction);
    apply(flex_wrap, r.wrapping);
    apply(flex_grow, r.grow);
    apply(flex_shrink, r.shrink);
    apply(flex_basis, r.basis);
    // Optional in the style as well, hence take rather than apply.
    take(align_items, r.align_items);
    take(align_self, r.align_self);
    take(align_content, r.align_content);
    take(justify_content, r.justify_content);
    apply(overflow.x, r.overflow_x);
    apply(overflow.y, r.overflow_y);
    take(aspect_ratio, r.ratio);
    // edit makes the part even if nothing is then written, so it is called only when one of its
    // fields is set. Otherwise each merge would allocate extents that merely repeat the defaults,
    // and has_value would answer true for them.
    if (r.inset_top || r.inset_right || r.inset_bottom || r.inset_left || r.min_width || r.min_height || r.max_width ||
        r.max_height || r.margin_top || r.margin_right || r.margin_bottom || r.margin_left || r.border_top || r.border_right ||
        r.border_bottom || r.border_left) {
        StyleExtents& e = extents.edit();
        apply(e.inset.top, r.inset_top);
        apply(e.inset.right, r.inset_right);
        apply(e.inset.bottom, r.inset_bottom);
        apply(e.inset.left, r.inset_left);
        apply(e.min_size.width, r.min_width);
        apply(e.min_size.height, r.min_height);
        apply(e.max_size.width, r.max_width);
        apply(e.max_size.height, r.max_height);
        apply(e.margin.top, r.margin_top);
        apply(e.margin.right, r.margin_right);
        apply(e.margin.bottom, r.margin_bottom);
        apply(e.margin.left, r.margin_left);
        apply(e.border_widths.top, r.border_top);
        apply(e.border_widths.right, r.border_right);
        apply(e.border_widths.bottom, r.border_bottom);
        apply(e.border_widths.left, r.border_left);
    }
    // The same guard for the paint: a refinement that sets only a width, say, leaves it absent.
    if (r.background || r.border_fill || r.border_style || r.radius_top_left || r.radius_top_right || r.radius_bottom_right ||
        r.radius_bottom_left || r.box_shadow || r.alpha || r.mouse_cursor) {
        StylePaint& p = paint.edit();
        take(p.background, r.background);
        apply(p.border_color, r.border_fill);
        apply(p.border_style, r.border_style);
        apply(p.corner_radii.top_left, r.radius_top_left);
        apply(p.corner_radii.top_right, r.radius_top_right);
        apply(p.corner_radii.bottom_right, r.radius_bottom_right);
        apply(p.corner_radii.bottom_left, r.radius_bottom_left);
        apply(p.box_shadow, r.box_shadow);
        take(p.opacity, r.alpha);
        take(p.mouse_cursor, r.mouse_cursor);
    }
    // Merging also gives the style a text refinement of its own in place of a shared one, so an
    // empty merge is skipped to keep the sharing.
    if (!r.text.is_empty()) text.edit().refine(r.text);
}

bool StyleRefinement::is_empty() const {
    return !display && !position && !box_sizing && !inset_top && !inset_right && !inset_bottom && !inset_left && !width &&
           !height && !min_width && !min_height && !max_width && !max_height && !margin_top && !margin_right && !margin_bottom &&
           !margin_left && !padding_top && !padding_right && !padding_bottom && !padding_left && !border_top && !border_right &&
           !border_bottom && !border_left && !gap_width && !gap_height && !flex_direction && !wrapping && !grow && !shrink &&
           !basis && !align_items && !align_self && !align_content && !justify_content && !overflow_x && !overflow_y && !ratio &&
           !background && !border_fill && !border_style && !radius_top_left && !radius_top_right && !radius_bottom_right &&
           !radius_bottom_left && !box_shadow && !alpha && !mouse_cursor && text.is_empty();
}

// Absent extents mean the default widths of 0, so most boxes are answered by the first test. An
// auto width counts as none, and a single side that is not zero is enough.
bool Style::has_border() const {
    if (!extents.has_value()) return false;
    const Edges<Length>& widths = extents->border_widths;
    auto nonzero = [](const Length& l) { return !l.is_auto() && l.value != 0.0f; };
    return nonzero(widths.top) || nonzero(widths.right) || nonzero(widths.bottom) || nonzero(widths.left);
}

// A border needs both a width and a visible colour: the colour starts as transparent(), so setting
// widths alone does not make a box paint. Opacity is not looked at, and a shadow counts whatever
// its colour.
bool Style::paints_box() const {
    const StylePaint& p = *paint;
    return (p.background && !p.background->is_transparent()) || (!p.border_color.is_transparent() && has_border()) ||
           !p.box_shadow.empty();
}

}  // namespace platform::ui
