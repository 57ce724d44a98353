/*
 * Takes elements through the phases of a frame: layout request, prepaint, paint. AnyElement checks
 * the order, aborting on a wrong call, and puts the element's id on the window's stack while the
 * element runs; bounds are read back from the window by layout id. ViewElement renders its view
 * during the layout request and keeps the resulting child for the later phases, with the view's
 * entity pushed around them. Given a style of its own, it is isolated: the parent sees a childless
 * node, and the content is laid out during prepaint. The arena code supplies the memory that
 * elements of a drawn frame are made in.
 */
#include "platform/ui/element.hpp"

#include "platform/ui/fatal.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/window.hpp"

namespace platform::ui {

namespace detail {

// Runs when the current chunk has no room. It first tries the chunks kept from before the last
// reset, then adds a new one and loops once more to allocate from it.
void* FrameArena::allocate_slow(std::size_t size, std::size_t align) {
    while (true) {
        if (current_ < chunks_.size()) {
            Chunk& c = chunks_[current_];
            // Rounds up to the alignment, a power of two: offset 13 with alignment 8 gives 20 with
            // its low three bits cleared, 16.
            std::size_t at = (offset_ + align - 1) & ~(align - 1);
            if (at + size <= c.size) {
                offset_ = at + size;
                return c.data.get() + at;
            }
            // What is left of this chunk stays unused until the next reset.
            ++current_;
            offset_ = 0;
            continue;
        }
        // A large request gets a chunk of its own size, with `align` as slack for the rounding:
        // 300000 bytes aligned to 16 take a chunk of 300016.
        std::size_t chunk_size = std::max<std::size_t>(256 * 1024, size + align);
        chunks_.push_back({std::unique_ptr<std::byte[]>(new std::byte[chunk_size]), chunk_size});  // not zeroed
    }
}

}  // namespace detail

LayoutId AnyElement::request_layout(Window& window, App& app) {
    if (phase_ != Phase::Start) fatal("must call request_layout only once");
    Element& e = *element_;
    // Read once; prepaint and paint reuse the pointer, so the id must stay in place for the frame.
    id_ = e.element_id();
    layout_id_ = window.with_element_id(id_, [&] { return e.request_layout(window, app); });
    phase_ = Phase::LayoutRequested;
    return layout_id_;
}

inline Bounds<Pixels> AnyElement::placed_bounds(const Window& window) const {
    Bounds<Pixels> b = window.layout_bounds(layout_id_);
    // The override replaces the origin alone; the size still comes from the layout.
    if (origin_override_) [[unlikely]]
        b.origin = *origin_override_;
    return b;
}

Bounds<Pixels> AnyElement::bounds(const Window& window) const { return placed_bounds(window); }

void AnyElement::prepaint(Window& window, App& app) {
    // Both layout phases will do: a child has its layout requested as part of a tree, while an
    // element measured by layout_as_root is already computed.
    if (phase_ != Phase::LayoutRequested && phase_ != Phase::LayoutComputed) {
        if (phase_ == Phase::Start) fatal("must call request_layout before prepaint");
        fatal("cannot prepaint an element twice in one frame");
    }
    Element& e = *element_;
    const Bounds<Pixels> b = placed_bounds(window);
    const ElementId* id = id_;
    if (!id) {
        e.prepaint(b, window, app);
    } else if (id->kind() == ElementId::Kind::EntityId) {
        // A view: its id is a number of this run, nothing a reader of a scene or a test names.
        window.with_element_id(id, [&] { e.prepaint(b, window, app); });
    } else {
        // The index of the scene record is kept so that paint can fill in its range of primitives.
        window.with_element_id(
            id, [&] { painted_element_ = window.with_painted_element(*id, b, [&] { e.prepaint(b, window, app); }); });
    }
    phase_ = Phase::Prepainted;
}

void AnyElement::paint(Window& window, App& app) {
    if (phase_ != Phase::Prepainted) fatal("must call prepaint before paint");
    Element& e = *element_;
    const Bounds<Pixels> b = placed_bounds(window);
    const ElementId* id = id_;
    // Elements without an id, and views, have no scene record to fill in.
    if (!id || painted_element_ == UINT32_MAX) {
        window.with_element_id(id, [&] { e.paint(b, window, app); });
    } else {
        Scene& scene = window.next_scene();
        // The scene's size before and after painting bounds what this element and its children
        // added: 40 before and 46 after means primitives 40 to 45.
        scene.element(painted_element_).primitives_begin = static_cast<std::uint32_t>(scene.size());
        window.with_element_id(id, [&] { e.paint(b, window, app); });
        scene.element(painted_element_).primitives_end = static_cast<std::uint32_t>(scene.size());
    }
    phase_ = Phase::Painted;
    // Asked once painting is done. An element on the heap never qualifies, because it still has to
    // be deleted.
    droppable_ = in_arena_ && e.owns_nothing();
}

// May be called again with another space: the layout is requested the first time only. After a
// prepaint it sets the phase back, so the element must be prepainted again before paint.
Size<Pixels> AnyElement::layout_as_root(Size<AvailableSpace> available, Window& window, App& app) {
    if (phase_ == Phase::Painted) fatal("cannot measure after painting");
    if (phase_ == Phase::Start) request_layout(window, app);
    window.compute_layout(layout_id_, available);
    phase_ = Phase::LayoutComputed;
    return window.layout_bounds(layout_id_).size;
}

void AnyElement::prepaint_at(Point<Pixels> origin, Window& window, App& app) {
    Point<Pixels> laid_out = window.layout_bounds(layout_id_).origin;
    // Laid out at (10, 20) and wanted at (50, 50), it is prepainted with an offset of (40, 30).
    window.with_element_offset(origin - laid_out, [&] { prepaint(window, app); });
    origin_override_.reset();
}

LayoutId Empty::request_layout(Window& window, App&) {
    Style style;
    style.display = Display::Block;
    return window.request_layout(style, {});
}

// The id is taken from `view_`, not from the moved-from parameter; this relies on `view_` being
// declared before `id_`.
ViewElement::ViewElement(AnyView view) : view_(std::move(view)), id_(ElementId::entity(view_.entity_id().value)) {}

ViewElement::ViewElement(AnyView view, Style layout)
    : view_(std::move(view)), id_(ElementId::entity(view_.entity_id().value)), layout_(std::move(layout)) {}

LayoutId ViewElement::request_layout(Window& window, App& app) {
    // An isolated view's record starts before it renders: what it reads is its own.
    if (layout_) record_ = window.begin_isolated_layout(view_, *layout_);
    window.push_view(view_.entity_id());
    child_ = view_.render(window, app);
    LayoutId id = child_.request_layout(window, app);
    window.pop_view();
    // A plain view adds no node of its own: its child's node stands for it in the parent's layout.
    if (!layout_) return id;
    window.end_isolated_layout(record_);
    // Its content is laid out in prepaint, alone, in the bounds this node gets.
    return window.request_layout(*layout_, {});
}

// For an isolated view the final size is known only here, so its content is laid out now, in
// exactly that space, and cannot change the box the parent gave it.
void ViewElement::prepaint(Bounds<Pixels> bounds, Window& window, App& app) {
    if (layout_) window.begin_isolated_prepaint(record_, bounds);
    window.push_view(view_.entity_id());
    if (!layout_) {
        child_.prepaint(window, app);
    } else {
        (void)child_.layout_as_root({AvailableSpace::definite(bounds.size.width), AvailableSpace::definite(bounds.size.height)},
                                    window, app);
        // Content laid out at (0, 0) for a box at (200, 40) gets a shift of (200, 40). It is kept
        // because paint needs the same one.
        shift_ = bounds.origin - child_.bounds(window).origin;
        window.with_element_offset(shift_, [&] { child_.prepaint(window, app); });
    }
    window.pop_view();
    if (layout_) window.end_isolated_prepaint(record_);
}

// The bounds are not needed: the child reads its own, and the shift saved in prepaint moves
// isolated content into place.
void ViewElement::paint(Bounds<Pixels>, Window& window, App& app) {
    if (layout_) window.begin_isolated_paint(record_);
    window.push_view(view_.entity_id());
    if (!layout_) child_.paint(window, app);
    else window.with_element_offset(shift_, [&] { child_.paint(window, app); });
    window.pop_view();
    if (layout_) window.end_isolated_paint(record_);
}

AnyElement isolated(AnyView view, const StyleRefinement& layout) {
    Style style;
    // Fields the refinement leaves unset keep the defaults of Style.
    style.refine(layout);
    return AnyElement::make<ViewElement>(std::move(view), std::move(style));
}

AnyElement into_any_element(AnyElement&& e) { return std::move(e); }
// Made in place: a text is not moved into its element.
AnyElement into_any_element(std::string_view text) { return AnyElement::make<Text>(std::string(text)); }
AnyElement into_any_element(std::string text) { return AnyElement::make<Text>(std::move(text)); }
// Without this overload a literal would convert equally well to std::string and std::string_view,
// and the call would be ambiguous.
AnyElement into_any_element(const char* text) { return AnyElement::make<Text>(std::string(text)); }
// Copies the handle, so the caller can draw the same view again in a later frame, as the drag
// preview is.
AnyElement into_any_element(const AnyView& view) { return AnyElement::make<ViewElement>(view); }

}  // namespace platform::ui
