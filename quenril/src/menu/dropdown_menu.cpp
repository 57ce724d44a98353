/*
 * Turns a button into the trigger of a popover whose content is a popup menu, either plain or an
 * accordion with section searches. Both public popover classes only collect their settings;
 * render_menu_popover picks the state type and render_with does the work for both. The state
 * entity, kept by the window under the popover's id, holds the menu of the current opening: the
 * content callback builds and stores it on first use, and on_open_change drops it at closing.
 * Closing started by the menu travels from its ClosedEvent to the popover's dismiss and from there
 * to on_open_change.
 */
#include "quenril/src/menu/dropdown_menu.hpp"

#include <utility>

#include <fmt/format.h>

#include "platform/ui/app.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/menu/group_list_popup.hpp"
#include "quenril/src/popover.hpp"

namespace quenril::menu {

namespace pui = platform::ui;

void store_dropdown_menu_update(DropdownMenuState& state, pui::Entity<PopupMenu> menu) { state.menu = std::move(menu); }
void store_group_list_menu_update(GroupListPopupState& state, pui::Entity<PopupMenu> menu) { state.menu = std::move(menu); }

namespace {

// Chooses the store function by state type at compile time, so render_with is written once for
// both kinds of menu.
template <typename State>
void store(State& state, pui::Entity<PopupMenu> menu) {
    if constexpr (std::is_same_v<State, DropdownMenuState>) store_dropdown_menu_update(state, std::move(menu));
    else store_group_list_menu_update(state, std::move(menu));
}

// A plain menu keeps the flags its builder chose. For a group list the three flags are set after
// the builder has run, so they override it, and before build_section_searches, which does nothing
// unless accordion and searchable are both set.
pui::Entity<PopupMenu> build_menu(detail::MenuShape shape, const std::shared_ptr<MenuBuilder>& builder, pui::Window& window,
                                  pui::App& app) {
    if (shape == detail::MenuShape::Plain) return PopupMenu::build(window, app, builder);
    return app.new_entity<PopupMenu>([&](pui::Context<PopupMenu>& cx) {
        PopupMenu menu;
        if (builder) menu = (*builder)(std::move(menu), window, cx);
        menu.scrollable = true;
        menu.accordion = true;
        menu.searchable = true;
        return std::move(menu).build_section_searches(window, cx);
    });
}

template <typename State>
pui::AnyElement render_with(const pui::ElementId& id, Button trigger, const std::shared_ptr<MenuBuilder>& builder,
                            pui::Corner anchor, bool open_beside, detail::MenuShape shape, pui::Window& window, pui::App& app) {
    // The id keys the state across renders. A button id of "file" gives the key
    // "dropdown-menu:file" and the popover id "popover:dropdown-menu:file", so a dropdown and a
    // group list made from the same button id stay apart.
    auto state = window.use_keyed_entity<State>(id, app, [](pui::Context<State>&) { return State{}; });
    const auto weak_state = state.downgrade();
    const pui::WindowId window_id = window.id();
    return pui::into_any_element(
        popover::Popover(pui::ElementId(fmt::format("popover:{}", id)))
            .trigger(std::move(trigger))
            .anchor(anchor)
            .open_beside(open_beside)
            .appearance(false)
            .overlay_closable(false)
            // Whatever closed the popover, the next opening builds its rows afresh.
            .on_open_change([weak_state](bool open, pui::Window&, pui::App& app) {
                if (!open) (void)weak_state.update(app, [](State& s, pui::Context<State>&) { s.menu.reset(); });
            })
            .content([weak_state, builder, shape, window_id](popover::PopoverState&, pui::Window& w,
                                                             pui::Context<popover::PopoverState>& pcx) -> pui::AnyElement {
                // Two optionals are nested here. An empty outer one means the state entity is
                // gone, so nothing is drawn; an empty inner one means that no menu has been built
                // for this opening yet.
                auto kept = weak_state.read_with(pcx.app(), [](const State& s, const pui::App&) { return s.menu; });
                if (!kept) return pui::into_any_element(pui::Empty{});
                // Reusing the stored menu keeps its selection, open section and typed search text
                // from one render to the next.
                if (*kept) return pui::into_any_element(**kept);
                auto menu = build_menu(shape, builder, w, pcx.app());
                (void)weak_state.update(pcx.app(), [&](State& s, pui::Context<State>&) { store(s, menu); });
                // Reached once per opening, since later renders return above. Focus therefore
                // moves to the menu only when it opens, and a search box focused afterwards keeps
                // it.
                w.defer([weak_menu = menu.downgrade()](pui::Window& w, pui::App& app) {
                    (void)weak_menu.update(app, [&](PopupMenu& m, pui::Context<PopupMenu>&) { m.focus_handle.focus(w); });
                });
                // The popover is dismissed in a deferred step, after the event has been delivered,
                // and is held weakly because it may be gone by then. The subscription is detached,
                // so no member has to hold it.
                pcx.app()
                    .add_subscriber(menu.entity_id().value, typeid(ClosedEvent),
                                    [weak_popover = pcx.weak_entity(), window_id](const void*, pui::App& app) {
                                        if (pui::Window* w = app.window(window_id))
                                            w->defer([weak_popover](pui::Window& w, pui::App& app) {
                                                (void)weak_popover.update(
                                                    app, [&](popover::PopoverState& p, pui::Context<popover::PopoverState>& cx) {
                                                        p.dismiss(w, cx);
                                                    });
                                            });
                                        return true;
                                    })
                    .detach();
                return pui::into_any_element(menu);
            }));
}

}  // namespace

pui::AnyElement detail::render_menu_popover(const pui::ElementId& id, Button trigger, const std::shared_ptr<MenuBuilder>& builder,
                                            pui::Corner anchor, bool open_beside, MenuShape shape, pui::Window& window,
                                            pui::App& app) {
    if (shape == MenuShape::Plain)
        return render_with<DropdownMenuState>(id, std::move(trigger), builder, anchor, open_beside, shape, window, app);
    return render_with<GroupListPopupState>(id, std::move(trigger), builder, anchor, open_beside, shape, window, app);
}

DropdownMenuPopover::DropdownMenuPopover(const pui::ElementId& id, pui::Corner anchor, Button trigger, MenuBuilder builder)
    : id_(fmt::format("dropdown-menu:{}", id)),
      trigger_(std::move(trigger)),
      builder_(std::make_shared<MenuBuilder>(std::move(builder))),
      anchor_(anchor) {}

DropdownMenuPopover DropdownMenuPopover::open_beside() && {
    open_beside_ = true;
    return std::move(*this);
}

pui::AnyElement DropdownMenuPopover::render(pui::Window& window, pui::App& app) && {
    return detail::render_menu_popover(id_, std::move(trigger_), builder_, anchor_, open_beside_, detail::MenuShape::Plain,
                                       window, app);
}


GroupListPopupPopover::GroupListPopupPopover(const pui::ElementId& id, pui::Corner anchor, Button trigger, MenuBuilder builder)
    : id_(fmt::format("group-list-popup:{}", id)),
      trigger_(std::move(trigger)),
      builder_(std::make_shared<MenuBuilder>(std::move(builder))),
      anchor_(anchor) {}

GroupListPopupPopover GroupListPopupPopover::open_beside() && {
    open_beside_ = true;
    return std::move(*this);
}

pui::AnyElement GroupListPopupPopover::render(pui::Window& window, pui::App& app) && {
    return detail::render_menu_popover(id_, std::move(trigger_), builder_, anchor_, open_beside_, detail::MenuShape::GroupList,
                                       window, app);
}

}  // namespace quenril::menu

namespace quenril {

namespace pui = platform::ui;

menu::DropdownMenuPopover Button::dropdown_menu(pui::Corner anchor, menu::MenuBuilder builder) && {
    // Copied before the button is moved from: function arguments may be evaluated in any order, so
    // passing id_ directly could read a button already emptied by the move.
    auto id = id_;
    return menu::DropdownMenuPopover(id, anchor, std::move(*this), std::move(builder));
}

menu::GroupListPopupPopover Button::group_list_popup(pui::Corner anchor, menu::MenuBuilder builder) && {
    // Copied first for the same reason as in dropdown_menu.
    auto id = id_;
    return menu::GroupListPopupPopover(id, anchor, std::move(*this), std::move(builder));
}

}  // namespace quenril
