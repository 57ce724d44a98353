/*
 * Wraps a container element so that a right press inside it opens a popup menu at the pointer.
 * Painting registers the mouse listener; a press records the position and the open flag in a
 * ContextMenuOpenState kept by the window, then defers the build. A later layout that finds the
 * flag set and a built menu with rows floats that menu over the container. Each frame must run
 * request_layout, prepaint and paint in that order, since each uses what the one before stored.
 */
#include "quenril/src/menu/context_menu.hpp"

#include <utility>

#include "platform/ui/app.hpp"
#include "platform/ui/fatal.hpp"
#include "platform/ui/overlay.hpp"
#include "platform/ui/window.hpp"

namespace quenril::menu {

namespace pui = platform::ui;
using pui::px;

namespace {

// Runs once every listener has seen the press, so the builder reads what they recorded.
void context_menu_build(pui::Window& window, pui::App& app, const std::shared_ptr<ContextMenuOpenState>& state,
                        const std::shared_ptr<MenuBuilder>& builder) {
    auto menu = app.new_entity<PopupMenu>([&](pui::Context<PopupMenu>& cx) {
        PopupMenu fresh;
        if (builder) fresh = (*builder)(std::move(fresh), window, cx);
        return std::move(fresh).build_section_searches(window, cx);
    });
    // The callback holds the state weakly because the state owns this subscription; a strong
    // pointer could keep the state alive through its own member. The window is looked up by id, as
    // it may be gone by then.
    auto subscription = app.add_subscriber(
        menu.entity_id().value, typeid(ClosedEvent),
        [weak = std::weak_ptr<ContextMenuOpenState>(state), window_id = window.id()](const void*, pui::App& app) {
            auto s = weak.lock();
            pui::Window* w = app.window(window_id);
            if (!s || !w) return false;
            s->open = false;
            w->refresh();
            return true;
        });
    state->menu = std::move(menu);
    state->dismiss_subscription = std::move(subscription);
    window.refresh();
}

}  // namespace

ContextMenu::ContextMenu(pui::Div child, MenuBuilder builder)
    : child_(std::move(child)), builder_(std::make_shared<MenuBuilder>(std::move(builder))) {}

pui::LayoutId ContextMenu::request_layout(pui::Window& window, pui::App& app) {
    state_ = window.use_state<ContextMenuOpenState>("state", [] { return ContextMenuOpenState{}; });
    // The container is moved out below, so one ContextMenu value can be laid out only once.
    if (!child_) pui::fatal("Element should exists.");
    pui::Div child = std::move(*child_);
    child_.reset();
    if (state_->open && state_->menu && !state_->menu->read(app).menu_items.empty()) {
        const auto& menu = *state_->menu;
        const pui::FocusHandle focus = menu.read(app).focus_handle;
        // Focus on something inside the menu, such as a search box, is left where it is.
        if (!focus.contains_focused(window)) focus.focus(window);
        child.child(pui::deferred(pui::anchored()
                                      .position(state_->position)
                                      .anchor(pui::Corner::TopLeft)
                                      .snap_to_window_with_margin(px(8))
                                      .child(menu))
                        .priority(1));
    }
    laid_out_ = pui::into_any_element(std::move(child));
    return laid_out_.request_layout(window, app);
}

void ContextMenu::prepaint(pui::Bounds<pui::Pixels> bounds, pui::Window& window, pui::App& app) {
    // One pixel wider and taller: a press on the right or bottom edge counts as inside.
    auto area = bounds;
    area.size.width = area.size.width + px(1);
    area.size.height = area.size.height + px(1);
    hitbox_ = window.insert_hitbox(area, pui::HitboxBehavior::Normal);
    laid_out_.prepaint(window, app);
}

void ContextMenu::paint(pui::Bounds<pui::Pixels> bounds, pui::Window& window, pui::App& app) {
    laid_out_.paint(window, app);
    window.on_mouse_event<pui::MouseDownEvent>(
        [state = state_, builder = builder_, bounds, hitbox = *hitbox_](const pui::MouseDownEvent& e, pui::DispatchPhase phase,
                                                                        pui::Window& w, pui::App&) {
            if (phase != pui::DispatchPhase::Bubble || e.button != pui::MouseButton::Right) return;
            if (!bounds.contains_inclusive(e.position) || !hitbox.is_hovered(w)) return;
            // The old menu goes before the deferred build runs, so a frame drawn in between cannot
            // show it at the new position.
            state->menu.reset();
            state->dismiss_subscription.reset();
            state->position = e.position;
            state->open = true;
            w.defer([state, builder](pui::Window& w, pui::App& app) { context_menu_build(w, app, state, builder); });
        });
}

}  // namespace quenril::menu
