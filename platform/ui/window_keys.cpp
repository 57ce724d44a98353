// Focus, the dispatch tree, key and action dispatch, tab order and activation.
#include <algorithm>

#include "platform/ui/app.hpp"
#include "platform/ui/fatal.hpp"
#include "platform/ui/overlay.hpp"
#include "platform/ui/window.hpp"

namespace platform::ui {

// ---- focus ------------------------------------------------------------------------------------

void Window::focus(const FocusHandle& handle) {
    // Setting the focus it already has does nothing, so no redraw is asked for. Only a weak handle
    // is stored: once the last strong handle is gone, focused_id() finds nothing and the window
    // counts as unfocused without a call to blur().
    if (focused_id() == handle.id()) return;
    focused_ = handle.downgrade();
    refresh();
}

void Window::blur() {
    if (!focused_id()) return;
    focused_ = WeakFocusHandle();
    refresh();
}

std::optional<FocusId> Window::focused_id() const {
    if (auto h = focused_.upgrade()) return h->id();
    return std::nullopt;
}

// Returns node indices from node 0 down to the node tracking `focus`, found by a linear search
// where the first match wins. An id that no node tracks gives the same path as no focus at all.
// The result is empty only when no dispatch tree has been rendered.
std::vector<std::size_t> Window::dispatch_path(std::optional<FocusId> focus) const {
    const auto& nodes = rendered_frame_.dispatch_nodes;
    std::vector<std::size_t> path;
    if (nodes.empty()) return path;
    // Without a tracked focus the path is the root element alone.
    std::size_t at = nodes.size() > 1 && nodes[1].parent == 0 ? 1 : 0;
    if (focus) {
        for (std::size_t i = 1; i < nodes.size(); ++i)
            if (nodes[i].focus_id == focus) {
                at = i;
                break;
            }
    }
    // Climbs by parent index to node 0 and then reverses. With node 5 under 2 and 2 under 1, it
    // collects 5, 2, 1, 0 and returns 0, 1, 2, 5. A parent is pushed before its children, so the
    // climb ends.
    while (true) {
        path.push_back(at);
        if (at == 0) break;
        at = nodes[at].parent;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// True when `id` is the focused handle or belongs to an element above it in the rendered tree. The
// equality test comes first because a focused handle need not be tracked by an element.
bool Window::contains_focused(FocusId id) const {
    auto focused = focused_id();
    if (!focused) return false;
    if (*focused == id) return true;
    const auto& nodes = rendered_frame_.dispatch_nodes;
    for (std::size_t i : dispatch_path(focused))
        if (i != 0 && nodes[i].focus_id == id) return true;
    return false;
}

// The reverse of contains_focused: the path is that of `id`, and the focused handle is looked for
// on it, so this is true for the focused element and what lies under it.
bool Window::within_focused(FocusId id) const {
    auto focused = focused_id();
    if (!focused) return false;
    if (*focused == id) return true;
    const auto& nodes = rendered_frame_.dispatch_nodes;
    for (std::size_t i : dispatch_path(id))
        if (i != 0 && nodes[i].focus_id == focused) return true;
    return false;
}

// The focus ids along the focused path, root first, with adjacent repeats merged.
// fire_focus_events compares two of these lists to tell which handles the focus entered or left.
std::vector<FocusId> Window::focus_path_ids() const {
    std::vector<FocusId> ids;
    auto focused = focused_id();
    if (!focused) return ids;
    const auto& nodes = rendered_frame_.dispatch_nodes;
    for (std::size_t i : dispatch_path(focused))
        if (nodes[i].focus_id && (ids.empty() || ids.back() != *nodes[i].focus_id)) ids.push_back(*nodes[i].focus_id);
    // A focused handle that no element tracks is still the end of the path.
    if (focused && (ids.empty() || ids.back() != *focused)) ids.push_back(*focused);
    return ids;
}

namespace {
// Turns tracked handles in tree order into the tab order. Dead handles and those that are not tab
// stops drop out, and a handle tracked by several elements keeps its first place. The stable sort
// leaves equal tab indices in tree order: indices 1, 0, 0 for A, B, C give B, C, A.
std::vector<FocusHandle> tab_stops(const std::vector<WeakFocusHandle>& in_order) {
    std::vector<FocusHandle> stops;
    for (const auto& weak : in_order) {
        auto h = weak.upgrade();
        if (!h || !h->is_tab_stop()) continue;
        if (std::find(stops.begin(), stops.end(), *h) != stops.end()) continue;
        stops.push_back(*h);
    }
    std::stable_sort(stops.begin(), stops.end(),
                     [](const FocusHandle& a, const FocusHandle& b) { return a.tab_index() < b.tab_index(); });
    return stops;
}

// Runs one element's key (or key-up) listeners of `phase` in registration order; true when one
// of them stopped the event. Indexed: a listener may register more while it runs.
template <typename Listeners, typename Event>
bool run_key_phase(Listeners& listeners, DispatchPhase phase, const Event& event, Window& window, App& app) {
    for (std::size_t k = 0; k < listeners.size(); ++k) {
        auto& l = listeners[k];
        if (l.phase != phase) continue;
        l.callback(event, window, app);
        // The propagation flag belongs to the app, not to this call, so callers reset it with
        // propagate() before a pass; a flag left stopped would end the pass after its first
        // listener.
        if (!app.propagating()) return true;
    }
    return false;
}
}  // namespace

void Window::move_focus(int step) {
    // The order is rebuilt from the rendered tree on each call, so elements added since that frame
    // cannot be reached yet.
    std::vector<WeakFocusHandle> in_order;
    for (const auto& n : rendered_frame_.dispatch_nodes)
        if (n.focus_id) in_order.push_back(n.focus);
    std::vector<FocusHandle> stops = tab_stops(in_order);
    if (stops.empty()) return;
    const auto n = static_cast<std::ptrdiff_t>(stops.size());
    auto focused = focused_id();
    auto at = std::find_if(stops.begin(), stops.end(), [&](const FocusHandle& h) { return h.id() == focused; });
    std::ptrdiff_t next;
    // When the focus is not on a tab stop, going forward starts at the first stop and going
    // backward at the last. Otherwise the step wraps; adding n keeps the left side of % from going
    // negative. With 3 stops, stepping back from 0 gives (0 - 1 + 3) % 3 = 2.
    if (at == stops.end()) next = step > 0 ? 0 : n - 1;
    else next = ((at - stops.begin()) + step + n) % n;
    focus(stops[static_cast<std::size_t>(next)]);
}

void Window::focus_next() { move_focus(1); }
void Window::focus_prev() { move_focus(-1); }

Subscription Window::add_focus_listener(const FocusHandle& handle, FocusEventKind kind, UniqueFunction<void(Window&, App&)> f) {
    // The list entry and the returned Subscription share this state. An entry whose state is no
    // longer active is skipped when events fire and is erased at the end of such a pass, not at
    // once.
    auto state = std::make_shared<detail::SubscriptionState>();
    focus_listeners_.push_back({handle.id(), kind, state, std::move(f)});
    return Subscription(std::move(state));
}

Subscription Window::on_focus(const FocusHandle& h, UniqueFunction<void(Window&, App&)> f) {
    return add_focus_listener(h, FocusEventKind::Focus, std::move(f));
}
Subscription Window::on_blur(const FocusHandle& h, UniqueFunction<void(Window&, App&)> f) {
    return add_focus_listener(h, FocusEventKind::Blur, std::move(f));
}
Subscription Window::on_focus_in(const FocusHandle& h, UniqueFunction<void(Window&, App&)> f) {
    return add_focus_listener(h, FocusEventKind::FocusIn, std::move(f));
}
Subscription Window::on_focus_out(const FocusHandle& h, UniqueFunction<void(Window&, App&)> f) {
    return add_focus_listener(h, FocusEventKind::FocusOut, std::move(f));
}

// Compares the present focus with what the previous call recorded and tells the listeners the
// difference. Moving from A to B inside the same panel P fires Blur for A and Focus for B, but
// neither FocusIn nor FocusOut for P, which is on both paths.
void Window::fire_focus_events() {
    std::vector<FocusId> path = focus_path_ids();
    std::optional<FocusId> focused = focused_id();
    if (path == last_focus_path_ && focused == last_focused_) return;
    // The new state is recorded before any callback runs, so a callback that moves the focus again
    // leaves a difference for the next call to find instead of having it overwritten here.
    std::vector<FocusId> old_path = std::exchange(last_focus_path_, path);
    std::optional<FocusId> old_focused = std::exchange(last_focused_, focused);
    auto in = [](const std::vector<FocusId>& p, FocusId id) { return std::find(p.begin(), p.end(), id) != p.end(); };
    // Listeners added by a callback see only later changes.
    const std::size_t count = focus_listeners_.size();
    for (std::size_t i = 0; i < count; ++i) {
        FocusListener& l = focus_listeners_[i];
        if (!l.state->active) continue;
        bool fire = false;
        switch (l.kind) {
            case FocusEventKind::Focus: fire = focused == l.id && old_focused != l.id; break;
            // Blur and Focus look only at the focused handle itself, while FocusIn and FocusOut
            // look at the whole path, so the latter two also fire for elements above the focused
            // one.
            case FocusEventKind::Blur: fire = old_focused == l.id && focused != l.id; break;
            case FocusEventKind::FocusIn: fire = in(path, l.id) && !in(old_path, l.id); break;
            case FocusEventKind::FocusOut: fire = in(old_path, l.id) && !in(path, l.id); break;
        }
        if (fire) {
            // The callback is moved out before it runs because a listener added during the call
            // may reallocate the vector and move the function being executed. It is put back by
            // index, not through `l`, and only if still active.
            auto callback = std::move(focus_listeners_[i].callback);
            auto state = focus_listeners_[i].state;
            callback(*this, app_);
            // The vector may have grown during the call.
            if (state->active) focus_listeners_[i].callback = std::move(callback);
        }
    }
    // Erased only after the loop, since removing entries earlier would shift the indices it relies
    // on.
    std::erase_if(focus_listeners_, [](const FocusListener& l) { return !l.state->active; });
}

// A left press focuses the top-most hovered element whose focus handle is still alive. An element
// whose handle has died is passed over and the search goes on to the hitboxes beneath it. A
// listener that prevented the default keeps the focus where it is.
void Window::focus_on_press(const MouseDownEvent& e) {
    if (e.button != MouseButton::Left || default_prevented_) return;
    for (HitboxId id : hovered_hitboxes_) {
        // Searched backwards, so when one hitbox was registered for several handles, the latest
        // live one gets the focus.
        for (auto it = rendered_frame_.focusable_hitboxes.rbegin(); it != rendered_frame_.focusable_hitboxes.rend(); ++it) {
            if (it->first != id) continue;
            if (auto h = it->second.upgrade()) {
                app_.update([&] { focus(*h); });
                return;
            }
        }
    }
}

Subscription Window::observe_activation(UniqueFunction<void(Window&, App&)> f) {
    auto state = std::make_shared<detail::SubscriptionState>();
    activation_observers_.push_back({state, std::move(f)});
    return Subscription(std::move(state));
}

void Window::activation_changed() {
    // Runs on both gaining and losing activation but acts only on loss: the tooltip goes, and a
    // drag in this window is ended before the observers hear of the change.
    auto leave = [&] {
        if (is_window_active()) return;
        hide_tooltip();
        app_.end_drag_in(id_);
    };
    auto tell_observers = [&] {
        // The count is taken up front, so observers added by a callback wait for the next change.
        // As in fire_focus_events, each callback is moved out while it runs, because the vector
        // may grow under it.
        const std::size_t count = activation_observers_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (!activation_observers_[i].state->active) continue;
            auto callback = std::move(activation_observers_[i].callback);
            auto state = activation_observers_[i].state;
            callback(*this, app_);
            if (state->active) activation_observers_[i].callback = std::move(callback);
        }
        std::erase_if(activation_observers_, [](const WindowObserver& o) { return !o.state->active; });
        refresh();
    };
    run_stages(leave, tell_observers);
}

// ---- the dispatch tree ------------------------------------------------------------------------

void Window::begin_dispatch_tree() {
    next_frame_.dispatch_nodes.clear();
    // Node 0 stands above the elements and is the end of every climb in dispatch_path. It is also
    // the bottom of the stack, so a node pushed first gets parent 0 and index 1.
    next_frame_.dispatch_nodes.push_back(DispatchNode{});
    dispatch_stack_.assign(1, 0);
}

void Window::push_dispatch_node() {
    auto& nodes = next_frame_.dispatch_nodes;
    nodes.push_back(DispatchNode{});
    nodes.back().parent = dispatch_stack_.back();
    dispatch_stack_.push_back(nodes.size() - 1);
}

void Window::pop_dispatch_node() {
    // The bottom entry must stay: push_dispatch_node and the registration methods read back()
    // without checking for an empty stack.
    if (dispatch_stack_.size() <= 1) fatal("pop_dispatch_node without a matching push");
    dispatch_stack_.pop_back();
}

void Window::set_key_context(const KeyContext& context) {
    listen_on_dispatch_node();
    auto& node = next_frame_.dispatch_nodes[dispatch_stack_.back()];
    // Several contexts set on one element merge into one, so the element adds a single entry to
    // the context stack.
    if (!node.context) node.context = context;
    else node.context->extend(context);
}

void Window::track_focus(const FocusHandle& handle, const std::optional<Hitbox>& hitbox) {
    listen_on_dispatch_node();
    auto& node = next_frame_.dispatch_nodes[dispatch_stack_.back()];
    // A node holds one focus id, so a second call for the same element replaces the first, though
    // both hitbox entries remain. The frame keeps weak handles and so does not keep a focus handle
    // alive.
    node.focus_id = handle.id();
    node.focus = handle.downgrade();
    if (hitbox) next_frame_.focusable_hitboxes.emplace_back(hitbox->id, handle.downgrade());
}

void Window::on_key_down(DispatchPhase phase, UniqueFunction<void(const KeyDownEvent&, Window&, App&)> f) {
    listen_on_dispatch_node();
    next_frame_.dispatch_nodes[dispatch_stack_.back()].key_listeners.push_back({phase, std::move(f)});
}

void Window::on_action(std::type_index type, DispatchPhase phase, UniqueFunction<void(const Action&, Window&, App&)> f) {
    // Listeners are matched by exact type_index in dispatch_action_on_path, so one registered for
    // a base type does not receive derived actions.
    listen_on_dispatch_node();
    next_frame_.dispatch_nodes[dispatch_stack_.back()].action_listeners.push_back({type, phase, std::move(f)});
}

// ---- key and action dispatch ------------------------------------------------------------------

std::vector<KeyContext> Window::context_stack(const std::vector<std::size_t>& path) const {
    // Ordered from root to focus, with elements that set no context left out, so the length of the
    // stack may be less than that of the path.
    std::vector<KeyContext> stack;
    for (std::size_t i : path)
        if (const auto& c = rendered_frame_.dispatch_nodes[i].context) stack.push_back(*c);
    return stack;
}

std::vector<KeyContext> Window::context_stack() const { return context_stack(dispatch_path(focused_id())); }

// Returns true as soon as a listener stops the action, with the propagation flag still stopped;
// callers that go on dispatching must call propagate() first. False means that no listener kept
// the action, and the flag is set again by then.
bool Window::dispatch_action_on_path(const Action& action, const std::vector<std::size_t>& path) {
    auto& nodes = rendered_frame_.dispatch_nodes;
    const std::type_index type = action.type();
    // Capture, root to focused: a listener passes the action on unless it stops propagation.
    app_.propagate();
    for (std::size_t i : path) {
        for (std::size_t k = 0; k < nodes[i].action_listeners.size(); ++k) {
            auto& l = nodes[i].action_listeners[k];
            if (l.type != type || l.phase != DispatchPhase::Capture) continue;
            l.callback(action, *this, app_);
            if (!app_.propagating()) return true;
        }
    }
    // Bubble, focused to root: a listener handles the action unless it calls propagate().
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        for (std::size_t k = 0; k < nodes[*it].action_listeners.size(); ++k) {
            auto& l = nodes[*it].action_listeners[k];
            if (l.type != type || l.phase != DispatchPhase::Bubble) continue;
            // Stopped before each listener, not once for the pass, since an earlier listener that
            // called propagate() has set the flag again. A listener that simply returns has
            // therefore handled the action.
            app_.stop_propagation();
            l.callback(action, *this, app_);
            if (!app_.propagating()) return true;
        }
    }
    return false;
}

bool Window::dispatch_key_down(const KeyDownEvent& event) {
    // Becomes true when a listener, a binding or the end of a drag used the key. It stays false
    // when the key only typed text, so false does not mean that nothing happened.
    bool consumed = false;
    run_stages([&] { hide_tooltip(); },
               [&] {
        // Escape cancels a drag and does nothing else.
                   if (app_.has_active_drag() && event.keystroke.key == "escape") {
                       app_.end_drag();
                       consumed = true;
                       return;
                   }
                   modifiers_ = event.keystroke.modifiers;
                   // The path is worked out once and serves the capture listeners, the bindings
                   // and the bubble listeners alike. A listener that moves the focus does not
                   // redirect the rest of this keystroke to the new element, apart from the text
                   // at the end.
                   const std::vector<std::size_t> path = dispatch_path(focused_id());
                   if (path.empty()) return;
                   auto& nodes = rendered_frame_.dispatch_nodes;
                   auto run_key_listeners = [&](std::size_t node, DispatchPhase phase) {
                       return run_key_phase(nodes[node].key_listeners, phase, event, *this, app_);
                   };
                   app_.propagate();
                   for (std::size_t i : path)
                       if (run_key_listeners(i, DispatchPhase::Capture)) {
                           consumed = true;
                           break;
                       }
                   if (!consumed) {
                       const std::vector<KeyContext> contexts = context_stack(path);
                       // Bindings are tried in the order the keymap returns them until one is
                       // handled. A binding whose action finds no listener, or whose listeners all
                       // pass it on, leaves the key to the next binding and finally to the bubble
                       // listeners.
                       for (const KeyBinding* binding : app_.keymap().bindings_for_keystroke(event.keystroke, contexts)) {
                           if (dispatch_action_on_path(*binding->action, path)) {
                               consumed = true;
                               break;
                           }
                       }
                   }
                   if (!consumed) {
                       app_.propagate();
                       for (auto it = path.rbegin(); it != path.rend(); ++it)
                           if (run_key_listeners(*it, DispatchPhase::Bubble)) {
                               consumed = true;
                               break;
                           }
                   }
                   // Leaves the flag set for whatever is dispatched next, as a listener that
                   // consumed the key has left it stopped.
                   app_.propagate();
        // Last, the text the key types. A listener may have moved the focus: the handler is the
        // one registered for the element focused now, if it was drawn.
                   if (!consumed && event.keystroke.key_char && !event.keystroke.key_char->empty())
                       if (InputHandler* handler = focused_input_handler())
                           TextInputBridge::commit(*handler, *event.keystroke.key_char);
               });
    return consumed;
}

void Window::on_key_up(DispatchPhase phase, UniqueFunction<void(const KeyUpEvent&, Window&, App&)> f) {
    listen_on_dispatch_node();
    next_frame_.dispatch_nodes[dispatch_stack_.back()].key_up_listeners.push_back({phase, std::move(f)});
}

bool Window::dispatch_key_up(const KeyUpEvent& event) {
    bool stopped = false;
    run_stages([&] {
        modifiers_ = event.keystroke.modifiers;
        const std::vector<std::size_t> path = dispatch_path(focused_id());
        auto& nodes = rendered_frame_.dispatch_nodes;
        auto run = [&](std::size_t node, DispatchPhase phase) {
            return run_key_phase(nodes[node].key_up_listeners, phase, event, *this, app_);
        };
        app_.propagate();
        // Capture runs root to focus, then bubble runs focus to root. any_of and || both stop at
        // the first true, so a listener that stops the event in capture also keeps the bubble pass
        // from starting.
        stopped = std::any_of(path.begin(), path.end(), [&](std::size_t i) { return run(i, DispatchPhase::Capture); }) ||
                  std::any_of(path.rbegin(), path.rend(), [&](std::size_t i) { return run(i, DispatchPhase::Bubble); });
        app_.propagate();
    });
    return stopped;
}

void Window::dispatch_action(std::unique_ptr<Action> action) {
    // The deferred closure holds the action, which keeps it alive until dispatch_action_now runs.
    // The focus path is looked up then, so a focus change made in between decides who receives the
    // action.
    std::shared_ptr<Action> shared(std::move(action));
    defer([shared](Window& w, App&) { w.dispatch_action_now(*shared); });
}

bool Window::dispatch_action_now(const Action& action) {
    bool handled = false;
    app_.update([&] {
        // Follows the focus at the moment of the call. With nothing focused the action still
        // reaches the root element's listeners, since dispatch_path falls back to it.
        handled = dispatch_action_on_path(action, dispatch_path(focused_id()));
        app_.propagate();
    });
    return handled;
}

const KeyBinding* Window::highest_precedence_binding_for_action(const Action& action) const {
    return app_.keymap().highest_precedence_binding_for_action(action, context_stack());
}

const KeyBinding* Window::highest_precedence_binding_for_action_in(const Action& action, const FocusHandle& handle) const {
    // Answers as if `handle` had the focus, whatever is focused now. A handle not tracked in the
    // rendered frame is looked up with the root element's contexts.
    return app_.keymap().highest_precedence_binding_for_action(action, context_stack(dispatch_path(handle.id())));
}

}  // namespace platform::ui

// ---- deferred drawing -------------------------------------------------------------------------

namespace platform::ui {

std::size_t Window::defer_draw(AnyElement* element, int priority) {
    // Its draw comes after the whole tree: the isolated views around it are drawn only whole.
    isolated_not_alone();
    // Copies the surroundings of the element, such as its id stack, text style, offset and views,
    // because they will have been unwound by the time it is drawn. The element itself is kept as a
    // raw pointer and must live until paint_deferred is done. The dispatch parent starts as node 0
    // until set_deferred_dispatch_parent supplies the real one.
    deferred_draws_.push_back(DeferredDraw{element, priority, deferred_draws_.size(), element_id_stack_, text_style(),
                                           element_offset_, view_stack_, 0, painted_parent_});
    return deferred_draws_.size() - 1;
}

void Window::set_deferred_dispatch_parent(std::size_t slot, std::size_t node) {
    if (slot < deferred_draws_.size()) deferred_draws_[slot].dispatch_parent = node;
}

template <typename F>
void Window::in_deferred_scope(const DeferredDraw& d, F&& f) {
    // Swaps in the recorded surroundings, runs `f`, then restores the window's own in reverse
    // order. The mask becomes the full window and the opacity 1, so a deferred element is neither
    // clipped nor faded by the elements it was built in.
    ++deferred_depth_;
    // The place where the element was built, with the window's content mask and opacity.
    ElementIdStack saved_id = std::exchange(element_id_stack_, d.gid);
    std::vector<EntityId> saved_views = std::exchange(view_stack_, d.views);
    std::vector<ContentMask> saved_masks = std::exchange(content_masks_, {ContentMask{bounds()}});
    float saved_opacity = std::exchange(opacity_, 1.0f);
    Point<Pixels> saved_offset = std::exchange(element_offset_, d.offset);
    const std::uint32_t saved_painted = std::exchange(painted_parent_, d.painted_parent);
    push_whole_text_style(d.text_style);
    f();
    pop_text_style();
    painted_parent_ = saved_painted;
    element_offset_ = saved_offset;
    opacity_ = saved_opacity;
    content_masks_ = std::move(saved_masks);
    view_stack_ = std::move(saved_views);
    element_id_stack_ = std::move(saved_id);
    --deferred_depth_;
}

void Window::prepaint_deferred() {
    // Ascending priority, ties in tree order; deferred elements inside deferred ones follow.
    deferred_order_.clear();
    std::size_t done = 0;
    // Prepainting may defer more draws, which form a new batch once this one is done. With slots
    // 0, 1, 2 at priorities 1, 0, 1 the order is 1, 0, 2; a slot 3 added meanwhile comes after
    // them even at a lower priority, since priorities are compared only within a batch.
    while (done < deferred_draws_.size()) {
        std::vector<std::size_t> batch;
        for (std::size_t i = done; i < deferred_draws_.size(); ++i) batch.push_back(i);
        done = deferred_draws_.size();
        std::stable_sort(batch.begin(), batch.end(),
                         [&](std::size_t a, std::size_t b) { return deferred_draws_[a].priority < deferred_draws_[b].priority; });
        for (std::size_t i : batch) {
            deferred_order_.push_back(i);
            // A copy, since a nested defer_draw may reallocate deferred_draws_ while this element
            // is being prepainted.
            DeferredDraw d = deferred_draws_[i];
            in_deferred_scope(d, [&] { d.element->prepaint(*this, app_); });
        }
    }
}

// Follows the order that prepaint_deferred built, so it must run after it. Draws added during
// painting are not in that order and are not picked up here.
void Window::paint_deferred() {
    for (std::size_t i : deferred_order_) {
        DeferredDraw d = deferred_draws_[i];
        // Nodes pushed while the element paints hang under the node it was built in, not under the
        // last one painted. Keys and actions from a focused deferred element thus still pass
        // through the ancestors of that place.
        std::vector<std::size_t> saved_stack = std::exchange(dispatch_stack_, {0, d.dispatch_parent});
        in_deferred_scope(d, [&] { d.element->paint(*this, app_); });
        dispatch_stack_ = std::move(saved_stack);
    }
}

}  // namespace platform::ui

// ---- animation frames -------------------------------------------------------------------------

namespace platform::ui {

TimePoint Window::now() const { return app_.platform().dispatcher().now(); }

void Window::request_animation_frame() {
    // Requests made before the pending frame fires share its one timer, however many elements ask.
    if (animation_frame_pending_) return;
    animation_frame_pending_ = true;
    // Held weakly so that a waiting timer does not keep the app alive. The window is found again
    // by id, as it may be gone when the timer fires.
    std::weak_ptr<detail::AppCell> cell = app_.cell();
    app_.platform().dispatcher().dispatch_after(platform_window_->refresh_interval(), [cell, id = id_] {
        auto alive = cell.lock();
        if (!alive || !alive->app) return;
        (void)alive->app->update_window(id, [](Window& w, App&) {
            // Cleared before the redraw is asked for, so drawing that frame can request the next
            // one and keep an animation going.
            w.animation_frame_pending_ = false;
            w.refresh();
        });
    });
}

}  // namespace platform::ui

// ---- tooltips ---------------------------------------------------------------------------------

namespace platform::ui {

void Window::register_tooltip(const Hitbox& hitbox, const GlobalElementId& owner, std::shared_ptr<TooltipBuilder> build) {
    next_frame_.tooltips.push_back({hitbox.id, owner, std::move(build)});
}

std::optional<EntityId> Window::tooltip_view() const {
    if (tooltip_ && tooltip_->view) return tooltip_->view.entity_id();
    return std::nullopt;
}

// Handles both states of a tooltip: waiting, with a timer and no view, and shown, with a view and
// no timer. Only the shown one needs a redraw, as a waiting one has put nothing on screen.
void Window::hide_tooltip() {
    if (!tooltip_) return;
    if (tooltip_->timer) app_.platform().dispatcher().cancel_timer(*tooltip_->timer);
    const bool shown = static_cast<bool>(tooltip_->view);
    tooltip_.reset();
    if (shown) refresh();
}

void Window::update_tooltip() {
    // No tooltip waits or stays up during a drag.
    if (app_.has_active_drag()) return hide_tooltip();
    // The top-most hovered element that has a tooltip.
    const TooltipRegistration* found = nullptr;
    for (HitboxId id : hovered_hitboxes_) {
        for (const auto& r : rendered_frame_.tooltips)
            if (r.hitbox == id) {
                found = &r;
                break;
            }
        if (found) break;
    }
    // The pointer is still over the same owner, so the running delay or the shown view is left
    // alone. Without this, each movement inside the element would restart the 500 ms wait.
    if (tooltip_ && found && tooltip_->owner == found->owner) return;
    hide_tooltip();
    if (!found) return;
    std::weak_ptr<detail::AppCell> cell = app_.cell();
    GlobalElementId owner = found->owner;
    TimerId timer = app_.platform().dispatcher().dispatch_after(std::chrono::milliseconds(500), [cell, id = id_, owner] {
        auto alive = cell.lock();
        if (!alive || !alive->app) return;
        (void)alive->app->update_window(id, [&owner](Window& w, App&) { w.show_tooltip(owner); });
    });
    // The pointer position is taken when the wait begins, and paint_tooltip places the view by it;
    // later movement over the same owner does not shift the tooltip.
    tooltip_ = ActiveTooltip{owner, timer, {}, mouse_position_};
}

void Window::show_tooltip(const GlobalElementId& owner) {
    // Ignores a call that no longer fits: the tooltip was hidden, another owner took over, or the
    // view already exists.
    if (!tooltip_ || tooltip_->owner != owner || tooltip_->view) return;
    // The timer has fired, so its id is dropped and hide_tooltip will not try to cancel it.
    tooltip_->timer.reset();
    for (const auto& r : rendered_frame_.tooltips)
        if (r.owner == owner) {
            // Built once per showing.
            tooltip_->view = (*r.build)(*this, app_);
            refresh();
            return;
        }
    // The owner has no tooltip in the latest rendered frame. Dropping the waiting entry lets
    // update_tooltip start afresh if the element comes back.
    tooltip_.reset();
}

void Window::paint_tooltip() {
    if (!tooltip_ || !tooltip_->view) return;
    // Near the pointer, snapped into the window.
    paint_floating(tooltip_->view, ElementId("tooltip"), [this, at = tooltip_->position](Size<Pixels> size) {
        return Anchored::place(at + Point<Pixels>{px(0), px(20)}, Corner::TopLeft, {}, size, viewport_size(), px(8));
    });
}

}  // namespace platform::ui
