// The element protocol.
//
// Every frame of a dirty window: the root view renders an element tree; `request_layout` asks each
// element for a layout node (bottom-up); the window computes the layout; `prepaint` runs with the
// bounds known (hitboxes go in here); `paint` appends primitives to the scene and registers this
// frame's listeners. A custom element derives from `Element` and keeps its per-frame state in
// members. `AnyElement` drives the phases, keeps the element id on the window's id stack, and
// aborts when a phase is called out of order.
//
// Lazy rendering: a view (`AnyView`) and a component (a value with `render(Window&, App&) &&`)
// render during their element's request_layout, after the parent's render has returned.
// Prepaint and paint run with no entity leased.
#pragma once

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ui/app.hpp"
#include "platform/ui/element_id.hpp"
#include "platform/ui/fwd.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/layout.hpp"
#include "platform/ui/style.hpp"

namespace platform::ui {

class Element {
public:
    virtual ~Element() = default;
    // The element's own id, if it has one: it joins the global element id of everything below.
    virtual const ElementId* element_id() const { return nullptr; }
    virtual LayoutId request_layout(Window& window, App& app) = 0;
    virtual void prepaint(Bounds<Pixels> bounds, Window& window, App& app) { (void)bounds, (void)window, (void)app; }
    virtual void paint(Bounds<Pixels> bounds, Window& window, App& app) { (void)bounds, (void)window, (void)app; }
    // Whether destroying it, once painted, would do nothing (it owns no memory or handle outside
    // the frame's arena, and neither does anything below it): the frame's teardown then skips it
    // and all below it, which it would otherwise walk only to find nothing to do. Asked right
    // after its paint; false unless an element knows.
    virtual bool owns_nothing() const { return false; }
};

namespace detail {

// Elements live for one frame: while a window draws, they are allocated from its arena, which is
// reset when the frame ends. Outside a frame they come from the heap.
class FrameArena {
public:
    FrameArena() = default;
    FrameArena(FrameArena&& o) noexcept
        : chunks_(std::move(o.chunks_)), current_(std::exchange(o.current_, 0)), offset_(std::exchange(o.offset_, 0)) {
        o.generation_ = next_generation();
    }
    // Swaps: the chunks given up go to `o`, so that what was made in them stays valid until `o`
    // lets them go (a window swaps its frames, whose listeners live in their arenas).
    FrameArena& operator=(FrameArena&& o) noexcept {
        std::swap(chunks_, o.chunks_);
        std::swap(current_, o.current_);
        std::swap(offset_, o.offset_);
        generation_ = next_generation();
        o.generation_ = next_generation();
        return *this;
    }

    void* allocate(std::size_t size, std::size_t align) {
        if (current_ < chunks_.size()) {
            const std::size_t at = (offset_ + align - 1) & ~(align - 1);
            if (at + size <= chunks_[current_].size) {
                offset_ = at + size;
                return chunks_[current_].data.get() + at;
            }
        }
        return allocate_slow(size, align);
    }
    void reset() {
        current_ = 0;
        offset_ = 0;
        generation_ = next_generation();
    }
    // The bytes handed out since the last reset, with the ends of the chunks it moved past.
    std::size_t used() const {
        std::size_t bytes = offset_;
        for (std::size_t i = 0; i < current_ && i < chunks_.size(); ++i) bytes += chunks_[i].size;
        return bytes;
    }
    // Changes whenever what was made in this arena may be gone (a reset, a move), and no two
    // arenas share one: what keeps pointers into an arena knows by it when they are stale.
    std::uint64_t generation() const { return generation_; }

private:
    void* allocate_slow(std::size_t size, std::size_t align);
    struct Chunk {
        std::unique_ptr<std::byte[]> data;
        std::size_t size;
    };
    static std::uint64_t next_generation() {
        static std::atomic<std::uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    std::vector<Chunk> chunks_;
    std::size_t current_ = 0;
    std::size_t offset_ = 0;
    std::uint64_t generation_ = next_generation();
};

// The arena of the frame being drawn on this thread, if any. Inline: every element, box and
// frame vector asks for it.
inline FrameArena*& current_frame_arena() {
    thread_local FrameArena* arena = nullptr;
    return arena;
}

// An allocator of the current frame's arena when there is one (else of the heap), fixed when the
// container is made: memory freed into the arena is reused only after the frame.
template <typename T>
struct FrameAllocator {
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    FrameAllocator() noexcept : arena(current_frame_arena()) {}
    template <typename U>
    FrameAllocator(const FrameAllocator<U>& o) noexcept : arena(o.arena) {}  // NOLINT: rebinding
    T* allocate(std::size_t n) {
        if (arena) return static_cast<T*>(arena->allocate(n * sizeof(T), alignof(T)));
        return std::allocator<T>{}.allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (!arena) std::allocator<T>{}.deallocate(p, n);
    }
    friend bool operator==(const FrameAllocator& a, const FrameAllocator& b) { return a.arena == b.arena; }

    FrameArena* arena;
};

template <typename T>
using FrameVector = std::vector<T, FrameAllocator<T>>;

// An owning pointer to a T made in the current frame's arena when there is one (else on the
// heap): moving it moves a pointer. For the parts of an element that die with the frame. Made
// without arguments, T is default-initialised (not zeroed first): its members must initialise
// themselves. One word: where it lives is the pointer's low bit (a T is at least 2-aligned).
template <typename T>
class FrameBox {
public:
    FrameBox() = default;
    template <typename... Args>
    static FrameBox make(Args&&... args) {
        static_assert(alignof(T) >= 2, "where a box's T lives is its pointer's low bit");
        FrameBox out;
        if (FrameArena* arena = current_frame_arena()) {
            void* p = arena->allocate(sizeof(T), alignof(T));
            T* made;
            if constexpr (sizeof...(Args) == 0) made = ::new (p) T;
            else made = ::new (p) T(std::forward<Args>(args)...);
            out.bits_ = reinterpret_cast<std::uintptr_t>(made) | kInArena;
        } else {
            T* made;
            if constexpr (sizeof...(Args) == 0) made = new T;
            else made = new T(std::forward<Args>(args)...);
            out.bits_ = reinterpret_cast<std::uintptr_t>(made);
        }
        return out;
    }
    FrameBox(FrameBox&& o) noexcept : bits_(std::exchange(o.bits_, 0)) {}
    FrameBox& operator=(FrameBox&& o) noexcept {
        if (this != &o) {
            reset();
            bits_ = std::exchange(o.bits_, 0);
        }
        return *this;
    }
    ~FrameBox() { reset(); }
    void reset() noexcept {
        if (!bits_) return;
        if (in_arena()) get()->~T();
        else delete get();
        bits_ = 0;
    }
    explicit operator bool() const { return bits_ != 0; }
    T* get() const { return reinterpret_cast<T*>(bits_ & ~kInArena); }
    T& operator*() const { return *get(); }
    T* operator->() const { return get(); }
    bool in_arena() const { return (bits_ & kInArena) != 0; }
    // Takes a T its caller placed in the current frame's arena.
    static FrameBox adopt_in_arena(T* placed) {
        static_assert(alignof(T) >= 2, "where a box's T lives is its pointer's low bit");
        FrameBox out;
        out.bits_ = reinterpret_cast<std::uintptr_t>(placed) | kInArena;
        return out;
    }

private:
    static constexpr std::uintptr_t kInArena = 1;
    std::uintptr_t bits_ = 0;
};
static_assert(sizeof(FrameBox<std::max_align_t>) == sizeof(void*));

// A list of T made in the current frame's arena when there is one (else on the heap), fixed when
// its first item is added, in chunks that never move: 1 item, then 4, then twice the last. A
// vector growing in an arena leaves each array it outgrew taken until the frame ends (a box of
// five children took room for thirteen); this leaves only the last chunk's unused end.
template <typename T>
class FrameList {
    struct Chunk {
        Chunk* next;
    };
    static constexpr std::size_t kItemsAt = (sizeof(Chunk) + alignof(T) - 1) / alignof(T) * alignof(T);
    static T* items(Chunk* c) { return std::launder(reinterpret_cast<T*>(reinterpret_cast<std::byte*>(c) + kItemsAt)); }
    // The capacity of the chunk after one of `capacity`.
    static std::size_t next_capacity(std::size_t capacity) { return capacity == 1 ? 4 : capacity * 2; }

public:
    template <typename Item>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Item*;
        using reference = Item&;
        Iterator() = default;
        Item& operator*() const { return items(chunk_)[at_]; }
        Item* operator->() const { return &items(chunk_)[at_]; }
        Iterator& operator++() {
            --left_;
            if (++at_ == capacity_ && left_ > 0) {
                chunk_ = chunk_->next;
                at_ = 0;
                capacity_ = next_capacity(capacity_);
            }
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.left_ == b.left_; }

    private:
        friend class FrameList;
        Iterator(Chunk* chunk, std::size_t left) : chunk_(chunk), left_(left) {}
        Chunk* chunk_ = nullptr;
        std::size_t at_ = 0;
        std::size_t capacity_ = 1;
        std::size_t left_ = 0;
    };
    using iterator = Iterator<T>;
    using const_iterator = Iterator<const T>;

    FrameList() = default;
    FrameList(FrameList&& o) noexcept
        : first_(std::exchange(o.first_, nullptr)),
          last_(std::exchange(o.last_, nullptr)),
          size_(std::exchange(o.size_, 0)),
          last_capacity_(std::exchange(o.last_capacity_, 0)),
          arena_(o.arena_) {}
    FrameList& operator=(FrameList&& o) noexcept {
        if (this != &o) {
            clear();
            first_ = std::exchange(o.first_, nullptr);
            last_ = std::exchange(o.last_, nullptr);
            size_ = std::exchange(o.size_, 0);
            last_capacity_ = std::exchange(o.last_capacity_, 0);
            arena_ = o.arena_;
        }
        return *this;
    }
    ~FrameList() { clear(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    iterator begin() { return {first_, size_}; }
    iterator end() { return {nullptr, 0}; }
    const_iterator begin() const { return {first_, size_}; }
    const_iterator end() const { return {nullptr, 0}; }

    void push_back(T&& item) {
        std::size_t in_last = size_ - used_before_last();
        if (!last_ || in_last == last_capacity_) {
            add_chunk();
            in_last = 0;
        }
        ::new (items(last_) + in_last) T(std::move(item));
        ++size_;
    }

    void clear() noexcept {
        std::size_t capacity = 1, left = size_;
        for (Chunk* c = first_; c;) {
            Chunk* next = c->next;
            const std::size_t n = std::min(capacity, left);
            for (std::size_t i = 0; i < n; ++i) items(c)[i].~T();
            left -= n;
            if (!arena_) ::operator delete(c, std::align_val_t{kAlign});
            c = next;
            capacity = next_capacity(capacity);
        }
        first_ = last_ = nullptr;
        size_ = 0;
        last_capacity_ = 0;
    }

private:
    static constexpr std::size_t kAlign = std::max(alignof(Chunk), alignof(T));
    // Items in the chunks before the last: none before the first, and 1 + 4 + ... + c/2 = c - 3
    // before one of capacity c from 4 up.
    std::size_t used_before_last() const { return last_capacity_ <= 1 ? 0 : last_capacity_ - 3; }
    void add_chunk() {
        const auto capacity = static_cast<std::uint32_t>(last_ ? next_capacity(last_capacity_) : 1);
        if (!first_) arena_ = current_frame_arena();
        const std::size_t bytes = kItemsAt + capacity * sizeof(T);
        void* room = arena_ ? arena_->allocate(bytes, kAlign) : ::operator new(bytes, std::align_val_t{kAlign});
        Chunk* c = ::new (room) Chunk{nullptr};
        if (last_) last_->next = c;
        else first_ = c;
        last_ = c;
        last_capacity_ = capacity;
    }

    Chunk* first_ = nullptr;
    Chunk* last_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t last_capacity_ = 0;
    FrameArena* arena_ = nullptr;
};

}  // namespace detail

class AnyElement {
public:
    AnyElement() = default;
    explicit AnyElement(std::unique_ptr<Element> element) : element_(element.release()) {}
    AnyElement(AnyElement&& o) noexcept
        : element_(std::exchange(o.element_, nullptr)),
          id_(o.id_),
          layout_id_(o.layout_id_),
          painted_element_(o.painted_element_),
          origin_override_(o.origin_override_),
          phase_(o.phase_),
          in_arena_(o.in_arena_),
          droppable_(o.droppable_) {}
    AnyElement& operator=(AnyElement&& o) noexcept {
        if (this != &o) {
            destroy();
            element_ = std::exchange(o.element_, nullptr);
            id_ = o.id_;
            in_arena_ = o.in_arena_;
            droppable_ = o.droppable_;
            layout_id_ = o.layout_id_;
            phase_ = o.phase_;
            painted_element_ = o.painted_element_;
            origin_override_ = o.origin_override_;
        }
        return *this;
    }
    ~AnyElement() { destroy(); }

    // Makes an element, in the current frame's arena when there is one.
    template <typename E, typename... Args>
    static AnyElement make(Args&&... args) {
        AnyElement out;
        if (detail::FrameArena* arena = detail::current_frame_arena()) {
            out.element_ = ::new (arena->allocate(sizeof(E), alignof(E))) E(std::forward<Args>(args)...);
            out.in_arena_ = true;
        } else {
            out.element_ = new E(std::forward<Args>(args)...);
        }
        return out;
    }

    // Takes an element its caller placed in the current frame's arena.
    static AnyElement adopt_in_arena(Element* placed) {
        AnyElement out;
        out.element_ = placed;
        out.in_arena_ = true;
        return out;
    }

    explicit operator bool() const { return element_ != nullptr; }
    Element* get() const { return element_; }

    LayoutId request_layout(Window& window, App& app);
    void prepaint(Window& window, App& app);
    void paint(Window& window, App& app);
    // Lays this element out alone, as a layout root in `available` space, and returns its size
    // (a detached element measured for its content box).
    Size<Pixels> layout_as_root(Size<AvailableSpace> available, Window& window, App& app);
    // Prepaints at `origin` instead of where the layout put it (after layout_as_root).
    void prepaint_at(Point<Pixels> origin, Window& window, App& app);
    Bounds<Pixels> bounds(const Window& window) const;
    std::optional<LayoutId> layout_id() const {
        return phase_ == Phase::Start ? std::nullopt : std::optional<LayoutId>(layout_id_);
    }
    // Painted, in the frame's arena, and owning nothing (Element::owns_nothing): dropped without
    // being destroyed.
    bool droppable() const { return droppable_; }

private:
    void destroy() noexcept {
        if (!element_) return;
        if (in_arena_) {
            if (!droppable_) element_->~Element();
        } else {
            delete element_;
        }
        element_ = nullptr;
    }

    // Where the layout put it, or its override (inline: prepaint and paint read it for every element).
    Bounds<Pixels> placed_bounds(const Window& window) const;

    enum class Phase : std::uint8_t { Start, LayoutRequested, LayoutComputed, Prepainted, Painted };
    // Widest first and the bytes last, so that nothing pads it past five words: a box keeps a
    // slot per child, and a frame's boxes hold thousands.
    Element* element_ = nullptr;
    // The element's id, read once in request_layout: an element's id does not change in a frame.
    const ElementId* id_ = nullptr;
    LayoutId layout_id_ = 0;
    // Its record in the scene's elements when it has an id (set in prepaint).
    std::uint32_t painted_element_ = UINT32_MAX;
    std::optional<Point<Pixels>> origin_override_;
    Phase phase_ = Phase::Start;
    bool in_arena_ = false;
    bool droppable_ = false;
};
static_assert(sizeof(AnyElement) <= 40, "a child slot stays five words");

// Nothing: takes no space and paints nothing.
class Empty final : public Element {
public:
    LayoutId request_layout(Window& window, App& app) override;
};
inline Empty empty() { return Empty{}; }

// A view as an element: an entity whose type has `render(Window&, Context<T>&)`.
class AnyView {
public:
    AnyView() = default;
    template <typename V>
        requires requires(V& v, Window& w, Context<V>& cx) { v.render(w, cx); }
    AnyView(const Entity<V>& view)  // NOLINT: a view handle is a view
        : entity_(view), render_(&render_view<V>) {}

    EntityId entity_id() const { return entity_.entity_id(); }
    const AnyEntity& entity() const { return entity_; }
    explicit operator bool() const { return static_cast<bool>(entity_); }
    template <typename V>
    std::optional<Entity<V>> downcast() const {
        if (!entity_ || entity_.entity_type() != typeid(V)) return std::nullopt;
        return Entity<V>(entity_.slot());
    }
    // Renders the view as an update of it alone.
    AnyElement render(Window& window, App& app) const { return render_(entity_, window, app); }

private:
    friend class WeakView;
    using RenderFn = AnyElement (*)(const AnyEntity&, Window&, App&);
    AnyView(AnyEntity entity, RenderFn render) : entity_(std::move(entity)), render_(render) {}
    template <typename V>
    static AnyElement render_view(const AnyEntity& entity, Window& window, App& app);

    AnyEntity entity_;
    RenderFn render_ = nullptr;
};

// A view held without keeping it alive: what a window keeps of a view it may draw again.
class WeakView {
public:
    WeakView() = default;
    explicit WeakView(const AnyView& view) : entity_(view.entity_.slot()), render_(view.render_) {}
    EntityId entity_id() const { return entity_.entity_id(); }
    bool is_alive() const { return entity_.is_alive(); }
    // None once the view is gone.
    std::optional<AnyView> upgrade() const {
        if (!entity_.is_alive()) return std::nullopt;
        return AnyView(AnyEntity(entity_.slot()), render_);
    }

private:
    AnyWeakEntity entity_;
    AnyView::RenderFn render_ = nullptr;
};

class ViewElement final : public Element {
public:
    explicit ViewElement(AnyView view);
    // An isolated view (`isolated`): laid out by `layout` in its parent.
    ViewElement(AnyView view, Style layout);
    const ElementId* element_id() const override { return &id_; }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds<Pixels> bounds, Window& window, App& app) override;
    void paint(Bounds<Pixels> bounds, Window& window, App& app) override;

private:
    AnyView view_;
    ElementId id_;
    AnyElement child_;
    std::optional<Style> layout_;
    std::uint32_t record_ = 0;  // the window's record of an isolated view in this frame
    Point<Pixels> shift_{};     // from where its content was laid out (alone) to its bounds
};

// `view` isolated from its parent: laid out there by `layout` alone, whatever it renders, and its
// content laid out within the bounds it gets. A notify that reaches only the view (and what it
// alone reads while it draws) redraws it alone, in its place in the window's last frame: nothing
// else is rendered, laid out or painted again. For panels that fill a box their parent sizes.
AnyElement isolated(AnyView view, const StyleRefinement& layout);

template <typename T>
concept ElementType = std::derived_from<std::remove_cvref_t<T>, Element>;

// A view handle renders as a view (ViewElement), never as a component: only a view keeps its entity
// on the window's view stack while it is laid out, prepainted and painted.
template <typename T>
concept RenderOnce = !ElementType<T> && !std::same_as<std::remove_cvref_t<T>, AnyView> &&
                     requires(std::remove_cvref_t<T>&& c, Window& w, App& a) { std::move(c).render(w, a); };

AnyElement into_any_element(AnyElement&& e);
AnyElement into_any_element(std::string_view text);
AnyElement into_any_element(std::string text);
AnyElement into_any_element(const char* text);
AnyElement into_any_element(const AnyView& view);

template <ElementType E>
AnyElement into_any_element(E&& element) {
    return AnyElement::make<std::remove_cvref_t<E>>(std::forward<E>(element));
}

template <typename V>
    requires requires(V& v, Window& w, Context<V>& cx) { v.render(w, cx); }
AnyElement into_any_element(const Entity<V>& view) {
    return into_any_element(AnyView(view));
}

// A render-once component: rendered during its element's request_layout.
template <typename C>
class ComponentElement final : public Element {
public:
    // Moved (or copied) once, straight into place: a widget holds styles and handlers, hundreds
    // of bytes, and is made into an element once per frame.
    explicit ComponentElement(C&& component) : component_(std::move(component)) {}
    explicit ComponentElement(const C& component) : component_(component) {}
    LayoutId request_layout(Window& window, App& app) override {
        child_ = into_any_element(std::move(*component_).render(window, app));
        component_.reset();
        return child_.request_layout(window, app);
    }
    void prepaint(Bounds<Pixels>, Window& window, App& app) override { child_.prepaint(window, app); }
    void paint(Bounds<Pixels>, Window& window, App& app) override { child_.paint(window, app); }

private:
    std::optional<C> component_;
    AnyElement child_;
};

template <RenderOnce C>
AnyElement into_any_element(C&& component) {
    return AnyElement::make<ComponentElement<std::remove_cvref_t<C>>>(std::forward<C>(component));
}

template <typename T>
AnyElement into_any_element(std::optional<T>&& maybe) {
    if (!maybe) return into_any_element(Empty{});
    return into_any_element(std::move(*maybe));
}

template <typename T>
concept IntoElement = requires(T&& t) { into_any_element(std::forward<T>(t)); };

template <typename V>
AnyElement AnyView::render_view(const AnyEntity& entity, Window& window, App& app) {
    Entity<V> view(entity.slot());
    return view.update(app, [&](V& v, Context<V>& cx) { return into_any_element(v.render(window, cx)); });
}

}  // namespace platform::ui
