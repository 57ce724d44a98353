/*
 * Builds the window's layered element tree and keeps the state behind it: the saved focus, the
 * open sheet and the dialog stack. Opening or closing a layer changes that state, moves the focus
 * and asks for a redraw. `render` then hands copies of the sheet and the stack to SheetLayer and
 * DialogLayer, which run the builders when they are rendered themselves. Child order is stacking
 * order: view, sheet, dialogs, notifications.
 */
#include "quenril/src/root.hpp"

#include <utility>

#include "platform/ui/div.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/window_border.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;

namespace {

// The dialogs of a copy of the stack, built after the root view's render has returned (so that a
// builder may read the root view), bottom first. Only the top-most dialog that wants an overlay
// paints it.
struct DialogLayer {
    std::vector<ActiveDialog> dialogs;

    // Two passes, because the overlay's owner is known only once every builder has run. The last
    // index that wants one wins: if dialogs 0 and 1 want an overlay and 2 does not, dialog 1
    // paints it, above dialog 0.
    pui::AnyElement render(pui::Window& window, pui::App& app) && {
        std::vector<Dialog> built;
        built.reserve(dialogs.size());
        std::optional<std::size_t> overlay_index;
        for (std::size_t i = 0; i < dialogs.size(); ++i) {
            // The focus handle and layer index are set after the builder returns, so they apply to
            // whatever Dialog it hands back.
            built.push_back((*dialogs[i].builder)(Dialog(), window, app).focus_handle(dialogs[i].focus_handle).layer_index(i));
            if (built.back().wants_overlay()) overlay_index = i;
        }
        if (overlay_index) built[*overlay_index] = std::move(built[*overlay_index]).paints_overlay(true);
        // Each dialog under its own index, so that their ids and animations stay apart.
        auto layer = pui::div();
        for (std::size_t i = 0; i < built.size(); ++i)
            layer.child(pui::div().id(pui::ElementId::named_integer("layer", i)).child(std::move(built[i])));
        return pui::into_any_element(std::move(layer));
    }
};

// Holds its own copy of the sheet, so rendering it needs no access to the Root it came from.
struct SheetLayer {
    ActiveSheet sheet;

    pui::AnyElement render(pui::Window& window, pui::App& app) && {
        return pui::into_any_element(pui::div().relative().child(
            (*sheet.builder)(Sheet(), window, app).focus_handle(sheet.focus_handle).placement(sheet.placement)));
    }
};

}  // namespace

// Stops the program through `fatal` if the first layer is of another type, so callers get a root
// without checking.
pui::Entity<Root> Root::entity_in(const pui::Window& window) {
    auto root = window.root<Root>();
    if (!root) pui::fatal("BUG: window first layer should be a quenril::Root.");
    return *root;
}

pui::Entity<Root> Root::make(pui::AnyView view, pui::Window&, pui::App& app, pui::Pixels notifications_top) {
    auto notifications =
        app.new_entity<NotificationList>([&](pui::Context<NotificationList>&) { return NotificationList(notifications_top); });
    return app.new_entity<Root>([&](pui::Context<Root>&) { return Root(std::move(notifications), std::move(view)); });
}

// Nothing focused saves an empty value, and `restore_focus` then leaves the focus alone.
void Root::save_focus(pui::Window& window) { previous_focus_handle_ = window.focused(); }

void Root::restore_focus(pui::Window& window) {
    if (previous_focus_handle_) window.focus(*previous_focus_handle_);
}

void Root::open_dialog(DialogBuilder builder, pui::Window& window, pui::Context<Root>& cx) {
    // Saved only for the first dialog. With dialog B opened from A, a second save would record A's
    // focus and lose the place to return to once both are closed.
    if (active_dialogs_.empty()) save_focus(window);
    pui::FocusHandle handle;
    // Must come before the handle is moved into the stack on the next line.
    window.focus(handle);
    active_dialogs_.push_back({std::make_shared<const DialogBuilder>(std::move(builder)), std::move(handle)});
    cx.notify();
}

void Root::close_dialog(pui::Window& window, pui::Context<Root>& cx) {
    focused_input_.reset();
    if (!active_dialogs_.empty()) active_dialogs_.pop_back();
    // The stack is popped first, so `back()` is the dialog below. With none left, the focus saved
    // earlier is restored.
    if (!active_dialogs_.empty()) window.focus(active_dialogs_.back().focus_handle);
    else restore_focus(window);
    cx.notify();
}

void Root::open_sheet(SheetBuilder builder, SheetPlacement placement, pui::Window& window, pui::Context<Root>& cx) {
    // A sheet that replaces another skips the save, since the focus may by then lie inside the old
    // sheet.
    if (active_dialogs_.empty() && !active_sheet_) save_focus(window);
    pui::FocusHandle handle;
    window.focus(handle);
    active_sheet_ = ActiveSheet{std::make_shared<const SheetBuilder>(std::move(builder)), std::move(handle), placement};
    cx.notify();
}

void Root::close_sheet(pui::Window& window, pui::Context<Root>& cx) {
    focused_input_.reset();
    active_sheet_.reset();
    restore_focus(window);
    cx.notify();
}

void Root::set_focused_input(pui::Entity<InputState> input, pui::Context<Root>& cx) {
    focused_input_ = std::move(input);
    cx.notify();
}

void Root::clear_focused_input(pui::Context<Root>& cx) {
    focused_input_.reset();
    cx.notify();
}

pui::AnyElement Root::render(pui::Window& window, pui::Context<Root>& cx) {
    const Theme& theme = Theme::global(cx);
    // Sizes given in rems follow the theme's font size, so this is set on each render before the
    // tree is built.
    window.set_rem_size(px(theme.font_size));
    auto container =
        pui::div()
            .id("root")
            .key_context("Root")
            .on_action<root::Tab>(
                cx.listener([](Root&, const root::Tab&, pui::Window& window, pui::Context<Root>&) { window.focus_next(); }))
            .on_action<root::TabPrev>(
                cx.listener([](Root&, const root::TabPrev&, pui::Window& window, pui::Context<Root>&) { window.focus_prev(); }))
            .relative()
            .size_full()
            .font_family(theme.font_family)
            .bg(theme.colors.background)
            .text_color(theme.colors.foreground)
            .child(view_);
    if (active_sheet_) container.child(SheetLayer{*active_sheet_});
    if (!active_dialogs_.empty()) container.child(DialogLayer{active_dialogs_});
    // Above the dialogs: a price alert must show even while a dialog is open.
    container.child(pui::AnyView(notification_list_));
    return pui::into_any_element(WindowBorder().child(std::move(container)));
}

// The push runs as an update of the list nested in an update of the root.
void push_window_notification(Notification notification, pui::Window& window, pui::App& app) {
    Root::update_in_window(window, app, [&](Root& root, pui::Window& window, pui::Context<Root>& cx) {
        root.notification_list().update(cx, [&](NotificationList& list, pui::Context<NotificationList>& lcx) {
            list.push(std::move(notification), window, lcx);
        });
        cx.notify();
    });
}

}  // namespace quenril
