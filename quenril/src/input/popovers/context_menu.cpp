/*
 * Builds and shows the right-click menu of a text input. The popup and its wrapper are made once,
 * with a subscription to the popup's ClosedEvent; each rebuild turns a snapshot into rows, moves
 * them into that same popup and sets `open`, and render then places it at the recorded press
 * point. Closing runs through the event: dismiss asks the popup to dismiss itself, and the
 * subscription's handler clears `open` and refocuses the input.
 */
#include "quenril/src/input/popovers/context_menu.hpp"

#include <memory>
#include <utility>

#include "platform/ui/app.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/overlay.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/i18n.hpp"
#include "quenril/src/input/actions.hpp"
#include "quenril/src/input/state.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril::input {

namespace pui = platform::ui;
using pui::px;

pui::Entity<MouseContextMenu> MouseContextMenu::create(pui::WeakEntity<InputState> state, pui::Window& window, pui::App& app) {
    auto popup = app.new_entity<menu::PopupMenu>([](pui::Context<menu::PopupMenu>&) { return menu::PopupMenu{}; });
    return app.new_entity<MouseContextMenu>([&](pui::Context<MouseContextMenu>& cx) {
        MouseContextMenu m{.state = std::move(state), .menu = popup};
        // The handler captures the window's id and looks the window up when the event arrives,
        // since a captured reference could outlive the window. If the lookup gives null,
        // on_menu_dismissed is not run.
        m.subscriptions.push_back(cx.subscribe<ClosedEvent>(
            popup,
            [window_id = window.id()](MouseContextMenu& m, const auto&, const ClosedEvent&, pui::Context<MouseContextMenu>& cx) {
                if (pui::Window* w = cx.app().window(window_id)) m.on_menu_dismissed(*w, cx);
            }));
        return m;
    });
}

void MouseContextMenu::rebuild_menu(const ContextMenuSnapshot& s, pui::Context<MouseContextMenu>& cx) {
    mouse_position = s.position;
    // A scratch menu collects the rows; just its `menu_items` are moved over below. The popup
    // entity itself stays the same, so the subscription made in create keeps hearing it.
    menu::PopupMenu rows;
    const auto item = [&](std::string_view key, std::unique_ptr<pui::Action> action, bool disabled) {
        rows.push_item(translate(key), std::nullopt, std::move(action), disabled);
    };
    if (s.code_editor) {
        item("Input.Go to Definition", std::make_unique<GoToDefinition>(), !s.definitions_available);
        item("Input.Show Code Actions", std::make_unique<ToggleCodeActions>(), !s.code_actions_available);
        rows.push_separator();
    }
    // A read-only input with a selection offers Copy but not Cut; masking turns both off even with
    // a selection.
    item("Input.Cut", std::make_unique<Cut>(), !s.editable || !s.has_selection || s.masked);
    item("Input.Copy", std::make_unique<Copy>(), !s.has_selection || s.masked);
    item("Input.Paste", std::make_unique<Paste>(), !s.can_paste);
    rows.push_separator();
    item("Input.Select All", std::make_unique<SelectAll>(), false);
    menu.update(cx.app(), [&](menu::PopupMenu& m, pui::Context<menu::PopupMenu>& mcx) {
        m.menu_items = std::move(rows.menu_items);
        m.action_context = s.action_context;
        mcx.notify();
    });
    open = true;
    cx.notify();
}

void MouseContextMenu::on_menu_dismissed(pui::Window& window, pui::Context<MouseContextMenu>& cx) {
    open = false;
    cx.notify();
    (void)state.update(cx.app(), [&](InputState& s, InputState::Cx& scx) { s.focus(window, scx); });
}

void MouseContextMenu::dismiss(pui::Window& window, pui::App& app) const {
    if (!open) return;
    menu.update(app, [&](menu::PopupMenu& m, pui::Context<menu::PopupMenu>& mcx) { m.dismiss(window, mcx); });
}

pui::AnyElement MouseContextMenu::render(pui::Window&, pui::App& app) const {
    if (!open) return pui::into_any_element(pui::div());
    // Snapping keeps the menu 8 px inside the window, so a press near an edge does not leave rows
    // out of reach.
    return pui::into_any_element(
        pui::deferred(
            pui::anchored()
                .position(mouse_position)
                .anchor(pui::Corner::TopLeft)
                .snap_to_window_with_margin(px(8))
                .child(pui::div().font_family(Theme::global(app).font_family).cursor(pui::CursorStyle::Arrow).child(menu)))
            .priority(1));
}

}  // namespace quenril::input
