// The body of the confirmation the main view shows before a workspace entry is deleted: what will
// be removed, in one of three wordings (a layout or file, an empty folder, a folder with the
// number of layouts it holds). `open_delete_dashboard_dialog` opens it as a modal dialog on the
// window's root layer with "Delete" and "Cancel"; either closes it. The view emits
// `DeleteDashboardDialogEvent`; only its confirmation leads to a deletion. UI thread only.
#pragma once

#include "platform/ui/ui.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::ui {

// The confirmed entry's path, or none when the trader cancelled.
struct DeleteDashboardDialogEvent {
    std::optional<std::string> confirmed;
};

struct DeleteDashboardDialog : platform::ui::EventEmitter<DeleteDashboardDialogEvent> {
    std::string path;
    std::string name;
    platform::ui::FocusHandle focus_handle;
    std::uint64_t layout_count = 0;
    bool is_folder = false;

    void confirm(platform::ui::Context<DeleteDashboardDialog>& cx) { cx.emit(DeleteDashboardDialogEvent{path}); }
    void cancel(platform::ui::Context<DeleteDashboardDialog>& cx) { cx.emit(DeleteDashboardDialogEvent{}); }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<DeleteDashboardDialog>& cx);
};

// The question the dialog asks ("Delete the layout \"Daily\"?", ...).
std::string delete_dialog_question(const std::string& name, std::uint64_t layout_count, bool is_folder);

platform::ui::Entity<DeleteDashboardDialog> new_delete_dashboard_dialog(std::string path, std::string name,
                                                                        std::uint64_t layout_count, bool is_folder,
                                                                        platform::ui::App& app);
// Opens the dialog around `view` in the window's root view (the window's first view must be a
// library `Root`).
void open_delete_dashboard_dialog(const platform::ui::Entity<DeleteDashboardDialog>& view, platform::ui::Window& window,
                                  platform::ui::App& app);

}  // namespace orvane::ui
