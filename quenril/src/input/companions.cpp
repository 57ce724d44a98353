// The input's side of its companions: the popup slot and the keys an open menu takes first, the
// pointer moving over the text (definition link, hover request, diagnostic popover).
#include "quenril/src/input/popovers/code_action_menu.hpp"
#include "quenril/src/input/popovers/completion_menu.hpp"
#include "quenril/src/input/popovers/context_menu.hpp"
#include "quenril/src/input/popovers/diagnostic_popover.hpp"
#include "quenril/src/input/popovers/hover_popover.hpp"
#include "quenril/src/input/state.hpp"

namespace quenril::input {

namespace pui = platform::ui;

// Asks only the menu that `active_menu` names, and that menu's own `open` decides: one that still
// holds the slot but has closed counts as no popup.
bool InputState::popup_open(const pui::App& app) const {
    switch (active_menu) {
        case ActiveMenu::None: return false;
        case ActiveMenu::Completion: return completion_menu && completion_menu->read(app).open;
        case ActiveMenu::CodeAction: return code_action_menu && code_action_menu->read(app).open;
        case ActiveMenu::Context: return mouse_context_menu && mouse_context_menu->read(app).open;
    }
    return false;
}

// Leaves `mouse_context_menu` in place; with `active_menu` at None, `popup_open` no longer looks
// at it.
void InputState::close_popup_menu() {
    active_menu = ActiveMenu::None;
    completion_menu.reset();
    code_action_menu.reset();
    menu_task = {};
}

pui::Entity<CompletionMenu> InputState::ensure_completion_menu(Window& window, Cx& cx) {
    if (active_menu == ActiveMenu::Completion && completion_menu) return *completion_menu;
    // Must come before the new menu is stored, since it resets `completion_menu` and sets
    // `active_menu` to None.
    close_popup_menu();
    completion_menu = CompletionMenu::create(cx.weak_entity(), window, cx);
    active_menu = ActiveMenu::Completion;
    return *completion_menu;
}

// The result is the menu's own answer, or false when neither a completion nor a code action menu
// holds the slot; a context menu is not offered the action here.
bool InputState::forward_action_to_menu(const MenuAction& action, Window& window, Cx& cx) {
    if (active_menu == ActiveMenu::Completion && completion_menu)
        return completion_menu->update(
            cx, [&](CompletionMenu& m, CompletionMenu::Cx& mcx) { return m.handle_action(action, window, mcx); });
    if (active_menu == ActiveMenu::CodeAction && code_action_menu)
        return code_action_menu->update(
            cx, [&](CodeActionMenu& m, CodeActionMenu::Cx& mcx) { return m.handle_action(action, window, mcx); });
    return false;
}

void InputState::on_mouse_move(const pui::MouseMoveEvent& event, Window& window, Cx& cx) {
    const std::size_t offset = offset_for_point(event.position);
    if (event.modifiers.control) {
        request_definitions(offset, window, cx);
    } else {
        hover_definition.clear();
        // No hover is requested during a selection drag or without a provider. While the offset
        // stays inside the shown popover's range, that popover is kept and nothing is asked again.
        if (!selecting && lsp.hover_provider) {
            const bool held = hover_popover.has_value();
            const bool inside = held && hover_popover->read(cx).contains(offset);
            if (!inside) request_hover(offset, held, window, cx);
        }
    }
    cx.notify();
    if (!mode.is_code_editor()) return;
    const auto entry = mode.code_editor()->diagnostics->diagnostic_at(offset);
    if (!entry) {
        // Off any diagnostic, the popover gets the pointer's position rather than the text offset
        // and decides itself whether to hide.
        if (diagnostic_popover)
            diagnostic_popover->update(
                cx, [&](DiagnosticPopover& p, DiagnosticPopover::Cx& pcx) { p.hide_if_outside(event.position, pcx); });
        return;
    }
    // The range alone identifies the diagnostic: moving within it shows the same popover again,
    // and another range replaces it with a new one, which holds its own copy of the entry.
    if (diagnostic_popover && diagnostic_popover->read(cx).diagnostic->range == entry->range) {
        diagnostic_popover->update(cx, [](DiagnosticPopover& p, DiagnosticPopover::Cx& pcx) { p.show(pcx); });
        return;
    }
    diagnostic_popover = DiagnosticPopover::create(cx.weak_entity(), std::make_shared<const Diagnostic>(*entry), cx);
    cx.notify();
}

}  // namespace quenril::input
