/*
 * Draws the body of the delete confirmation and wraps it in a modal dialog. The caller first
 * creates the view with the entry's path, name and layout count, then opens the dialog around it.
 * The two buttons call back into that same view, which emits the path on "Delete" and an event
 * without a path on "Cancel". Nothing is removed here: the deletion is up to whoever listens to
 * the view's event.
 */
#include "src/components/ui/dashboard_manager/delete_dashboard_dialog.hpp"

#include "quenril/src/dialog.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/theme/theme.hpp"

#include <fmt/format.h>

namespace orvane::ui {

namespace pui = platform::ui;
using pui::px;

// The folder flag is tested first, so the count is ignored for anything that is not a folder. For
// a folder, 0 gives the "empty folder" wording, 1 gives "and its 1 layout?" and 2 gives "and its 2
// layouts?".
std::string delete_dialog_question(const std::string& name, std::uint64_t layout_count, bool is_folder) {
    if (!is_folder) return fmt::format("Delete the layout \"{}\"?", name);
    if (layout_count == 0) return fmt::format("Delete the empty folder \"{}\"?", name);
    return fmt::format("Delete the folder \"{}\" and its {} layout{}?", name, layout_count, layout_count == 1 ? "" : "s");
}

pui::AnyElement DeleteDashboardDialog::render(pui::Window&, pui::Context<DeleteDashboardDialog>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    auto small = [&](const char* text) { return pui::div().text_xs().text_color(c.muted_foreground).child(text); };
    return pui::into_any_element(
        pui::div()
            .id("delete-dashboard-dialog")
            .track_focus(focus_handle)
            .flex()
            .flex_col()
            .gap(px(16))
            .child(pui::div().text_sm().text_color(c.foreground).child(delete_dialog_question(name, layout_count, is_folder)))
            .child(small(is_folder ? "The folder and everything inside it will be removed from disk."
                                   : "The layout file will be removed from disk."))
            .child(small("This action cannot be undone.")));
}

pui::Entity<DeleteDashboardDialog> new_delete_dashboard_dialog(std::string path, std::string name, std::uint64_t layout_count,
                                                               bool is_folder, pui::App& app) {
    // The builder moves the strings out of this function's parameters, so it can fill only one
    // view.
    return app.new_entity<DeleteDashboardDialog>([&](pui::Context<DeleteDashboardDialog>&) {
        return DeleteDashboardDialog{
            .path = std::move(path), .name = std::move(name), .layout_count = layout_count, .is_folder = is_folder};
    });
}

void open_delete_dashboard_dialog(const pui::Entity<DeleteDashboardDialog>& view, pui::Window& window, pui::App& app) {
    const std::string title = fmt::format("Delete \"{}\"", view.read(app).name);
    quenril::Root::update_in_window(window, app, [&](quenril::Root& root, pui::Window& w, pui::Context<quenril::Root>& rcx) {
        // The builder captures the view and the title by value, so it depends on none of this
        // function's locals when the root runs it.
        root.open_dialog(
            [view, title](quenril::Dialog dialog, pui::Window&, pui::App&) {
                using quenril::ButtonVariant;
                return std::move(dialog)
                    .title(title)
                    .width(px(400))
                    .child(view)
                    .buttons({.ok_text = "Delete",
                              .cancel_text = "Cancel",
                              .ok_variant = ButtonVariant::of(ButtonVariant::Kind::Danger),
                              .cancel_variant = ButtonVariant::of(ButtonVariant::Kind::Secondary)})
                    .on_ok([view](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                        // The view emits the confirmed path before the handler returns true, which
                        // lets the dialog close.
                        view.update(app,
                                    [](DeleteDashboardDialog& d, pui::Context<DeleteDashboardDialog>& cx) { d.confirm(cx); });
                        return true;
                    })
                    .on_cancel([view](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                        // Cancelling also emits, with no path, so a listener hears of both
                        // outcomes and must check that a path is present before it deletes.
                        view.update(app, [](DeleteDashboardDialog& d, pui::Context<DeleteDashboardDialog>& cx) { d.cancel(cx); });
                        return true;
                    })
                    .confirm();
            },
            w, rcx);
    });
}

}  // namespace orvane::ui
