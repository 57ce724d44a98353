// The layout explorer's requests carried out on the workspace: opening layouts and files,
// creating, renaming, moving, duplicating and deleting entries (after the delete dialog
// confirms), revealing them, choosing another folder as the workspace, and moving a dashboard
// into a window of its own and back. After each the dashboard list, the tabs and the explorer
// follow the files; a failure leaves everything as it was and shows its text in the explorer.
#include "src/components/mainview/main_view.hpp"

#include "platform/log/log.hpp"
#include "platform/ui/window.hpp"
#include "src/components/mainview/detached_dashboard.hpp"
#include "src/components/ui/dashboard_manager/delete_dashboard_dialog.hpp"
#include "src/data/layout_workspace/layout_files.hpp"
#include "src/data/layout_workspace/workspace_files.hpp"
#include "src/data/layout_workspace/workspace_paths.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvane::ui {

namespace pui = platform::ui;
using data::DashboardModule;
using Cx = pui::Context<MainView>;
using Kind = DashboardManagerEvent::Kind;

namespace {

constexpr std::string_view kMainViewCommandsLog = "orvane::components::mainview";

// The explorer's title: the workspace folder's name, "Layouts" when it has none.
std::string workspace_display_name() {
    auto root = data::workspace_root();
    if (!root) return "Layouts";
    auto name = root->filename().string();
    if (name.empty()) name = root->parent_path().filename().string();
    return name.empty() ? "Layouts" : name;
}

// Opens a dashboard's window on the UI thread; once it is open the dashboard's tab closes. A
// window that cannot open leaves the tab as it was.
pui::Task<void> detach_dashboard_task(DetachRequest request, pui::WeakEntity<MainView> self, pui::AsyncApp async) {
    const std::string id = request.id;
    // Another folder chosen in between holds its own dashboards: one of the same id there is not
    // this one, and the window would save the old panes over it.
    if (data::workspace_root().value_or(std::filesystem::path{}) != request.folder) {
        platform::log::info(kMainViewCommandsLog, "detached dashboard {} not opened: its layouts folder was left", id);
        co_return;
    }
    // Asked for again before the first window opened (a double click, two menus in one turn): that
    // window comes forward. A second one would save its own copy of the panes over the first's.
    if (const auto shown = self.update(async, [&](MainView& view, Cx& cx) { return view.focus_detached_dashboard(id, cx); });
        shown && *shown)
        co_return;
    auto opened = async.update([&](pui::App& app) { return open_detached_dashboard_window(std::move(request), app); });
    if (!opened || !*opened) {
        platform::log::error(kMainViewCommandsLog, "Failed to open detached dashboard {}: {}", id,
                             opened ? opened->error() : std::string(pui::to_string(opened.error())));
        co_return;
    }
    (void)self.update(async, [&](MainView& view, Cx& cx) {
        view.workspace.detach(id);
        view.close_dashboard_tab(id, cx);
    });
}

// Waits for the folder prompt's answer and hands it to the main view.
pui::Task<void> layouts_folder_prompt_task(pui::Task<platform::os::PathPromptAnswer> answer, pui::WeakEntity<MainView> self,
                                           pui::AsyncApp async) {
    auto result = co_await answer;
    (void)self.update(async, [&](MainView& view, Cx& cx) { view.apply_workspace_folder(result, cx); });
}

}  // namespace

// ---- the explorer -------------------------------------------------------------------------------

void MainView::ensure_dashboard_manager(Cx& cx) {
    if (dashboard_manager) return;
    auto explorer = cx.new_entity<DashboardManager>([](DashboardManager::Cx& ecx) { return DashboardManager(ecx); });
    cx.subscribe<DashboardManagerEvent>(explorer, [](MainView& view, const pui::Entity<DashboardManager>&,
                                                     const DashboardManagerEvent& event, Cx& cx) {
          view.on_workspace_command(event, cx);
      }).detach();
    dashboard_manager = explorer;
    sync_explorer(cx);
}

void MainView::sync_explorer(Cx& cx) {
    if (!dashboard_manager) return;
    std::optional<std::string> active;
    if (current_module) active = current_module->id;
    std::string root_name = workspace_display_name();
    dashboard_manager->update(cx, [&](DashboardManager& explorer, DashboardManager::Cx& ecx) {
        if (explorer.entries != workspace.entries() || explorer.root_name != root_name)
            explorer.set_workspace_entries(workspace.entries(), std::move(root_name), ecx);
    });
    sync_manager_open_dashboards(cx);
    dashboard_manager->update(cx, [&](DashboardManager& explorer, DashboardManager::Cx& ecx) {
        if (active && explorer.active != active) explorer.set_active(*active, ecx);
    });
}

void MainView::sync_manager_open_dashboards(Cx& cx) {
    if (!dashboard_manager) return;
    auto ids = workspace.open_dashboard_ids();
    dashboard_manager->update(cx, [&](DashboardManager& explorer, DashboardManager::Cx& ecx) {
        if (explorer.open_layouts == ids) return;
        explorer.open_layouts = std::move(ids);
        ecx.notify();
    });
}

void MainView::explorer_clear_active(Cx& cx) {
    if (!dashboard_manager) return;
    dashboard_manager->update(cx, [](DashboardManager& explorer, DashboardManager::Cx& ecx) {
        explorer.active.reset();
        ecx.notify();
    });
}

void MainView::set_explorer_error(std::string message, Cx& cx) {
    if (!dashboard_manager) return;
    dashboard_manager->update(cx, [&](DashboardManager& explorer, DashboardManager::Cx& ecx) {
        explorer.error = std::move(message);
        ecx.notify();
    });
}

void MainView::explorer_reveal_new_entry(const std::string& path, Cx& cx) {
    if (!dashboard_manager) return;
    dashboard_manager->update(cx,
                              [&](DashboardManager& explorer, DashboardManager::Cx& ecx) { explorer.begin_rename(path, ecx); });
}

void MainView::open_pending_delete(pui::Window& window, Cx& cx) {
    if (!pending_delete) return;
    const DashboardManagerEvent request = std::move(*pending_delete);
    pending_delete.reset();
    auto dialog = new_delete_dashboard_dialog(request.path, request.name, request.layout_count, request.is_folder, cx);
    cx.subscribe<DeleteDashboardDialogEvent>(dialog, [](MainView& view, const pui::Entity<DeleteDashboardDialog>&,
                                                        const DeleteDashboardDialogEvent& event, Cx& cx) {
          view.on_delete_dialog_event(event.confirmed, cx);
      }).detach();
    // The dialog joins the root's stack after this frame.
    cx.app().defer([dialog, id = window.id()](pui::App& app) {
        (void)app.update_window(id,
                                [&](pui::Window& window, pui::App& app) { open_delete_dashboard_dialog(dialog, window, app); });
    });
}

void MainView::on_delete_dialog_event(const std::optional<std::string>& confirmed, Cx& cx) {
    if (confirmed) delete_dashboard(*confirmed, cx);
}

// ---- commands -----------------------------------------------------------------------------------

void MainView::on_workspace_command(const DashboardManagerEvent& event, Cx& cx) {
    switch (event.kind) {
        case Kind::OpenLayout:
            workspace.reopen(event.path);
            load_and_apply_module(event.path, cx);
            sync_explorer(cx);
            break;
        case Kind::OpenFile: open_file_tab(event.path, cx); break;
        case Kind::NewFile: create_workspace_file(event.path, "Untitled", cx); break;
        case Kind::OpenInNewWindow: detach_dashboard(event.path, cx); break;
        case Kind::CloseTab: close_dashboard_tab(event.path, cx); break;
        case Kind::NewLayout: create_layout(event.path, "Untitled Layout", cx); break;
        case Kind::NewFolder: create_workspace_folder(event.path, "New Folder", cx); break;
        case Kind::Rename: rename_workspace_entry(event.path, event.new_name, cx); break;
        case Kind::Duplicate: duplicate_workspace_entry(event.path, cx); break;
        case Kind::Move: move_workspace_entry(event.path, event.target, cx); break;
        case Kind::RequestDelete:
            pending_delete = event;
            cx.notify();
            break;
        case Kind::Reveal:
            if (auto revealed = data::workspace_reveal_in_explorer(event.path); !revealed)
                set_explorer_error(revealed.error().to_string(), cx);
            break;
        case Kind::OpenWorkspaceFolder: prompt_for_workspace_folder(cx); break;
        case Kind::Refresh:
            reload_layout_workspace(cx);
            cx.notify();
            break;
    }
}

void MainView::create_workspace_file(const std::string& folder, const std::string& name, Cx& cx) {
    auto created = data::workspace_create_file(folder, name);
    if (!created) {
        set_explorer_error(created.error().to_string(), cx);
        return;
    }
    reload_layout_workspace(cx);
    explorer_reveal_new_entry(*created, cx);
    open_file_tab(*created, cx);
    cx.notify();
}

void MainView::create_workspace_folder(const std::string& folder, const std::string& name, Cx& cx) {
    auto created = data::workspace_create_folder(folder, name);
    if (!created) {
        set_explorer_error(created.error().to_string(), cx);
        return;
    }
    reload_layout_workspace(cx);
    explorer_reveal_new_entry(*created, cx);
    cx.notify();
}

void MainView::create_layout(const std::string& folder, const std::string& name, Cx& cx) {
    auto created = data::workspace_create_layout(folder, name);
    if (!created) {
        platform::log::error(kMainViewCommandsLog, "Failed to create layout {}: {}", name, created.error().to_string());
        set_explorer_error(created.error().to_string(), cx);
        return;
    }
    reload_layout_workspace(cx);
    load_and_apply_module(created->path, cx);
    explorer_reveal_new_entry(created->path, cx);
    cx.notify();
}

void MainView::rename_workspace_entry(const std::string& path, const std::string& new_name, Cx& cx) {
    if (auto refused = detached_rename_refusal(cx, path)) {
        set_explorer_error(std::move(*refused), cx);
        return;
    }
    const bool affects = current_module && current_module->id && data::path_at_or_under(*current_module->id, path);
    const std::optional<std::string> previous = current_module ? current_module->id : std::nullopt;
    auto renamed = data::workspace_rename_entry(path, new_name);
    if (!renamed) {
        set_explorer_error(renamed.error().to_string(), cx);
        return;
    }
    apply_path_rename(affects, previous, path, *renamed, cx);
    sync_explorer(cx);
}

void MainView::move_workspace_entry(const std::string& path, const std::string& target, Cx& cx) {
    if (auto refused = detached_rename_refusal(cx, path)) {
        set_explorer_error(std::move(*refused), cx);
        return;
    }
    const bool affects = current_module && current_module->id && data::path_at_or_under(*current_module->id, path);
    const std::optional<std::string> previous = current_module ? current_module->id : std::nullopt;
    auto moved = data::workspace_move_entry(path, target);
    if (!moved) {
        set_explorer_error(moved.error().to_string(), cx);
        return;
    }
    apply_path_rename(affects, previous, path, *moved, cx);
    sync_explorer(cx);
}

void MainView::duplicate_workspace_entry(const std::string& path, Cx& cx) {
    auto copied = data::workspace_duplicate_entry(path);
    if (!copied) {
        set_explorer_error(copied.error().to_string(), cx);
        return;
    }
    reload_layout_workspace(cx);
    if (dashboard_manager) {
        dashboard_manager->update(cx,
                                  [&](DashboardManager& explorer, DashboardManager::Cx& ecx) { explorer.select(*copied, ecx); });
    }
    // The trader asked for the copy to work on: it opens in front, like a new layout or file.
    workspace.reopen(*copied);
    if (data::workspace_is_layout_file(*copied)) load_and_apply_module(*copied, cx);
    else open_file_tab(*copied, cx);
    persist_open_tabs();
    sync_explorer(cx);
    cx.notify();
}

void MainView::delete_dashboard(const std::string& path, Cx& cx) {
    if (auto refused = detached_delete_refusal(cx, path)) {
        set_explorer_error(std::move(*refused), cx);
        return;
    }
    const bool affects = current_module && current_module->id && data::path_at_or_under(*current_module->id, path);
    if (auto deleted = data::workspace_delete_entry(path); !deleted) {
        platform::log::error(kMainViewCommandsLog, "Failed to delete layout entry {}: {}", path, deleted.error().to_string());
        set_explorer_error(deleted.error().to_string(), cx);
        return;
    }
    std::erase_if(dashboard_views, [&](const auto& entry) { return data::path_at_or_under(entry.first, path); });
    workspace.forget_under(path);
    close_file_tabs(path, cx);
    // Dropped before the reload, which would otherwise show the tab beside it: a deletion from
    // here shows the first dashboard left.
    if (affects) drop_current_dashboard();
    reload_layout_workspace(cx);
    // From the settings or the profile the page stays, and the home page shows the tab that takes
    // its place when the trader comes back, as for a dashboard deleted outside.
    if (affects) {
        const bool shown_here = page == MainPage::Home || page == MainPage::File;
        if (shown_here && !workspace.dashboards().empty()) {
            if (auto id = workspace.dashboards().front().id) load_and_apply_module(*id, cx);
        } else {
            explorer_clear_active(cx);
        }
    }
    persist_open_tabs();
    sync_explorer(cx);
    sync_settings_dashboard_list(cx);
    cx.notify();
}

void MainView::prompt_for_workspace_folder(Cx& cx) {
    auto answer =
        cx.app().prompt_for_paths({.files = false, .directories = true, .multiple = false, .prompt = "Open Layouts Folder"});
    cx.spawn([answer = std::move(answer)](pui::WeakEntity<MainView> self, pui::AsyncApp async) mutable {
          return layouts_folder_prompt_task(std::move(answer), std::move(self), std::move(async));
      }).detach();
}

void MainView::apply_workspace_folder(const platform::os::PathPromptAnswer& answer, Cx& cx) {
    if (!answer) {
        set_explorer_error(answer.error(), cx);
        return;
    }
    if (!*answer || (*answer)->empty()) return;
    // The windows of their own show dashboards of the folder being left, and would save them into
    // the next one, over a dashboard of the same name there. Their last panes go into their own
    // folder, as do those of any view whose file broke behind it, then they close with the rest.
    if (auto saved = save_views_before_leaving_folder(cx); !saved) {
        set_explorer_error(saved.error(), cx);
        return;
    }
    if (auto set = data::workspace_set_root((*answer)->front()); !set) {
        set_explorer_error(set.error().to_string(), cx);
        return;
    }
    open_workspace_root(cx);
}

void MainView::open_workspace_root(Cx& cx) {
    close_detached_dashboard_windows(cx.app(), [](std::string_view) { return true; });
    drop_current_dashboard();
    explorer_clear_active(cx);
    active_file_editor.reset();
    open_file_title.reset();
    open_file_path.reset();
    dashboard_views.clear();
    workspace.clear();
    file_editors.clear();
    page = MainPage::Home;
    load_layout_workspace(cx);
    // A dashboard applied published the new folder to the agent; without one it still sees the old.
    if (!current_module) publish_workspace_snapshot(cx);
    cx.notify();
}

// ---- detached windows ---------------------------------------------------------------------------

void MainView::detach_dashboard(const std::string& id, Cx& cx) {
    // Already in a window of its own: that one window is where it is shown.
    if (focus_detached_dashboard(id, cx)) return;
    const DashboardModule* found = workspace.find_dashboard(id);
    if (!found) return;
    auto folder = data::workspace_root();
    if (!folder) {
        set_explorer_error(folder.error().to_string(), cx);
        return;
    }
    DetachRequest request{id, found->name, found->layout, cx.weak_entity(), std::move(*folder)};
    if (auto shown = dashboard_view_for(id, cx.app())) request.panes_from = shown->downgrade();
    // The window opens after the current update, as a task of the UI thread.
    cx.spawn([request = std::move(request)](pui::WeakEntity<MainView> self, pui::AsyncApp async) mutable {
          return detach_dashboard_task(std::move(request), std::move(self), std::move(async));
      }).detach();
}

void MainView::attach_dashboard(const std::string& id, std::optional<pui::Entity<HomePage>> window_view, Cx& cx) {
    workspace.attach(id);
    dashboard_views.erase(id);
    if (current_module && current_module->id == id) current_module.reset();
    load_and_apply_module(id, cx);
    // The view made anew from the layout takes the window's panels before its first frame; the
    // window closes at the end of this update, so its view is not drawn again.
    if (auto shown = dashboard_view_for(id, cx.app()); shown && window_view) hand_over_panels(*window_view, *shown, cx.app());
    sync_explorer(cx);
}

void MainView::forget_detached_dashboard(const std::string& id) {
    // Only a window this folder still counts as open changes what the next start opens: the
    // windows a folder switch closes belong to the folder left.
    if (!workspace.is_detached(id)) return;
    workspace.forget_detached(id);
    persist_open_tabs();
}

bool MainView::focus_detached_dashboard(const std::string& id, Cx& cx) {
    if (!workspace.is_detached(id)) return false;
    const auto window = detached_dashboard_window(cx.app(), id);
    if (!window) {
        // Its window is gone without telling: the dashboard opens here again rather than never.
        workspace.forget_detached(id);
        workspace.reopen(id);
        return false;
    }
    // A window system that cannot raise a window leaves it where it is; still no second view.
    (void)cx.app().update_window(*window, [](pui::Window& w, pui::App&) { w.activate_window(); });
    return true;
}

void MainView::save_detached_layout(const std::string& id, const data::PaneNode& tree, Cx& cx) {
    write_dashboard_layout(id, tree, /*detached=*/true, cx);
}

}  // namespace orvane::ui
