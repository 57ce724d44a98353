// The main view's copy of the layout workspace: loading and seeding it, the start-up tabs, the
// dashboards' live views, saving their layouts, and following renames.
#include "src/components/mainview/main_view.hpp"

#include "platform/log/log.hpp"
#include "platform/os/files.hpp"
#include "platform/time/time.hpp"
#include "src/components/mainview/detached_dashboard.hpp"
#include "src/data/bridge/gateway_registry.hpp"
#include "src/data/layout_workspace/layout_files.hpp"
#include "src/data/layout_workspace/tab_settings.hpp"
#include "src/data/layout_workspace/workspace_paths.hpp"
#include "src/data/pane_layout/dashboard_registry.hpp"
#include "src/data/pane_layout/presets.hpp"
#include "src/data/settings/service_address.hpp"
#include "src/data/unreadable_files.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvane::ui {

namespace pui = platform::ui;
namespace fs = std::filesystem;
using data::DashboardModule;
using data::TabSettings;

namespace {

constexpr std::string_view kMainViewWorkspaceLog = "orvane::components::mainview";

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code ignored;
    return fs::weakly_canonical(a, ignored) == fs::weakly_canonical(b, ignored);
}

// The legacy guest layout as a bare pane tree, if it holds one; one that does not read is set
// aside rather than lost without a word under the seeded layout.
std::optional<data::PaneNode> legacy_guest_tree(const fs::path& config) {
    const fs::path path = config / "guest_layout.json";
    auto text = platform::os::read_file(path);
    if (!text) return std::nullopt;
    auto tree = data::PaneNode::from_text(*text);
    if (!tree) {
        (void)data::set_aside_unreadable(path, tree.error().to_string(), kMainViewWorkspaceLog);
        return std::nullopt;
    }
    return std::move(*tree);
}

std::optional<data::PaneNode> tree_of(const pui::Entity<HomePage>& view, const pui::App& app) {
    const auto& layout = view.read(app).grid.read(app).grid.read(app).model.layout();
    if (!layout) return std::nullopt;
    return layout->clone();
}

// True when nothing is at the layout file's place any more (a path that does not resolve is not
// missing: its save fails for that reason).
bool layout_file_missing(std::string_view id) {
    auto path = data::workspace_resolve_path(id);
    if (!path) return false;
    std::error_code ignored;
    return !fs::exists(fs::symlink_status(*path, ignored));
}

}  // namespace

// ---- loading ------------------------------------------------------------------------------------

bool MainView::seed_layout_workspace() {
    auto root = data::workspace_root();
    auto config = data::workspace_config_dir();
    if (!root || !config || !same_folder(*root, *config / "dashboards")) return false;
    auto tree = legacy_guest_tree(*config);
    if (!tree) tree = data::seed_layout_tree();
    const platform::json::Value value = tree->to_value();
    auto created = data::workspace_create_layout("", "Local Workspace");
    if (!created) {
        platform::log::error(kMainViewWorkspaceLog, "Failed to create local workspace layout: {}", created.error().to_string());
        return false;
    }
    if (auto saved = data::workspace_save_layout(created->path, value); !saved)
        platform::log::error(kMainViewWorkspaceLog, "Failed to seed local workspace: {}", saved.error().to_string());
    return true;
}

void MainView::load_layout_workspace(pui::Context<MainView>& cx) {
    // Every path that applies a settings record ends here.
    rest_base_url_ = data::resolve_rest_base_url();
    // The workspace is scanned again only when seeding or a dashboard's view added a layout to it
    // (or the scan failed, which costs nothing): a second scan would read every layout file again.
    const auto held = held_layout(cx.app());
    auto scan = data::scan_workspace(held);
    if (scan && write_back_kept_aside_dashboards(scan->kept_aside, cx)) scan = data::scan_workspace(held);
    if (!scan || (scan->modules.empty() && seed_layout_workspace())) scan = data::scan_workspace(held);
    if (!scan) {
        platform::log::error(kMainViewWorkspaceLog, "Failed to load local layout workspace: {}", scan.error().to_string());
        notify_error(scan.error().to_string(), cx);
        // The explorer shows what the model holds (nothing, after a switch to a folder that cannot
        // be made): entries of the folder left would act on paths of this one.
        sync_explorer(cx);
        set_explorer_error(scan.error().to_string(), cx);
        return;
    }
    drop_current_dashboard();
    workspace.replace_scan(std::move(scan->entries), std::move(scan->modules));
    leave_unlisted_dashboards(cx);
    workspace.reset_groups();
    migrate_legacy_tab_paths();
    sync_settings_dashboard_list(cx);

    // The explorer shows this folder however the load ends: left showing another one, its
    // commands would act on entries of that name here.
    const auto& dashboards = workspace.dashboards();
    if (dashboards.empty()) {
        dashboard_views.clear();
        (void)restore_startup_tabs();
        sync_explorer(cx);
        return;
    }
    const auto startup_ids = restore_startup_tabs();
    if (TabSettings::load(signed_in).startup_mode == data::StartupMode::empty) {
        dashboard_views.clear();
        sync_explorer(cx);
        return;
    }

    const auto is_startup = [&](const DashboardModule* module) {
        return module && module->id && std::find(startup_ids.begin(), startup_ids.end(), *module->id) != startup_ids.end();
    };
    const DashboardModule* chosen = nullptr;
    if (auto active = data::workspace_active_layout()) {
        chosen = workspace.find_dashboard(*active);
        if (!chosen) {
            if (auto found = data::find_layout_by_name(workspace.entries(), *active)) chosen = workspace.find_dashboard(*found);
        }
        // The one last shown opens again only among the start-up dashboards: shown, it would get
        // a tab the trader's choice of dashboards to open leaves out (one whose tab was closed or
        // whose window of its own was closed, one not selected).
        if (!is_startup(chosen)) chosen = nullptr;
    }
    if (!chosen) {
        for (const auto& module : dashboards) {
            if (is_startup(&module)) {
                chosen = &module;
                break;
            }
        }
    }
    if (!chosen) chosen = &dashboards.front();
    if (const auto id = chosen->id) load_and_apply_module(*id, cx);
    sync_explorer(cx);
}

std::vector<std::string> MainView::restore_startup_tabs() {
    std::vector<std::string> ids;
    for (const auto& module : workspace.dashboards())
        if (module.id) ids.push_back(*module.id);
    // A dashboard in a window of its own (the workspace loaded again at a sign-in or sign-out) is
    // shown there and stays closed here: a tab would make a second view of it, saving over the
    // window's panes.
    std::vector<std::string> tabbable = ids;
    std::erase_if(tabbable, [&](const std::string& id) { return workspace.is_detached(id); });
    const TabSettings stored = TabSettings::load(signed_in);
    auto startup = data::startup_dashboard_ids(stored.startup_mode, stored.open_tab_ids, stored.selected_tab_ids, tabbable);
    auto is_startup = [&](const std::string& id) { return std::find(startup.begin(), startup.end(), id) != startup.end(); };

    std::vector<OpenTab> tabs;
    auto present = [&](const OpenTab& tab) { return std::find(tabs.begin(), tabs.end(), tab) != tabs.end(); };
    if (stored.startup_mode == data::StartupMode::restore) {
        for (const auto& tab : stored.open_tabs) {
            if (present(tab)) continue;
            if (tab.is_file()) {
                auto resolved = data::workspace_resolve_path(tab.text());
                std::error_code ignored;
                if (resolved && fs::is_regular_file(*resolved, ignored)) tabs.push_back(tab);
            } else if (is_startup(tab.text())) {
                tabs.push_back(tab);
            }
        }
    }
    for (const auto& id : startup)
        if (!present(OpenTab::dashboard(id))) tabs.push_back(OpenTab::dashboard(id));
    for (const auto& path : workspace.open_file_paths())
        if (!present(OpenTab::file(path))) tabs.push_back(OpenTab::file(path));

    std::set<std::string> closed;
    for (const auto& id : ids)
        if (!is_startup(id)) closed.insert(id);
    workspace.restore_tabs(std::move(tabs), std::move(closed));
    persist_open_tabs();
    return startup;
}

void MainView::migrate_legacy_tab_paths() {
    TabSettings stored = TabSettings::load(signed_in);
    bool changed = false;
    auto migrate = [&](std::string& id) {
        if (workspace.find_dashboard(id)) return;
        if (auto found = data::find_layout_by_name(workspace.entries(), id)) {
            id = *found;
            changed = true;
        }
    };
    for (auto& id : stored.open_tab_ids) migrate(id);
    for (auto& tab : stored.open_tabs)
        if (auto* dashboard = std::get_if<OpenTab::Dashboard>(&tab.tab)) migrate(dashboard->id);
    if (!changed) return;
    if (auto saved = TabSettings::save(signed_in, stored); !saved)
        platform::log::warn(kMainViewWorkspaceLog, "Failed to migrate legacy tab paths: {}", saved.error());
}

void MainView::reload_layout_workspace(pui::Context<MainView>& cx) {
    const auto held = held_layout(cx.app());
    auto scan = data::scan_workspace(held);
    if (scan && write_back_kept_aside_dashboards(scan->kept_aside, cx)) scan = data::scan_workspace(held);
    if (!scan) {
        platform::log::error(kMainViewWorkspaceLog, "Failed to reload layout workspace: {}", scan.error().to_string());
        notify_error(scan.error().to_string(), cx);
        return;
    }
    workspace.replace_scan(std::move(scan->entries), std::move(scan->modules));
    migrate_legacy_tab_paths();
    sync_settings_dashboard_list(cx);
    workspace.sync_dashboard_tabs();
    leave_unlisted_dashboards(cx);
    sync_explorer(cx);
}

void MainView::leave_unlisted_dashboards(pui::Context<MainView>& cx) {
    const auto unlisted = [&](std::string_view id) { return !workspace.find_dashboard(id); };
    const bool views_left = std::erase_if(dashboard_views, [&](const auto& entry) { return unlisted(entry.first); }) > 0;
    workspace.forget_unlisted();
    close_detached_dashboard_windows(cx.app(), unlisted);
    if (!current_module || !current_module->id || !unlisted(*current_module->id)) {
        // The agent's picture of the open dashboards loses the ones that left.
        if (views_left) publish_workspace_snapshot(cx);
        return;
    }
    drop_current_dashboard();
    explorer_clear_active(cx);
    // On the home page the tab now active in its group is shown, or the empty page; elsewhere
    // (a file, the settings) the page stays and the home page shows that tab when it comes back.
    if (page == MainPage::Home) {
        activate_tab(workspace.tabs().active_tabs[workspace.tabs().focused_group], cx);
        return;
    }
    publish_workspace_snapshot(cx);
    cx.notify();
}

void MainView::show_dashboard_still_there(pui::Context<MainView>& cx) {
    if (current_module && current_module->id && layout_file_missing(*current_module->id)) {
        platform::log::info(kMainViewWorkspaceLog, "layout {} is no longer on disk; its dashboard leaves", *current_module->id);
        reload_layout_workspace(cx);
        return;
    }
    const auto& tabs = workspace.tabs();
    if (const auto& active = tabs.active_tabs[tabs.focused_group]; !current_module && active && active->is_dashboard())
        activate_tab(active, cx);
}

void MainView::sync_settings_dashboard_list(pui::Context<MainView>& cx) {
    if (!settings_page) return;
    auto pairs = dashboard_id_name_pairs(workspace.dashboards());
    settings_page->update(cx, [&](SettingsPage& page, pui::Context<SettingsPage>& pcx) {
        if (page.dashboards == pairs) return;
        page.dashboards = std::move(pairs);
        pcx.notify();
    });
}

// ---- dashboards ---------------------------------------------------------------------------------

pui::Entity<HomePage> MainView::new_dashboard_view(pui::Context<MainView>& cx) {
    auto handles = new_pane_grid_renderer(cx);
    handles.renderer.update(cx, [&](PaneGridRenderer& grid, pui::Context<PaneGridRenderer>&) {
        grid.catalogue = catalogue;
        grid.catalogue_token = api_client.access_token();
    });
    return handles.home;
}

std::optional<pui::Entity<HomePage>> MainView::ensure_dashboard_view(const std::string& id, pui::Context<MainView>& cx) {
    if (auto it = dashboard_views.find(id); it != dashboard_views.end()) return it->second;
    const DashboardModule* module = workspace.find_dashboard(id);
    if (!module) return std::nullopt;
    auto view = new_dashboard_view(cx);
    // The id is looked up when the change arrives: a rename or move gives the view a new key.
    cx.subscribe<HomeLayoutChanged>(view, [](MainView& self, const pui::Entity<HomePage>& changed, const HomeLayoutChanged&,
                                             pui::Context<MainView>& cx) {
          if (auto key = self.dashboard_id_of(changed)) self.save_dashboard_layout(*key, cx);
      }).detach();
    const platform::json::Value layout = module->layout;
    view.read(cx).grid.update(cx, [&](PaneGridRenderer& grid, pui::Context<PaneGridRenderer>&) {
        data::update_pane_grid(grid.grid, cx,
                               [&](data::PaneGridModel& model) { data::apply_module_json_to_grid(model, layout, id); });
    });
    if (settings_cache) {
        applied_home_settings.reset();
        apply_settings_to_home_view(view, *settings_cache, cx);
    }
    dashboard_views.insert_or_assign(id, view);
    return view;
}

void MainView::ensure_active_dashboard_view(pui::Context<MainView>& cx) {
    if (active_dashboard_view) return;
    auto view = new_dashboard_view(cx);
    home_layout_subscription_ = cx.subscribe<HomeLayoutChanged>(
        view, [](MainView& self, const pui::Entity<HomePage>&, const HomeLayoutChanged&, pui::Context<MainView>& cx) {
            platform::log::debug(kMainViewWorkspaceLog, "HomePage layout modified, triggering immediate save");
            self.save_home_layout(cx);
        });
    if (current_module && current_module->id) {
        const platform::json::Value layout = current_module->layout;
        const std::string id = *current_module->id;
        view.read(cx).grid.update(cx, [&](PaneGridRenderer& grid, pui::Context<PaneGridRenderer>&) {
            data::update_pane_grid(grid.grid, cx,
                                   [&](data::PaneGridModel& model) { data::apply_module_json_to_grid(model, layout, id); });
        });
        dashboard_views.insert_or_assign(id, view);
    }
    active_dashboard_view = view;
}

void MainView::load_and_apply_module(const std::string& id, pui::Context<MainView>& cx) {
    platform::log::debug(kMainViewWorkspaceLog, "load_and_apply_module called with id: {}", id);
    if (current_module && current_module->id == id && page == MainPage::Home) return;
    // Every way of opening a dashboard ends here, so none makes a second view of one in its own window.
    if (focus_detached_dashboard(id, cx)) return;
    const DashboardModule* found = workspace.find_dashboard(id);
    if (!found) {
        platform::log::warn(kMainViewWorkspaceLog, "Could not find module ID {} in dashboard_modules", id);
        return;
    }
    DashboardModule module = *found;

    const OpenTab tab = OpenTab::dashboard(id);
    workspace.show_tab(workspace.place_tab(tab), tab);

    auto view = ensure_dashboard_view(id, cx);
    if (!view) {
        platform::log::warn(kMainViewWorkspaceLog, "Could not find module ID {} in dashboard_modules", id);
        return;
    }
    register_home_view(cx, *view);
    active_dashboard_view = *view;
    home_layout_subscription_.reset();
    workspace.reopen(id);
    persist_open_tabs();
    sync_manager_open_dashboards(cx);
    current_module = std::move(module);
    page = MainPage::Home;
    active_file_editor.reset();
    open_file_title.reset();
    open_file_path.reset();
    if (dashboard_manager) {
        dashboard_manager->update(cx, [&](DashboardManager& explorer, DashboardManager::Cx& ecx) {
            if (explorer.active != id) explorer.set_active(id, ecx);
        });
    }

    if (data::workspace_active_layout() != id) {
        if (auto saved = data::workspace_set_active_layout(id); !saved)
            platform::log::warn(kMainViewWorkspaceLog, "Failed to remember active layout: {}", saved.error().to_string());
    }
    publish_workspace_snapshot(cx);
    cx.notify();
}

std::optional<pui::Entity<HomePage>> MainView::dashboard_view_for(const std::string& id, pui::App&) const {
    if (auto it = dashboard_views.find(id); it != dashboard_views.end()) return it->second;
    if (current_module && current_module->id == id && active_dashboard_view) return active_dashboard_view;
    return std::nullopt;
}

std::optional<std::string> MainView::dashboard_id_of(const pui::Entity<HomePage>& view) const {
    for (const auto& [id, held] : dashboard_views)
        if (held == view) return id;
    return std::nullopt;
}

void MainView::save_dashboard_layout(const std::string& id, pui::Context<MainView>& cx) {
    auto it = dashboard_views.find(id);
    if (it == dashboard_views.end()) return;
    if (auto tree = tree_of(it->second, cx)) write_dashboard_layout(id, *tree, /*detached=*/false, cx);
}

void MainView::save_home_layout(pui::Context<MainView>& cx) {
    if (!active_dashboard_view || !current_module || !current_module->id) return;
    const std::string id = *current_module->id;
    if (auto tree = tree_of(*active_dashboard_view, cx)) write_dashboard_layout(id, *tree, /*detached=*/false, cx);
}

void MainView::write_dashboard_layout(const std::string& id, const data::PaneNode& tree, bool detached,
                                      pui::Context<MainView>& cx) {
    const platform::json::Value value = tree.to_value();
    auto written = data::workspace_save_layout(id, value);
    // The file deleted or moved away behind the terminal since the last scan: a save only updates
    // a file that is there, and each change would fail again. The dashboard leaves as a reload
    // would have it leave.
    if (!written && layout_file_missing(id)) {
        platform::log::info(kMainViewWorkspaceLog, "layout {} is no longer on disk; its dashboard leaves", id);
        reload_layout_workspace(cx);
        return;
    }
    (void)record_dashboard_write(id, value, detached, written, cx);
}

// A file broken behind its view would be kept aside by the folder's next scan, which would find
// no view left to write the panes from: the dashboard would be gone when the trader comes back.
tl::expected<void, std::string> MainView::save_views_before_leaving_folder(pui::Context<MainView>& cx) {
    auto root = data::workspace_root();
    if (!root) return {};
    const auto& detached = workspace.detached_dashboards();
    for (const auto& [id, view] : open_dashboard_views(cx)) {
        auto tree = tree_of(view, cx);
        if (!tree) continue;
        const platform::json::Value value = tree->to_value();
        const bool own_window = dashboard_is_detached(cx.app(), id);
        const auto held = detached.find(id);
        const bool unwritten = own_window && (held == detached.end() || held->second.layout != value);
        // Each file read once: the save of a view whose file may have broken reads it itself.
        data::WorkspaceResult<bool> written = true;
        if (unwritten) written = data::workspace_save_layout(id, value).map([] { return true; });
        else written = data::workspace_save_over_unreadable_layout(id, value);
        if (written) {
            if (*written) workspace.record_layout(id, value, own_window);
            continue;
        }
        // The trader is told (in the main window: the others close now) that this one's changes
        // are not written; the folder is left all the same.
        if (written.error().unkept) {
            (void)record_dashboard_write(id, value, /*detached=*/false, tl::unexpected(written.error()), cx);
            continue;
        }
        if (layout_file_missing(id)) continue;
        platform::log::error(kMainViewWorkspaceLog, "Failed to save layout {}: {}", id, written.error().to_string());
        return tl::unexpected(fmt::format("Could not save {}: {}", id, written.error().to_string()));
    }
    return {};
}

bool MainView::record_dashboard_write(const std::string& id, const platform::json::Value& value, bool detached,
                                      const data::WorkspaceResult<void>& written, pui::Context<MainView>& cx) {
    if (!written && written.error().unkept) {
        // Every change fails so until the file reads again or can be moved: told at the first.
        platform::log::warn(kMainViewWorkspaceLog, "Layout {} not saved: {}", id, written.error().to_string());
        if (data::tell_unkept_once(*written.error().unkept))
            notify_error(fmt::format("Could not save {}: {}. The file does not read and is left as it is: changes to this "
                                     "dashboard are not written.",
                                     id, written.error().to_string()),
                         cx, detached ? detached_dashboard_window(cx.app(), id) : std::nullopt);
        return false;
    }
    if (!written) {
        if (detached)
            platform::log::error(kMainViewWorkspaceLog, "Failed to save detached layout {}: {}", id, written.error().to_string());
        else
            platform::log::error(kMainViewWorkspaceLog, "Failed to save layout {}: {}", id, written.error().to_string());
        notify_error(fmt::format("Could not save {}: {}", id, written.error().to_string()), cx,
                     detached ? detached_dashboard_window(cx.app(), id) : std::nullopt);
        return false;
    }
    // The copies a dashboard is opened from again (a window of its own, a view made anew after
    // its tab was closed, the main window after attaching) follow the file: left as loaded, they
    // would bring back the panes as they were at the last reload, and the next save would write
    // those over the trader's.
    workspace.record_layout(id, value, detached);
    if (current_module && current_module->id == id) current_module->layout = value;
    // The file open as text, unchanged there, shows what was written: left showing the text it
    // loaded, its next save would put the panes of before back over this one. An editor with
    // unsaved edits keeps them; saving them is the trader's choice.
    if (const auto editor = file_editors.find(id); editor != file_editors.end() && !editor->second.read(cx).dirty)
        editor->second.update(cx, [](FileEditor& e, FileEditor::Cx& ecx) { e.reload(ecx); });
    return true;
}

// Left to the scan alone, such a dashboard would leave: its tab would close, the panes on screen
// could no longer be saved, and the next start would not show them. Its view holds what the trader
// sees, so that is written in the file's place; the unreadable text stays in the kept copy.
bool MainView::write_back_kept_aside_dashboards(const std::vector<std::string>& kept_aside, pui::Context<MainView>& cx) {
    if (kept_aside.empty()) return false;
    auto root = data::workspace_root();
    if (!root) return false;
    const auto views = live_dashboard_views(cx.app());
    bool written = false;
    for (const auto& id : kept_aside) {
        const DashboardModule* listed = workspace.find_dashboard(id);
        if (!listed) continue;
        std::vector<platform::json::Value> shown;
        for (const auto& [view_id, view] : views)
            if (view_id == id)
                if (auto tree = tree_of(view, cx)) shown.push_back(tree->to_value());
        if (shown.empty()) continue;
        // One view holds what the trader sees. Should two be live (its window of its own and a view
        // the main window still holds), they differ by the changes of one since the other was
        // made: the panes saved last, from either, are the ones the trader arranged last.
        const platform::json::Value value = shown.size() == 1 ? std::move(shown.front()) : listed->layout;
        written |= record_dashboard_write(id, value, workspace.is_detached(id),
                                          data::workspace_write_layout_file(*root, id, value, platform::time::now_ms()), cx);
    }
    return written;
}

data::HeldLayout MainView::held_layout(const pui::App& app) const {
    return [this, &app](std::string_view id) -> std::optional<DashboardModule> {
        const DashboardModule* listed = workspace.find_dashboard(id);
        if (!listed) return std::nullopt;
        for (const auto& [view_id, view] : live_dashboard_views(app)) {
            if (view_id != id) continue;
            DashboardModule module = *listed;
            if (auto tree = tree_of(view, app)) module.layout = tree->to_value();
            return module;
        }
        return std::nullopt;
    };
}

std::vector<std::pair<std::string, pui::Entity<HomePage>>> MainView::live_dashboard_views(const pui::App& app) const {
    // The open ones list a dashboard once, its window of its own only when the main window has none;
    // the windows they leave out are added after the kept views of closed tabs.
    auto views = open_dashboard_views(app);
    for (const auto& [id, view] : dashboard_views)
        if (workspace.is_closed(id)) views.emplace_back(id, view);
    for (auto& entry : detached_dashboard_views(app))
        if (std::find(views.begin(), views.end(), entry) == views.end()) views.push_back(std::move(entry));
    return views;
}

// The trader's text and a view are two writers of one file: left alone, the view's next save
// would write the panes it was built from over the text just saved.
void MainView::take_saved_layout_text(const std::string& path, pui::Context<MainView>& cx) {
    if (!workspace.find_dashboard(path)) return;
    auto root = data::workspace_root();
    if (!root) return;
    auto file = data::read_layout_file(*root, path);
    if (auto problem = data::why_not_a_layout(file)) {
        platform::log::warn(kMainViewWorkspaceLog, "saved text of layout {} does not read: {}", path, *problem);
        notify_error(fmt::format("{} was saved but does not read as a layout ({}). Its dashboard keeps its panes; its next "
                                 "change keeps this text aside.",
                                 path, *problem),
                     cx);
        return;
    }
    const platform::json::Value layout = std::move(file->tree);
    for (const auto& [id, view] : live_dashboard_views(cx.app())) {
        if (id != path) continue;
        view.read(cx).grid.update(cx, [&](PaneGridRenderer& grid, pui::Context<PaneGridRenderer>&) {
            data::update_pane_grid(grid.grid, cx,
                                   [&](data::PaneGridModel& model) { data::apply_module_json_to_grid(model, layout, id); });
        });
    }
    workspace.record_layout(path, layout, workspace.is_detached(path));
    if (current_module && current_module->id == path) current_module->layout = layout;
    cx.notify();
}

void MainView::apply_path_rename(bool reopen, std::optional<std::string> previous_id, const std::string& old_path,
                                 const std::string& new_path, pui::Context<MainView>& cx) {
    auto remap = [&](const std::string& path) { return remap_path_prefix(path, old_path, new_path); };
    remap_keys(dashboard_views, old_path, new_path);
    // Each view's grid names its dashboard to the panes (an agent pane aims its directives at it).
    for (const auto& [id, view] : dashboard_views) {
        const auto& grid = view.read(cx).grid.read(cx).grid;
        if (grid.read(cx).model.module_id() == id) continue;
        grid.update(cx, [&, id = id](data::PaneGrid& g, pui::Context<data::PaneGrid>& gcx) {
            g.model.set_module_id(id);
            gcx.notify();
        });
    }
    // Open files follow in their editors, unsaved edits and all.
    remap_keys(file_editors, old_path, new_path);
    for (const auto& [file, editor] : file_editors)
        if (editor.read(cx).path != file)
            editor.update(cx, [&, file = file](FileEditor& e, FileEditor::Cx& ecx) { e.follow_path(file, ecx); });
    if (open_file_path)
        if (auto moved = remap(*open_file_path)) {
            open_file_path = *moved;
            if (active_file_editor) open_file_title = active_file_editor->read(cx).file_name;
        }
    if (dashboard_manager) {
        dashboard_manager->update(
            cx, [&](DashboardManager& explorer, DashboardManager::Cx& ecx) { explorer.remap_paths(old_path, new_path, ecx); });
    }
    if (current_module && current_module->id)
        if (auto moved = remap(*current_module->id)) current_module->id = *moved;
    if (pending_module)
        if (auto moved = remap(pending_module->first)) pending_module->first = *moved;
    workspace.remap(old_path, new_path);

    reload_layout_workspace(cx);
    if (reopen) {
        std::string target = new_path;
        if (previous_id)
            if (auto moved = remap(*previous_id)) target = *moved;
        if (workspace.find_dashboard(target)) {
            current_module.reset();
            workspace.reopen(target);
            load_and_apply_module(target, cx);
        }
    }
    persist_open_tabs();
    cx.notify();
}

// ---- tabs ---------------------------------------------------------------------------------------

void MainView::activate_tab(const std::optional<OpenTab>& tab, pui::Context<MainView>& cx) {
    if (tab && tab->is_dashboard()) {
        load_and_apply_module(tab->text(), cx);
        return;
    }
    if (tab) {
        show_file_tab(tab->text(), cx);
        return;
    }
    drop_current_dashboard();
    active_file_editor.reset();
    open_file_title.reset();
    open_file_path.reset();
    page = MainPage::Home;
    publish_workspace_snapshot(cx);
    cx.notify();
}

void MainView::close_dashboard_tab(const std::string& id, pui::Context<MainView>& cx) {
    dashboard_views.erase(id);
    // A window of its own keeps its entry: only the main window's entry goes.
    if (cx.app().has_global<data::DashboardRegistry>())
        std::erase_if(cx.app().global_mut<data::DashboardRegistry>().entries,
                      [&](const data::DashboardRegistryEntry& e) { return e.id == id && !e.detached; });
    const TabGroups& tabs = workspace.tabs();
    const std::size_t group = tabs.focused_group;
    const auto active = tabs.active_tabs[group];
    workspace.close_dashboard(id);
    if (tabs.focused_group != group || tabs.active_tabs[tabs.focused_group] != active) {
        // The dashboard on show is the one closed: the next one, or the empty home page.
        if (current_module && current_module->id == id) drop_current_dashboard();
        activate_tab(tabs.active_tabs[tabs.focused_group], cx);
    }
    persist_open_tabs();
    sync_explorer(cx);
    cx.notify();
}


void MainView::persist_open_tabs() {
    workspace.sync_dashboard_tabs();
    const auto& tabs = workspace.tabs().tabs;
    TabSettings stored = TabSettings::load(signed_in);
    if (stored.startup_mode == data::StartupMode::empty && tabs.empty()) return;
    // A dashboard in a window of its own is open as much as a tab is: the next start brings it
    // back as a tab after the main window's, in folder order. Left out, a trader whose only open
    // dashboard is in its own window would leave an empty list, which opens every dashboard.
    std::vector<OpenTab> open = tabs;
    for (const auto& module : workspace.dashboards()) {
        if (!module.id || !workspace.is_detached(*module.id)) continue;
        const OpenTab detached = OpenTab::dashboard(*module.id);
        if (std::find(open.begin(), open.end(), detached) == open.end()) open.push_back(detached);
    }
    // Compared as it would be stored, so tabs the file leaves out do not rewrite it every time.
    TabSettings next = stored;
    next.open_tab_ids = collect_open_dashboard_ids(open);
    next.open_tabs = std::move(open);
    next = next.storable();
    if (next == stored) return;
    if (auto saved = TabSettings::save(signed_in, next); !saved)
        platform::log::warn(kMainViewWorkspaceLog, "Failed to persist open tabs: {}", saved.error());
}

}  // namespace orvane::ui
