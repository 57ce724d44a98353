// Window: one top-level window of the App and everything a frame of it needs.
//
// Per window: the root view, rem size, text-style stack, keyed element state, the hitboxes and
// mouse listeners of the last drawn frame, and the scene. A window is drawn only when dirty:
// after a notify of an entity it read or updated while drawing, a refresh, or an input event that
// changed what is hovered or pressed. When only entities that one isolated view alone read were
// notified, that view is drawn alone into the last frame (`isolated`, isolated_view.cpp).
//
// Keyed element state (`use_state`, `use_keyed_entity`) is keyed by (global element id, type). A
// second use in one frame returns the same object. An entry that a drawn frame did not touch is
// dropped when that frame ends (a frame that draws an isolated view alone drops only that view's);
// a window that is not redrawn keeps all of its entries.
//
// Mouse dispatch: listeners are registered during paint, for one frame, each with its own hit
// test. Capture runs in paint order, bubble in reverse; `app.stop_propagation()` ends both. The
// whole dispatch of one event is one App step. Hovered = the hitboxes under the pointer, from the
// top down to and including the first that blocks the mouse.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/ui/app.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/input_handler.hpp"
#include "platform/ui/keymap.hpp"
#include "platform/ui/layout.hpp"
#include "platform/ui/platform.hpp"
#include "platform/ui/scene.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/subscription.hpp"
#include "platform/ui/text_system.hpp"
#include "platform/ui/window_types.hpp"

namespace platform::ui {

class Window {
public:
    Window(App& app, WindowId id, std::unique_ptr<PlatformWindow> platform_window, const WindowOptions& options);
    Window(const Window&) = delete;
    ~Window();

    WindowId id() const { return id_; }
    App& app() const { return app_; }
    PlatformWindow& platform_window() const { return *platform_window_; }

    // ---- root view ---------------------------------------------------------------------------
    void set_root(AnyView root);
    const AnyView& root_view() const { return root_; }
    // None when the root is missing or of another type.
    template <typename V>
    std::optional<Entity<V>> root() const {
        return root_.downcast<V>();
    }

    // ---- frames ------------------------------------------------------------------------------
    void draw();
    bool is_dirty() const { return dirty_; }
    void refresh();
    // Whether the window is on the screen, as its platform window last said: a minimised or
    // unmapped one is not drawn however its views change (nobody would see the frames); it stays
    // dirty and is drawn when it is shown again.
    bool is_shown() const { return shown_; }
    void set_shown(bool shown);
    // Dirty, shown and not closing: the next frame draws it.
    bool wants_frame() const { return dirty_ && shown_ && !closing_; }
    void request_frame() { platform_window_->request_frame(); }
    const Scene& scene() const { return rendered_frame_.scene; }
    // What the last frame drawn took of the arena its elements are made in, in bytes.
    std::size_t frame_arena_bytes() const { return frame_arena_bytes_; }
    std::uint64_t frame_count() const { return frame_index_; }
    bool is_drawing() const { return phase_ != DrawPhase::None; }

    // ---- metrics and input state -------------------------------------------------------------
    Size<Pixels> viewport_size() const { return platform_window_->content_size(); }
    Bounds<Pixels> bounds() const { return {{}, viewport_size()}; }
    float scale_factor() const { return platform_window_->scale_factor(); }
    Pixels rem_size() const { return rem_size_; }
    void set_rem_size(Pixels size) { rem_size_ = size; }
    Point<Pixels> mouse_position() const { return mouse_position_; }
    Modifiers modifiers() const { return modifiers_; }
    bool is_window_active() const { return platform_window_->is_active(); }
    void set_window_title(const std::string& title) { platform_window_->set_title(title); }
    // Window management, carried out by the platform.
    Bounds<Pixels> window_bounds() const { return platform_window_->bounds(); }
    Bounds<Pixels> restore_bounds() const { return platform_window_->restore_bounds(); }
    bool is_maximized() const { return platform_window_->is_maximized(); }
    bool is_fullscreen() const { return platform_window_->is_fullscreen(); }
    void activate_window() { platform_window_->activate(); }
    void minimize_window() { platform_window_->minimize(); }
    void zoom_window() { platform_window_->toggle_maximize(); }
    // With a button held: the window manager takes the pointer, and the release that ends the
    // press is not dispatched (it belongs to the move, not to what lies under it).
    void start_window_move() {
        release_taken_by_system_ = true;
        platform_window_->start_move();
    }
    // Server, or client with the sides tiled now (all of them while maximised).
    Decorations window_decorations() const;
    // The space around the content kept for the window system's shadow; there is none here.
    void set_client_inset(Pixels inset) { (void)inset; }
    // The desktop's emoji and symbol picker; this desktop offers none to open.
    void show_character_palette() {}
    void start_window_resize(ResizeEdge edge) {
        release_taken_by_system_ = true;
        platform_window_->start_resize(edge);
    }
    // The window's appearance, else the application's.
    WindowAppearance appearance() const;
    // The id of the view being drawn (none outside a frame).
    std::optional<EntityId> current_view() const;

    // ---- text style --------------------------------------------------------------------------
    // The cascade is resolved when read: a box pushes its refinement by address, and the style is
    // built only if something below it asks for it (text in request_layout, mostly).
    const TextStyle& text_style() const {
        if (text_styles_.back().depth < text_refinements_.size()) resolve_text_style();
        return text_styles_.back().style;
    }
    Pixels line_height() const { return text_style().line_height_px(rem_size_); }
    // `refinement` is kept by address until the matching pop.
    void push_text_style(const TextStyleRefinement& refinement) { text_refinements_.push_back(&refinement); }
    void pop_text_style() {
        if (text_styles_.back().depth == text_refinements_.size() && text_styles_.size() > 1) text_styles_.pop_back();
        text_refinements_.pop_back();
    }
    template <typename F>
    decltype(auto) with_text_style(const TextStyleRefinement& refinement, F&& f) {
        if (refinement.is_empty()) return f();
        push_text_style(refinement);
        struct Pop {
            Window& w;
            ~Pop() { w.pop_text_style(); }
        } pop{*this};
        return f();
    }
    TextSystem& text_system() const;
    // The ascent and descent of an empty line in `runs` at `font_size`, as the text system shapes
    // it. Asked once for a run of one font while the text system's fonts stay (plain text repeats
    // a few), else every time.
    std::pair<Pixels, Pixels> line_metrics(Pixels font_size, std::span<const TextRun> runs);
    // One-line texts measured in this frame or the last.
    LineMeasureCache& line_measure_cache() { return line_measures_; }
    // How wide `text` is drawn on one line in `font` at `font_size`, as this window measures its
    // texts (through `line_measure_cache`): for a view that chooses what to show by what fits.
    float line_width(std::string_view text, const Font& font, Pixels font_size);

    // ---- element ids and keyed state ---------------------------------------------------------
    // Runs `f` with `id` (if any) pushed onto the global element id.
    template <typename F>
    decltype(auto) with_element_id(const std::optional<ElementId>& id, F&& f) {
        return with_element_id(id ? &*id : nullptr, std::forward<F>(f));
    }
    template <typename F>
    decltype(auto) with_element_id(const ElementId* id, F&& f) {
        if (!id) return f();
        element_id_stack_.push(*id);
        struct Pop {
            Window& w;
            ~Pop() { w.element_id_stack_.pop(); }
        } pop{*this};
        return f();
    }
    // A copy: the window holds the current id by its elements' ids, not as a global id of its own.
    GlobalElementId current_global_id() const { return element_id_stack_.to_global(); }
    // The current global id, followed by `extra` when given, kept by the window through this frame
    // and the next: an element of this frame holds it instead of a copy of its own. An id the last
    // frame kept too is shared with it, so a steady frame copies no path.
    const GlobalElementId& keep_global_id(const ElementId* extra = nullptr);
    // State of type S under the current global id followed by `key`, created by `init()`.
    template <typename S, typename F>
    std::shared_ptr<S> use_state(const ElementId& key, F&& init) {
        // Looked up on the id stack itself: a found entry (every frame after the first) copies no path.
        return with_element_id(&key, [&] { return element_state_at<S>(element_id_stack_, std::forward<F>(init)); });
    }
    template <typename S, typename F>
    std::shared_ptr<S> element_state(const GlobalElementId& gid, F&& init) {
        return element_state_at<S>(gid, std::forward<F>(init));
    }
    // State of type S under the current global id.
    template <typename S, typename F>
    std::shared_ptr<S> current_element_state(F&& init) {
        return element_state_at<S>(element_id_stack_, std::forward<F>(init));
    }
    // An entity under the current global id followed by `key`, created on first use.
    template <typename T, typename F>
    Entity<T> use_keyed_entity(const ElementId& key, App& app, F&& init);
    // A new entity built by `build(Window&, Context<T>&) -> T`, for state that needs the window.
    template <typename T, typename F>
    Entity<T> new_entity(App& app, F&& build) {
        return app.new_entity<T>([&](Context<T>& cx) { return build(*this, cx); });
    }
    std::size_t element_state_count() const { return element_state_.size(); }

    // ---- layout ------------------------------------------------------------------------------
    LayoutId request_layout(const Style& style, std::span<const LayoutId> children);
    LayoutId request_measured_layout(const Style& style, MeasureFunction measure,
                                     std::optional<Pixels> first_baseline = std::nullopt);
    // A measured leaf of the default style.
    LayoutId request_measured_layout(MeasureFunction measure, std::optional<Pixels> first_baseline = std::nullopt) {
        return layout_.request_measured_layout(std::move(measure), first_baseline);
    }
    void compute_layout(LayoutId root, Size<AvailableSpace> available);
    // LayoutEngine::relayout_owned.
    void relayout_owned(LayoutId node, Size<AvailableSpace> available) { layout_.relayout_owned(node, available); }
    Bounds<Pixels> layout_bounds(LayoutId id) const { return layout_.layout_bounds(id).offset(element_offset_); }
    std::optional<Pixels> first_baseline(LayoutId id) const { return layout_.first_baseline(id); }
    // Offsets every bounds read while `f` runs (elements laid out as their own root).
    // Offsets the bounds read while it lives.
    class ElementOffsetScope {
    public:
        ElementOffsetScope(Window& window, Point<Pixels> offset) : window_(window), saved_(window.element_offset_) {
            window.element_offset_ = saved_ + offset;
        }
        ~ElementOffsetScope() { window_.element_offset_ = saved_; }
        ElementOffsetScope(const ElementOffsetScope&) = delete;
        ElementOffsetScope& operator=(const ElementOffsetScope&) = delete;

    private:
        Window& window_;
        Point<Pixels> saved_;
    };
    template <typename F>
    decltype(auto) with_element_offset(Point<Pixels> offset, F&& f) {
        ElementOffsetScope scope(*this, offset);
        return f();
    }
    Point<Pixels> element_offset() const { return element_offset_; }

    // ---- hitboxes, hover, cursor -------------------------------------------------------------
    Hitbox insert_hitbox(Bounds<Pixels> bounds, HitboxBehavior behavior,
                         const std::optional<GlobalElementId>& owner = std::nullopt);
    // The same for an element with an owner. An owner the window keeps for this frame
    // (`keep_global_id`) is held as it is; any other is kept for the frame like one.
    Hitbox insert_hitbox(Bounds<Pixels> bounds, HitboxBehavior behavior, const GlobalElementId& owner);
    bool is_hitbox_hovered(HitboxId id) const;
    // Whether the element with this global id was hovered in the last drawn frame.
    bool was_element_hovered(const GlobalElementId& gid) const { return hovered_elements_.contains(gid); }
    bool is_element_active(const GlobalElementId& gid) const { return active_elements_.contains(gid); }
    void set_element_active(const GlobalElementId& gid);
    // Group hover: the innermost enclosing element that named itself `group` is hovered.
    void push_group(const std::string& name, const GlobalElementId& gid) { groups_.emplace_back(name, gid); }
    void pop_group() { groups_.pop_back(); }
    bool is_group_hovered(const std::string& name) const;
    void set_cursor_style(CursorStyle style, const Hitbox& hitbox);
    CursorStyle cursor_style() const { return cursor_style_; }
    // `f(hovered)` when the element with this hitbox starts or stops being hovered.
    void on_hover_change(const Hitbox& hitbox, const GlobalElementId& gid, UniqueFunction<void(bool, Window&, App&)> f);

    // ---- elements with ids ---------------------------------------------------------------------
    // During prepaint: records the element with `id` at `bounds` in the next scene, as a child of
    // the element being recorded around it, and runs `f` with it as that parent. Returns its index
    // in `Scene::elements()`; its paint sets the range of primitives it painted. The records live
    // in a buffer the scene reuses, so a frame adds no allocation for them (tests find elements
    // by id through them, the scene dump names them).
    template <typename F>
    std::uint32_t with_painted_element(const ElementId& id, Bounds<Pixels> bounds, F&& f) {
        const std::uint32_t index =
            next_frame_.scene.add_element(id, painted_parent_, bounds, bounds.intersect(content_mask().bounds));
        const std::uint32_t saved = std::exchange(painted_parent_, index);
        f();
        painted_parent_ = saved;
        return index;
    }

    // ---- paint -------------------------------------------------------------------------------
    Scene& next_scene() { return next_frame_.scene; }
    void paint_quad(Quad quad);
    void paint_shadows(Bounds<Pixels> bounds, Corners<Pixels> radii, const BoxShadows& shadows);
    void paint_glyph_run(GlyphRun run);
    void paint_underline(Underline underline);
    void paint_path(PathPrimitive path);
    void paint_svg(SvgPrimitive svg);
    // Any primitive: clipped by the content mask, faded by the opacity, then moved into the scene.
    template <typename P>
    void paint_primitive(P& primitive);
    ContentMask content_mask() const { return content_masks_.back(); }
    // Clips what is painted while it lives to `mask` (none: no change).
    class ContentMaskScope {
    public:
        ContentMaskScope(Window& window, const std::optional<ContentMask>& mask) : window_(window), pushed_(mask.has_value()) {
            if (pushed_) window.content_masks_.push_back({window.content_masks_.back().bounds.intersect(mask->bounds)});
        }
        ~ContentMaskScope() {
            if (pushed_) window_.content_masks_.pop_back();
        }
        ContentMaskScope(const ContentMaskScope&) = delete;
        ContentMaskScope& operator=(const ContentMaskScope&) = delete;

    private:
        Window& window_;
        bool pushed_;
    };
    template <typename F>
    decltype(auto) with_content_mask(std::optional<ContentMask> mask, F&& f) {
        ContentMaskScope scope(*this, mask);
        return f();
    }
    float opacity() const { return opacity_; }
    // Multiplies the opacity of what is painted while it lives by `alpha` (none: no change).
    class OpacityScope {
    public:
        OpacityScope(Window& window, std::optional<float> alpha) : window_(window), saved_(window.opacity_) {
            if (alpha) window.opacity_ *= std::clamp(*alpha, 0.0f, 1.0f);
        }
        ~OpacityScope() { window_.opacity_ = saved_; }
        OpacityScope(const OpacityScope&) = delete;
        OpacityScope& operator=(const OpacityScope&) = delete;

    private:
        Window& window_;
        float saved_;
    };
    template <typename F>
    decltype(auto) with_opacity(std::optional<float> a, F&& f) {
        OpacityScope scope(*this, a);
        return f();
    }

    // ---- mouse listeners and dispatch --------------------------------------------------------
    // `f(event, phase, window, app)` for every E of the next frame, both phases, no hit test.
    template <typename E, typename F>
    void on_mouse_event(F&& f) {
        next_frame_.mouse_listeners.push_back(
            {typeid(E), next_frame_.hold<void(const void*, DispatchPhase, Window&, App&)>(
                            [f = std::forward<F>(f)](const void* e, DispatchPhase phase, Window& w, App& a) mutable {
                                f(*static_cast<const E*>(e), phase, w, a);
                            })});
    }
    void prevent_default() { default_prevented_ = true; }
    bool default_prevented() const { return default_prevented_; }

    // Called by the platform with input for this window.
    void dispatch_mouse_down(const MouseDownEvent& e);
    void dispatch_mouse_up(const MouseUpEvent& e);
    void dispatch_mouse_move(const MouseMoveEvent& e);
    void dispatch_scroll_wheel(const ScrollWheelEvent& e);
    void dispatch_mouse_exit(const MouseExitEvent& e);

    // ---- focus ---------------------------------------------------------------------------------
    // Focus moves at once; focus/blur/focus-in/focus-out listeners run after the next drawn frame.
    void focus(const FocusHandle& handle);
    void blur();
    std::optional<FocusHandle> focused() const { return focused_.upgrade(); }
    std::optional<FocusId> focused_id() const;
    // On the last frame's focus path (a handle not drawn contains only itself).
    bool contains_focused(FocusId id) const;
    // The focused element contains the element tracking `id` (last frame).
    bool within_focused(FocusId id) const;
    // Tab order: the tab stops of the last frame by (tab index, document order), wrapping.
    void focus_next();
    void focus_prev();
    // `f(Window&, App&)` after a frame in which the handle gained / lost the focus, or in which
    // focus newly arrived inside / left the element tracking it.
    Subscription on_focus(const FocusHandle& handle, UniqueFunction<void(Window&, App&)> f);
    Subscription on_blur(const FocusHandle& handle, UniqueFunction<void(Window&, App&)> f);
    Subscription on_focus_in(const FocusHandle& handle, UniqueFunction<void(Window&, App&)> f);
    Subscription on_focus_out(const FocusHandle& handle, UniqueFunction<void(Window&, App&)> f);
    // `f(Window&, App&)` when the window becomes active or inactive.
    Subscription observe_activation(UniqueFunction<void(Window&, App&)> f);
    // Called by the platform when the window gained or lost activation.
    void activation_changed();

    // ---- keys and actions --------------------------------------------------------------------
    // During paint: a node of the dispatch tree for an element that tracks focus, declares a key
    // context or listens for keys or actions. Listeners below go onto the innermost node.
    void push_dispatch_node();
    void pop_dispatch_node();
    void set_key_context(const KeyContext& context);
    void track_focus(const FocusHandle& handle, const std::optional<Hitbox>& hitbox);
    void on_key_down(DispatchPhase phase, UniqueFunction<void(const KeyDownEvent&, Window&, App&)> f);
    void on_action(std::type_index type, DispatchPhase phase, UniqueFunction<void(const Action&, Window&, App&)> f);
    std::size_t current_dispatch_node() const { return dispatch_stack_.back(); }
    void set_current_dispatch_node(std::size_t node) { dispatch_stack_.back() = node; }

    // Key down in this order: capture listeners (root to focused), the keymap (bindings by
    // precedence, each action along the focus path until one is handled), bubble listeners
    // (focused to root), then the key's text (`key_char`) to the focused input handler. Returns
    // whether the key was consumed: a consumed key types nothing.
    bool dispatch_key_down(const KeyDownEvent& event);
    // Key up: capture listeners (root to focused), then bubble (focused to root); no keymap and
    // no text. Returns whether a listener stopped it.
    void on_key_up(DispatchPhase phase, UniqueFunction<void(const KeyUpEvent&, Window&, App&)> f);
    bool dispatch_key_up(const KeyUpEvent& event);
    // Dispatches the action along the focus path as an effect: the path is worked out when it runs.
    void dispatch_action(std::unique_ptr<Action> action);
    template <typename A>
        requires std::derived_from<A, Action>
    void dispatch_action(A action) {
        dispatch_action(std::unique_ptr<Action>(std::make_unique<A>(std::move(action))));
    }
    // Dispatches at once; returns whether a listener handled it.
    bool dispatch_action_now(const Action& action);
    // The key contexts on the focus path of the last frame, root first.
    std::vector<KeyContext> context_stack() const;
    const KeyBinding* highest_precedence_binding_for_action(const Action& action) const;
    // As above, for the focus path of the element tracking `handle`.
    const KeyBinding* highest_precedence_binding_for_action_in(const Action& action, const FocusHandle& handle) const;

    // ---- platform text input -------------------------------------------------------------------
    // During paint: the focused element's input handler, for this frame only. `handle` is the
    // focus handle of the element; the window uses the handler only while that handle is focused.
    void handle_input(const FocusHandle& handle, std::shared_ptr<InputHandler> handler);
    // The handler registered in the last drawn frame for the focused handle, or null.
    InputHandler* focused_input_handler() const;
    // Committed text (an input method's, or a key's that arrived apart from its key down):
    // replaces the composition, else the selection. Returns whether a handler took it.
    bool dispatch_text_input(std::string_view text);
    // An input method's composition: `cursor` and `selection_length` in code points of `text`;
    // an empty text cancels the composition.
    bool dispatch_text_composition(std::string_view text, int cursor, int selection_length);

    // ---- window-control areas ----------------------------------------------------------------
    // During paint: the element with this hitbox is a window-control area.
    void insert_window_control_hitbox(WindowControlArea area, const Hitbox& hitbox);
    // The area under the pointer in the last drawn frame (the top-most hovered hitbox's).
    std::optional<WindowControlArea> window_control_area_under_pointer() const;
    // The area at a point of the last drawn frame, for window systems that ask on each press.
    std::optional<WindowControlArea> window_control_area_at(Point<Pixels> point) const;
    // The pointer must move this far with the button held before a press in a drag area moves
    // the window.
    static constexpr float kWindowDragThreshold = 4.0f;

    // ---- tooltips ------------------------------------------------------------------------------
    using TooltipBuilder = ui::TooltipBuilder;
    // During paint: the element with this hitbox shows a tooltip built by `build` after the
    // pointer has rested on it for 500 ms.
    void register_tooltip(const Hitbox& hitbox, const GlobalElementId& owner, std::shared_ptr<TooltipBuilder> build);
    // The tooltip view shown now, if any.
    std::optional<EntityId> tooltip_view() const;
    // Hides the tooltip (on leave, press, wheel, key down and deactivation).
    void hide_tooltip();

    // ---- drag and drop (drag.hpp) -------------------------------------------------------------
    // During paint: the element with this hitbox accepts dropped values of `type`.
    void on_drop(const Hitbox& hitbox, std::type_index type, UniqueFunction<void(const void*, Window&, App&)> f);

    // ---- animation frames --------------------------------------------------------------------
    // The clock frames are timed by (virtual in tests).
    TimePoint now() const;
    // Draws again after one refresh of the window's display (at most one request is pending).
    void request_animation_frame();

    // ---- deferred drawing --------------------------------------------------------------------
    // During prepaint: draws `element` after the main tree (see overlay.hpp). Returns its slot.
    std::size_t defer_draw(AnyElement* element, int priority);
    // During paint: the dispatch node the deferred element hangs below.
    void set_deferred_dispatch_parent(std::size_t slot, std::size_t node);

    // ---- deferred work -----------------------------------------------------------------------
    // `f(Window&, App&)` as the next frame of this window starts, before anything is drawn. It
    // asks for no frame: it waits for whatever draws the window next.
    void on_next_frame(UniqueFunction<void(Window&, App&)> f) {
        next_frame_callbacks_.push_back({isolated_owner(), std::move(f)});
    }
    // `f(Window&)` once the frame being drawn (between frames: the next one) is on the screen, the
    // platform having presented it. It runs inside the platform's present, so it only notes: it
    // opens, closes and draws nothing (`defer` for that).
    void on_presented(UniqueFunction<void(Window&)> f) { presented_callbacks_.push_back(std::move(f)); }
    // From the platform, right after it presented a frame of this window.
    void frame_presented();
    // `f(Window&, App&)` after the current effects; nothing if the window has closed by then.
    void defer(UniqueFunction<void(Window&, App&)> f);

    // ---- bookkeeping for the App -------------------------------------------------------------
    void record_entity(std::uint64_t entity_id);
    void note_notify_during_draw(std::uint64_t entity_id);
    void on_entity_notified(std::uint64_t entity_id);
    void push_view(EntityId id) { view_stack_.push_back(id); }
    void pop_view() { view_stack_.pop_back(); }

    // ---- isolated views (isolated_view.cpp) ----------------------------------------------------
    // An isolated view's element (`isolated`) around its phases: the window records where and in
    // what the view was drawn and what it added to the frame, to draw it again alone.
    std::uint32_t begin_isolated_layout(const AnyView& view, const Style& layout);
    void end_isolated_layout(std::uint32_t record);
    void begin_isolated_prepaint(std::uint32_t record, Bounds<Pixels> bounds);
    void end_isolated_prepaint(std::uint32_t record);
    void begin_isolated_paint(std::uint32_t record);
    void end_isolated_paint(std::uint32_t record);
    // Frames drawn so far that drew isolated views alone (tests and benchmarks watch it).
    std::uint64_t frames_drawn_alone() const { return frames_drawn_alone_; }
    // The global ids the window has boxed so far, in use or free for reuse (tests watch it).
    std::size_t kept_ids_made() const { return kept_pool_.size(); }
    bool is_closing() const { return closing_; }
    void mark_closing() { closing_ = true; }

private:
    struct KeyListener {
        DispatchPhase phase;
        UniqueFunction<void(const KeyDownEvent&, Window&, App&)> callback;
    };
    struct ActionListener {
        std::type_index type;
        DispatchPhase phase;
        UniqueFunction<void(const Action&, Window&, App&)> callback;
    };
    struct KeyUpListener {
        DispatchPhase phase;
        UniqueFunction<void(const KeyUpEvent&, Window&, App&)> callback;
    };
    struct DispatchNode {
        std::size_t parent = 0;
        std::optional<FocusId> focus_id;
        WeakFocusHandle focus;
        std::optional<KeyContext> context;
        std::vector<KeyListener> key_listeners;
        std::vector<KeyUpListener> key_up_listeners;
        std::vector<ActionListener> action_listeners;
    };
    enum class FocusEventKind : std::uint8_t { Focus, Blur, FocusIn, FocusOut };
    struct FocusListener {
        FocusId id;
        FocusEventKind kind;
        std::shared_ptr<detail::SubscriptionState> state;
        UniqueFunction<void(Window&, App&)> callback;
    };
    struct WindowObserver {
        std::shared_ptr<detail::SubscriptionState> state;
        UniqueFunction<void(Window&, App&)> callback;
    };
    Subscription add_focus_listener(const FocusHandle& handle, FocusEventKind kind, UniqueFunction<void(Window&, App&)> f);
    // Node indices from the root to the node tracking `focus` (the root alone when none does).
    std::vector<std::size_t> dispatch_path(std::optional<FocusId> focus) const;
    std::vector<KeyContext> context_stack(const std::vector<std::size_t>& path) const;
    std::vector<FocusId> focus_path_ids() const;
    bool dispatch_action_on_path(const Action& action, const std::vector<std::size_t>& path);
    void fire_focus_events();
    void focus_on_press(const MouseDownEvent& e);
    void begin_dispatch_tree();
    struct DeferredDraw {
        AnyElement* element;
        int priority;
        std::size_t order;
        ElementIdStack gid;  // the ids around it, which live through the frame
        TextStyle text_style;
        Point<Pixels> offset;
        std::vector<EntityId> views;
        std::size_t dispatch_parent = 0;
        std::uint32_t painted_parent = PaintedElement::kNone;
    };
    std::vector<DeferredDraw> deferred_draws_;
    struct TooltipRegistration {
        HitboxId hitbox;
        GlobalElementId owner;
        std::shared_ptr<TooltipBuilder> build;
    };
    struct ActiveTooltip {
        GlobalElementId owner;
        std::optional<TimerId> timer;
        AnyView view;
        Point<Pixels> position;
    };
    std::optional<ActiveTooltip> tooltip_;
    void update_tooltip();
    void show_tooltip(const GlobalElementId& owner);
    void paint_tooltip();
    // Paints `view` above every layer with no hitboxes and an id root of its own, at the origin
    // `place(size)` gives.
    void paint_floating(const AnyView& view, const ElementId& root, UniqueFunction<Point<Pixels>(Size<Pixels>)> place);
    void paint_drag_preview();
    void drop_dragged(const MouseUpEvent& e);
    bool suppress_hitboxes_ = false;
    struct DropTarget {
        HitboxId hitbox;
        std::type_index type;
        UniqueFunction<void(const void*, Window&, App&)> f;
    };
    bool animation_frame_pending_ = false;
    std::vector<std::size_t> deferred_order_;
    void prepaint_deferred();
    void paint_deferred();
    template <typename F>
    void in_deferred_scope(const DeferredDraw& d, F&& f);
    void move_focus(int step);

    struct MouseListener {
        std::type_index type;
        UniqueFunction<void(const void*, DispatchPhase, Window&, App&)> callback;
    };
    // ---- isolated views (isolated_view.cpp) ----------------------------------------------------
    // The lists a frame fills while it is drawn. An isolated view drawn alone replaces its part of
    // each in the last frame's, the rest moved over.
    enum FrameList : std::uint8_t {
        kHitboxes,
        kSceneElements,
        kPrimitives,
        kMouseListeners,
        kHoverListeners,
        kCursorStyles,
        kDispatchNodes,
        kTooltips,
        kDropTargets,
        kFocusableHitboxes,
        kInputHandlers,
        kWindowControlHitboxes,
        kKeptIds,
        kFrameListCount
    };
    using FrameMarks = std::array<std::uint32_t, kFrameListCount>;  // each list's length at one moment
    enum DrawStep : std::uint8_t { kLayoutStep, kPrepaintStep, kPaintStep, kDrawStepCount };
    static constexpr std::uint32_t kNoRecord = UINT32_MAX;
    // An isolated view as a frame drew it: where and in what, and what it added to each list in
    // each step (from `begin[step]` to `end[step]`).
    struct IsolatedRecord {
        EntityId view;
        WeakView weak;
        Style layout;
        std::uint32_t parent = kNoRecord;  // the isolated view around it
        GlobalElementId ids;               // the element ids around it
        std::vector<EntityId> views;       // the views around it
        TextStyle text_style;
        ContentMask content_mask;
        float opacity = 1.0f;
        std::vector<std::pair<std::string, GlobalElementId>> groups;
        Bounds<Pixels> bounds;
        std::uint32_t painted_parent = PaintedElement::kNone;
        std::size_t dispatch_parent = 0;
        std::array<FrameMarks, kDrawStepCount> begin{}, end{};
        // Whether it can be drawn alone: not when it deferred a draw, added to a list in another
        // step than the whole frame does, or gave listeners to an element around it.
        bool alone = true;
    };
    FrameMarks frame_marks() const;
    std::uint64_t isolated_owner() const {
        return isolated_stack_.empty() ? 0 : next_frame_.isolated[isolated_stack_.back()].view.value;
    }
    // Marks the isolated views being drawn as unable to be drawn alone (`from_node`: only those
    // that began painting after that dispatch node, which lies around them).
    void isolated_not_alone(std::size_t from_node = 0);
    // Before a key context, focus or key listener goes onto the current dispatch node: when that
    // node lies around isolated views being drawn, they are drawn only whole.
    void listen_on_dispatch_node() {
        if (!isolated_stack_.empty()) isolated_not_alone(dispatch_stack_.back());
    }
    // The isolated views that can be drawn alone, each in turn, for what was notified since the
    // last frame, in tree order; none: the window is drawn whole.
    std::vector<std::uint64_t> drawable_alone() const;
    // The rendered frame's record of isolated view `view` (drawn in one place).
    std::optional<std::uint32_t> isolated_record(std::uint64_t view) const;
    // Whether record `inner` of the rendered frame lies inside record `outer` (or is it).
    bool isolated_within(std::uint32_t inner, std::uint32_t outer) const;
    // The frame stage of `draw`: lays out, prepaints and paints, then makes the frame the rendered one.
    void draw_frame(const std::vector<std::uint64_t>& alone);
    // After a frame: counts the frames in a row that only notifies during paint asked for.
    void count_frames_caused_by_paint();
    // Draws the whole tree from the root into the next frame (the body of `draw` for such a frame).
    void draw_whole();
    // Draws the view of the rendered frame's record `index` alone into the next frame, the rest of
    // the rendered frame moved over (the body of `draw` for such a frame).
    void draw_alone(std::uint32_t index);
    // Runs the next-frame work (all of it, or, for views drawn alone, only theirs).
    void run_next_frame_callbacks(const std::vector<std::uint64_t>& alone);
    struct HitboxRecord {
        Hitbox hitbox;
        const GlobalElementId* owner = nullptr;  // kept by the same frame
    };
    Hitbox insert_hitbox_owned_by(Bounds<Pixels> bounds, HitboxBehavior behavior, const GlobalElementId* owner);
    struct HoverListener {
        HitboxId hitbox;
        GlobalElementId gid;
        UniqueFunction<void(bool, Window&, App&)> callback;
    };
    // A kept global id, boxed so that it stays put. One the next frame keeps again is shared by
    // both frames; it goes back to the free list when no frame of the last two kept it.
    struct KeptId {
        GlobalElementId gid;
        std::uint64_t pass = 0;  // the last draw pass that kept it (`kept_pass_`)
        bool in_use = false;
    };
    struct Frame {
        // The frame's listeners too large to live inside their function (most: a listener holds
        // the element's own), kept here rather than on the heap. Only the frame's lists hold
        // them, and they go when the frame is cleared; declared first, it outlives the lists.
        detail::FrameArena closures;
        std::vector<HitboxRecord> hitboxes;
        std::vector<MouseListener> mouse_listeners;
        std::vector<HoverListener> hover_listeners;
        std::vector<std::pair<HitboxId, CursorStyle>> cursor_styles;
        std::vector<DispatchNode> dispatch_nodes;
        std::vector<TooltipRegistration> tooltips;
        std::vector<DropTarget> drop_targets;
        std::vector<std::pair<HitboxId, WeakFocusHandle>> focusable_hitboxes;
        std::vector<std::pair<FocusId, std::shared_ptr<InputHandler>>> input_handlers;
        std::vector<std::pair<HitboxId, WindowControlArea>> window_control_hitboxes;
        Scene scene;
        // The global ids this frame kept (keep_global_id, hitbox owners), in the order kept; the
        // window owns them (`kept_pool_`).
        std::vector<KeptId*> kept_ids;
        template <typename Sig, typename F>
        UniqueFunction<Sig> hold(F&& f) {
            using Fn = std::decay_t<F>;
            if constexpr (UniqueFunction<Sig>::template holds_inline<Fn>()) return UniqueFunction<Sig>(std::forward<F>(f));
            else return UniqueFunction<Sig>::placed(closures.allocate(sizeof(Fn), alignof(Fn)), std::forward<F>(f));
        }
        // The isolated views it drew, in tree order (an enclosing one before those inside it).
        std::vector<IsolatedRecord> isolated;
        // Empties everything but `kept_ids`, which the window releases.
        void clear();
    };
    // Keeps `prefix` followed by `extra` (if any) for the frame being drawn.
    template <typename Prefix>
    const GlobalElementId& keep_path(const Prefix& prefix, const ElementId* extra);
    // Empties the next frame, releasing the ids that only it kept.
    void clear_next_frame();
    std::vector<std::unique_ptr<KeptId>> kept_pool_;
    std::vector<KeptId*> free_kept_ids_;
    // Counts the frames drawn, and within a frame each view drawn alone after the first: each
    // makes a frame of its own from the one before, and an id the one before kept but this one
    // did not goes back to the free list, though both were drawn for the same window frame.
    std::uint64_t kept_pass_ = 0;
    // The next of the rendered frame's kept ids that this frame is expected to keep again: ids are
    // kept in tree order, which changes little from frame to frame.
    std::size_t kept_cursor_ = 0;
    // Whether `owner` is one of the ids the next frame kept already (then it lives as long as the
    // frame's hitboxes). Hitboxes are inserted in the tree order their elements kept their ids in,
    // so the search starts where the last owner was found (`owner_cursor_`) and looks a few ids on.
    bool kept_by_next_frame(const GlobalElementId* owner);
    std::size_t owner_cursor_ = 0;

    // Keyed state is looked up by a key that carries its hash: the map never rehashes a stored id.
    struct StateKey {
        GlobalElementId gid;
        std::type_index type;
        std::size_t hash;
    };
    // A key looked up without copying its id (a global id, or the id stack): a copy is made only
    // for a new entry.
    template <typename Id>
    struct StateKeyRef {
        const Id& gid;
        std::type_index type;
        std::size_t hash;
    };
    template <typename S, typename Id, typename F>
    std::shared_ptr<S> element_state_at(const Id& gid, F&& init);
    static bool same_id(const GlobalElementId& a, const GlobalElementId& b) { return a == b; }
    static bool same_id(const ElementIdStack& a, const GlobalElementId& b) { return a.same_as(b); }
    static bool same_id(const GlobalElementId& a, const ElementIdStack& b) { return b.same_as(a); }
    static GlobalElementId global_id_of(const GlobalElementId& gid) { return gid; }
    static GlobalElementId global_id_of(const ElementIdStack& ids) { return ids.to_global(); }
    // The hash of a type, computed once per type.
    template <typename S>
    static std::size_t state_type_hash() {
        static const std::size_t hash = std::type_index(typeid(S)).hash_code();
        return hash;
    }
    template <typename S, typename Id>
    static StateKeyRef<Id> state_key(const Id& gid) {
        return {gid, typeid(S), gid.hash() * 31 + state_type_hash<S>()};
    }
    struct StateKeyHash {
        using is_transparent = void;
        std::size_t operator()(const StateKey& k) const noexcept { return k.hash; }
        template <typename Id>
        std::size_t operator()(const StateKeyRef<Id>& k) const noexcept {
            return k.hash;
        }
    };
    struct StateKeyEqual {
        using is_transparent = void;
        template <typename A, typename B>
        static bool same(const A& a, const B& b) {
            return a.hash == b.hash && a.type == b.type && same_id(a.gid, b.gid);
        }
        bool operator()(const StateKey& a, const StateKey& b) const { return same(a, b); }
        template <typename Id>
        bool operator()(const StateKeyRef<Id>& a, const StateKey& b) const {
            return same(a, b);
        }
        template <typename Id>
        bool operator()(const StateKey& a, const StateKeyRef<Id>& b) const {
            return same(a, b);
        }
    };
    struct StateEntry {
        std::shared_ptr<void> value;
        std::uint64_t last_frame = 0;
        std::uint64_t owner = 0;  // the innermost isolated view that used it last, if any
    };
    enum class DrawPhase : std::uint8_t { None, Layout, Prepaint, Paint };

    // Runs the stages of one input event (or of a frame) in turn, each as a step of the App,
    // while this window is open: a stage's effects may close it (a handler that closes its own
    // window), and then no later stage runs and nothing touches the window again.
    template <typename... Stages>
    void run_stages(Stages&&... stages);
    // The mouse listeners' stage of an event at `position`.
    template <typename E>
    void dispatch_mouse(const E& event, Point<Pixels> position);
    // Runs the last drawn frame's listeners for `event`: capture in order, then (with `bubble`)
    // bubble in reverse, while the event propagates.
    template <typename E>
    void run_mouse_listeners(const E& event, bool bubble);
    // Window-control areas acting on the mouse after the listeners (window_input.cpp).
    struct ControlPress {
        WindowControlArea area;
        std::optional<GlobalElementId> owner;  // hitboxes change every frame; elements do not
        Point<Pixels> position;
    };
    struct ControlHit {
        WindowControlArea area;
        std::optional<GlobalElementId> owner;
    };
    std::optional<ControlHit> control_hit() const;
    std::optional<ControlHit> control_hit_on(HitboxId top) const;
    std::optional<ControlPress> control_press_;
    bool release_taken_by_system_ = false;
    void control_area_press(const MouseDownEvent& e);
    void control_area_move(const MouseMoveEvent& e);
    void control_area_release(const MouseUpEvent& e);
    // Tells the platform where the focused input's selection is, or that none is focused.
    void update_text_input_area();
    std::optional<std::optional<Bounds<Pixels>>> text_input_area_;
    // Hit-tests `frame` at the mouse position.
    std::vector<HitboxId> hit_test(const Frame& frame) const;
    // Recomputes what is hovered in the last drawn frame; fires hover listeners and refreshes when
    // it changed.
    void update_hover(App& app);
    // Takes from `frame`, a drawn frame about to be emptied, the hover listeners of the elements
    // last hovered: one that the next frame no longer draws under its id (gone, or moved under a
    // new one) is told by it that the pointer left.
    void keep_leaving_hover_listeners(Frame& frame);
    void update_cursor();

    App& app_;
    WindowId id_;
    std::unique_ptr<PlatformWindow> platform_window_;
    WindowDecorations decorations_;
    struct NextFrameCallback {
        std::uint64_t owner;  // the isolated view that asked for it, if any
        UniqueFunction<void(Window&, App&)> f;
    };
    std::vector<NextFrameCallback> next_frame_callbacks_;
    std::vector<UniqueFunction<void(Window&)>> presented_callbacks_;
    AnyView root_;
    bool dirty_ = true;
    bool shown_ = true;
    bool closing_ = false;
    DrawPhase phase_ = DrawPhase::None;
    std::uint64_t frame_index_ = 0;
    int frames_caused_by_paint_ = 0;
    bool notified_during_paint_ = false;
    std::vector<std::uint64_t> notified_during_paint_ids_;  // distinct, in the order noted

    Pixels rem_size_ = px(16);
    // Resolved styles, each for the first `depth` pushed refinements (increasing along the stack;
    // the first is the window's default at depth 0). A null refinement stands for a whole style
    // pushed with its own resolved entry (a deferred draw).
    struct ResolvedTextStyle {
        std::size_t depth = 0;
        TextStyle style;
    };
    mutable std::vector<ResolvedTextStyle> text_styles_;
    std::vector<const TextStyleRefinement*> text_refinements_;
    // The metrics of the last few fonts asked for, kept until the text system's revision moves
    // (a font added): a frame's texts take turns between a handful of sizes and weights.
    struct LineMetricsMemo {
        Pixels font_size;
        Font font;
        Pixels ascent, descent;
    };
    static constexpr std::size_t kLineMetricsKept = 16;
    std::array<LineMetricsMemo, kLineMetricsKept> line_metrics_{};
    std::size_t line_metrics_count_ = 0;  // of line_metrics_ filled, the next replaced in turn after that
    std::size_t line_metrics_next_ = 0;
    std::uint64_t line_metrics_revision_ = 0;
    LineMeasureCache line_measures_;
    void resolve_text_style() const;
    void push_whole_text_style(const TextStyle& style);
    ElementIdStack element_id_stack_;
    // The element with an id being prepainted (see with_painted_element).
    std::uint32_t painted_parent_ = PaintedElement::kNone;
    std::vector<EntityId> view_stack_;
    std::vector<std::pair<std::string, GlobalElementId>> groups_;
    std::vector<ContentMask> content_masks_;
    float opacity_ = 1.0f;
    Point<Pixels> element_offset_{};

    LayoutEngine layout_;
    detail::FrameArena arena_;
    std::size_t frame_arena_bytes_ = 0;
    Frame rendered_frame_;
    Frame next_frame_;
    HitboxId next_hitbox_id_ = 1;
    std::vector<HitboxId> hovered_hitboxes_;        // in the rendered frame
    std::vector<HitboxId> paint_hovered_hitboxes_;  // in the frame being painted
    std::unordered_set<GlobalElementId> hovered_elements_;
    std::vector<HoverListener> leaving_hover_listeners_;  // until the next hover update
    std::unordered_set<GlobalElementId> active_elements_;
    CursorStyle cursor_style_ = CursorStyle::Arrow;

    Point<Pixels> mouse_position_{px(-1), px(-1)};
    Modifiers modifiers_;
    bool default_prevented_ = false;

    std::unordered_map<StateKey, StateEntry, StateKeyHash, StateKeyEqual> element_state_;

    WeakFocusHandle focused_;
    std::vector<FocusId> last_focus_path_;
    std::optional<FocusId> last_focused_;
    std::vector<FocusListener> focus_listeners_;
    std::vector<WindowObserver> activation_observers_;
    std::vector<std::size_t> dispatch_stack_;
    // The entities read or updated while the frame was drawn, each with the innermost isolated
    // view that did it (0: outside any, or more than one).
    std::unordered_map<std::uint64_t, std::uint64_t> rendered_entities_;
    std::unordered_map<std::uint64_t, std::uint64_t> drawing_entities_;

    // Isolated views: the records being drawn, innermost last; the parent record of a view drawn
    // alone; what was notified since the last frame; whether anything else made the window dirty.
    std::vector<std::uint32_t> isolated_stack_;
    std::uint32_t alone_parent_ = kNoRecord;
    std::vector<std::uint64_t> notified_;
    std::vector<std::uint64_t> redrawn_;  // the views a frame drawn alone drew again
    bool full_redraw_ = true;
    int deferred_depth_ = 0;
    std::uint64_t text_revision_drawn_ = 0;
    std::uint64_t frames_drawn_alone_ = 0;
    void mark_dirty();
};

// ---------------------------------------------------------------------------------------------
// AsyncWindowContext: a window as a task holds it, across suspensions.
// ---------------------------------------------------------------------------------------------

class AsyncWindowContext {
public:
    AsyncWindowContext(AsyncApp app, WindowId window) : app_(std::move(app)), window_(window) {}
    AsyncApp& app() { return app_; }
    WindowId window_id() const { return window_; }
    // `f(Window&, App&)`; WindowNotFound once the window has closed, AppReleased once the App is gone.
    template <typename F>
    auto update(F&& f) {
        return app_.update_window(window_, std::forward<F>(f));
    }
    ForegroundExecutor foreground_executor() const { return app_.foreground_executor(); }
    BackgroundExecutor background_executor() const { return app_.background_executor(); }

private:
    AsyncApp app_;
    WindowId window_;
};

// ---------------------------------------------------------------------------------------------
// Template definitions that need a complete Window
// ---------------------------------------------------------------------------------------------

template <typename S, typename Id, typename F>
std::shared_ptr<S> Window::element_state_at(const Id& gid, F&& init) {
    const StateKeyRef<Id> key = state_key<S>(gid);
    auto it = element_state_.find(key);
    if (it == element_state_.end()) {
        std::shared_ptr<S> value;
        if constexpr (std::is_invocable_r_v<S, F&>) value = std::make_shared<S>(init());
        else value = std::make_shared<S>(init);
        it = element_state_.emplace(StateKey{global_id_of(gid), key.type, key.hash}, StateEntry{std::move(value), frame_index_})
                 .first;
    }
    it->second.last_frame = frame_index_;
    it->second.owner = isolated_owner();
    return std::static_pointer_cast<S>(it->second.value);
}

template <typename T, typename F>
Entity<T> Window::use_keyed_entity(const ElementId& key, App& app, F&& init) {
    struct Holder {
        Entity<T> entity;
    };
    auto holder = use_state<std::optional<Holder>>(key, [] { return std::optional<Holder>{}; });
    if (!*holder) *holder = Holder{app.new_entity<T>(std::forward<F>(init))};
    return (*holder)->entity;
}

template <typename... Stages>
void Window::run_stages(Stages&&... stages) {
    App& app = app_;
    const WindowId id = id_;
    // `App::window` is null once the window is closing: from then on it is not read.
    (void)((app.window(id) && (app.update(stages), true)) && ...);
}

template <typename F>
auto App::update_window(WindowId id, F&& f) -> tl::expected<std::invoke_result_t<F&, Window&, App&>, UiError> {
    using R = std::invoke_result_t<F&, Window&, App&>;
    Window* w = window(id);
    if (!w) return tl::unexpected(UiError::WindowNotFound);
    if constexpr (std::is_void_v<R>) {
        update([&] { f(*w, *this); });
        return {};
    } else {
        return update([&] { return f(*w, *this); });
    }
}

template <typename T>
template <typename Ev, typename E, typename F>
Subscription Context<T>::subscribe_in(Window& window, const Entity<E>& emitter, F handler) {
    static_assert(std::is_base_of_v<EventEmitter<Ev>, E>, "the emitter type must derive from EventEmitter<Ev>");
    return app_.add_subscriber(
        emitter.entity_id().value, typeid(Ev),
        [self = weak_entity(), from = emitter.downgrade(), window_id = window.id(), handler = std::move(handler)](
            const void* ev, App& app) mutable {
            auto source = from.upgrade();
            Window* w = app.window(window_id);
            if (!source || !w) return false;
            return self.update(app, [&](T& t, Context<T>& cx) { handler(t, *source, *static_cast<const Ev*>(ev), *w, cx); })
                .has_value();
        });
}

template <typename T>
template <typename E, typename F>
Subscription Context<T>::observe_in(Window& window, const Entity<E>& other, F handler) {
    return app_.add_observer(other.entity_id().value, [self = weak_entity(), from = other.downgrade(), window_id = window.id(),
                                                       handler = std::move(handler)](const void*, App& app) mutable {
        auto source = from.upgrade();
        Window* w = app.window(window_id);
        if (!source || !w) return false;
        return self.update(app, [&](T& t, Context<T>& cx) { handler(t, *source, *w, cx); }).has_value();
    });
}

template <typename T>
template <typename F>
auto Context<T>::spawn_in(Window& window, F f) {
    return app_.foreground_executor().spawn(
        ForegroundExecutor::own_and_call(std::move(f), weak_entity(), AsyncWindowContext(app_.to_async(), window.id())));
}

}  // namespace platform::ui
