/*
 * A popover is described anew by its builder calls and used up by rendering, while its state
 * entity, found by the popover's id, carries the open flag, focus and trigger bounds from frame to
 * frame. Rendering copies the current options into the state, draws the trigger, and adds the
 * panel while open. Presses on the trigger, the cancel action, outside presses and the closed
 * event all end in the same toggle, which moves focus, manages the subscription, tells the
 * caller's handler and asks for a redraw.
 */
#include "quenril/src/popover.hpp"

#include <utility>

#include "platform/ui/app.hpp"
#include "platform/ui/overlay.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/styled.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril::popover {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

// The flag changes first, so the handler, given the new value, also finds the state already
// switched.
void PopoverState::toggle_open(pui::Window& window, pui::Context<PopoverState>& cx) {
    open = !open;
    // Opening focuses the caller's tracked handle if there is one, else the state's own.
    if (open) {
        (tracked_focus_handle ? *tracked_focus_handle : focus_handle).focus(window);
        // The state listens to itself: a closed event emitted on this entity closes the panel. The
        // subscription lasts as long as the panel is open.
        if (auto self = cx.entity())
            dismiss_subscription =
                cx.subscribe_in<ClosedEvent>(window, *self,
                                             [](PopoverState& s, const pui::Entity<PopoverState>&, const ClosedEvent&,
                                                pui::Window& w, pui::Context<PopoverState>& cx) {
                                                 // The open check matters because this is a toggle:
                                                 // an event arriving after the panel has closed would
                                                 // open it again.
                                                 if (s.overlay_closable && s.open) s.toggle_open(w, cx);
                                             });
    } else {
        dismiss_subscription.reset();
    }
    // A copy: the handler may replace the state's own while it runs.
    if (auto handler = on_open_change) (*handler)(open, window, cx.app());
    // Comes after the handler, so the redraw also covers what the handler changed in the state.
    cx.notify();
}

// Does nothing when already closed, so several dismissals in a row call the handler once.
void PopoverState::dismiss(pui::Window& window, pui::Context<PopoverState>& cx) {
    if (open) toggle_open(window, cx);
}

// Each setter takes the popover as an rvalue and returns it by move, so calls chain on a
// temporary; a named popover needs std::move and must be assigned the result.
Popover Popover::trigger(Button button) && {
    trigger_ = std::move(button);
    return std::move(*this);
}
Popover Popover::content(ContentBuilder content) && {
    // Held through a shared pointer so that drawing the panel can keep the builder alive with its
    // own reference while it runs.
    content_ = std::make_shared<ContentBuilder>(std::move(content));
    return std::move(*this);
}
Popover Popover::anchor(pui::Corner corner) && {
    anchor_ = corner;
    return std::move(*this);
}
Popover Popover::mouse_button(pui::MouseButton button) && {
    mouse_button_ = button;
    return std::move(*this);
}
// Used for the state's initial value, whereas open() below overrides the stored flag at every
// render.
Popover Popover::default_open(bool open) && {
    default_open_ = open;
    return std::move(*this);
}
Popover Popover::open(bool open) && {
    open_ = open;
    return std::move(*this);
}
Popover Popover::appearance(bool on) && {
    appearance_ = on;
    return std::move(*this);
}
// Governs outside presses and the closed event; the cancel action closes the panel either way.
Popover Popover::overlay_closable(bool on) && {
    overlay_closable_ = on;
    return std::move(*this);
}
Popover Popover::open_beside(bool on) && {
    open_beside_ = on;
    return std::move(*this);
}
Popover Popover::track_focus(pui::FocusHandle handle) && {
    tracked_focus_handle_ = std::move(handle);
    return std::move(*this);
}
Popover Popover::on_open_change(OpenChangeHandler handler) && {
    // Shared with the state, which calls the handler from events after this popover is gone.
    on_open_change_ = std::make_shared<OpenChangeHandler>(std::move(handler));
    return std::move(*this);
}

// For a trigger at (100, 200) of 80 by 30, opening beside gives (180, 230) whatever the anchor;
// otherwise the top right anchor gives (180, 200) and the bottom right one (180, 170).
std::optional<pui::Point<pui::Pixels>> Popover::attach_point(const std::optional<pui::Bounds<pui::Pixels>>& at,
                                                             pui::Corner anchor, bool open_beside) {
    // No bounds are known until the trigger has been laid out once.
    if (!at) return std::nullopt;
    const auto [x, y] = at->origin;
    const auto [w, h] = at->size;
    if (open_beside) return pui::Point<pui::Pixels>{x + w, y + h};
    switch (anchor) {
        case pui::Corner::TopLeft: return pui::Point<pui::Pixels>{x, y};
        case pui::Corner::TopRight: return pui::Point<pui::Pixels>{x + w, y};
        case pui::Corner::BottomLeft: return pui::Point<pui::Pixels>{x, y - h};
        case pui::Corner::BottomRight: return pui::Point<pui::Pixels>{x + w, y - h};
    }
    return std::nullopt;
}

pui::AnyElement Popover::render(pui::Window& window, pui::App& app) && {
    auto state = window.use_keyed_entity<PopoverState>(
        id_, app, [open = default_open_](pui::Context<PopoverState>&) { return PopoverState(open); });
    // Events arrive after this popover has been consumed, so what they need is stored in the state
    // now. A tracked focus handle is replaced only by another one, while the change handler is
    // replaced even by none. The forced flag is applied before the values are read back, so this
    // frame already shows it.
    const auto [open, focus, trigger_bounds] = state.update(app, [this](PopoverState& s, pui::Context<PopoverState>&) {
        if (tracked_focus_handle_) s.tracked_focus_handle = tracked_focus_handle_;
        s.on_open_change = on_open_change_;
        s.overlay_closable = overlay_closable_;
        if (open_) s.open = *open_;
        return std::tuple{s.open, s.focus_handle, s.trigger_bounds};
    });
    // Without a trigger nothing is shown, even if the state is open; the options above have been
    // stored all the same.
    if (!trigger_) return pui::into_any_element(pui::div().id("empty"));

    const auto owner = window.current_view();
    // The callbacks hold the state weakly, so the elements do not keep it alive.
    const auto weak = state.downgrade();
    auto shown = std::move(*trigger_);
    // The trigger looks selected while the panel is open, or when the caller marked it so.
    const bool selected = shown.is_selected() || open;
    auto wrapper =
        pui::div()
            .id(id_)
            .child(std::move(shown).selected(selected))
            .child(pui::canvas(
                       [weak](pui::Bounds<pui::Pixels> bounds, pui::Window&, pui::App& app) {
                           (void)weak.update(app,
                                             [&](PopoverState& s, pui::Context<PopoverState>&) { s.trigger_bounds = bounds; });
                       },
                       [](pui::Bounds<pui::Pixels>, pui::Window&, pui::App&) {})
                       .absolute()
                       .size_full())
            .on_mouse_down(mouse_button_, [weak, open, owner](const pui::MouseDownEvent&, pui::Window& w, pui::App& app) {
                (void)weak.update(app, [&](PopoverState& s, pui::Context<PopoverState>& cx) {
                               // From the flag this frame showed: an outside press that closed the
                               // panel first must not make this press open it again.
                    s.open = open;
                    // With the panel shown, the captured flag is true, so this press ends with it
                    // closed whether or not the outside press ran first.
                    s.toggle_open(w, cx);
                });
                // The view that was being drawn is told as well as the state, since the trigger
                // and panel are built in its render.
                if (owner) app.notify(*owner);
            });
    // The content builder therefore runs only in frames that show the panel.
    if (!open) return pui::into_any_element(std::move(wrapper));

    auto placed = pui::anchored().anchor(anchor_).snap_to_window_with_margin(px(8));
    // The trigger's canvas records its bounds after this render has read them, so the position
    // comes from an earlier frame. Before any are recorded, no position is set.
    if (auto at = attach_point(trigger_bounds, anchor_, open_beside_)) std::move(placed).position(*at);  // in place
    // NOLINTNEXTLINE(bugprone-use-after-move): position() works in place and hands `placed` back
    auto overlay = std::move(placed).child(panel(state, focus, window, app));
    return pui::into_any_element(std::move(wrapper).child(pui::deferred(std::move(overlay)).priority(1)));
}

pui::Div Popover::panel(pui::Entity<PopoverState> state, const pui::FocusHandle& focus, pui::Window& window, pui::App& app) {
    const auto weak = state.downgrade();
    const auto owner = window.current_view();
    auto panel =
        pui::div().id("content").flex().flex_col().track_focus(focus).occlude().key_context("Popover").on_action<ui::Cancel>(
            [weak](const ui::Cancel&, pui::Window& w, pui::App& app) {
                (void)weak.update(app, [&](PopoverState& s, pui::Context<PopoverState>& cx) { s.dismiss(w, cx); });
            });
    // With the appearance off, the panel keeps its focus, keys and closing behaviour but gets no
    // size, colours, border or padding from here.
    if (appearance_) {
        const auto& theme = Theme::global(app);
        const auto& c = theme.colors;
        panel.w(rems(20))
            .bg(c.popover)
            .text_color(c.popover_foreground)
            .border_1()
            .border_color(c.border)
            .shadow(shadow_lg())
            .rounded(px(theme.radius))
            .p(rems(0.75));
    }
    if (content_) {
        // A second reference to the builder, held until its result has been added.
        auto content = content_;
        panel.child(
            state.update(app, [&](PopoverState& s, pui::Context<PopoverState>& cx) { return (*content)(s, window, cx); }));
    }
    // Children added directly follow the built content; they are moved out, so the list is emptied
    // afterwards.
    for (auto& c : children_) panel.child(std::move(c));
    children_.clear();
    // When this is off, no outside press handler is installed at all.
    if (overlay_closable_)
        panel.on_mouse_down_out([weak, owner](const pui::MouseDownEvent&, pui::Window& w, pui::App& app) {
            (void)weak.update(app, [&](PopoverState& s, pui::Context<PopoverState>& cx) { s.dismiss(w, cx); });
            if (owner) app.notify(*owner);
        });
    // Applied after the defaults above, so the caller's own style wins where both set a value.
    panel.style().refine(style_);
    // The quarter-rem gap to the attachment point, outside the panel: a press in it is outside.
    const bool top = anchor_ == pui::Corner::TopLeft || anchor_ == pui::Corner::TopRight;
    auto gap = pui::div();
    // The padding goes on the anchored side: above the panel for top anchors, below it for bottom
    // ones and whenever it opens beside.
    if (!open_beside_ && top) gap.pt(rems(0.25));
    else gap.pb(rems(0.25));
    return std::move(gap).child(std::move(panel));
}

}  // namespace quenril::popover
