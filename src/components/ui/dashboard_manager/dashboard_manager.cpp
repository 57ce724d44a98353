/*
 * Holds the explorer's state and the operations that change it: selection, expansion, filtering
 * and the start and end of a rename. Operations edit the members directly and call `notify` for a
 * redraw; requests that need file work leave as events instead. The entry list starts empty, so
 * `set_workspace_entries` has to supply it before paths can be resolved. From then on paths are
 * looked up in that list each time, which is why entries are referred to by path and not by
 * pointer. Changes made by folding and by path remapping are written to the workspace state
 * through `persist_expanded`.
 */
#include "src/components/ui/dashboard_manager/dashboard_manager.hpp"

#include "platform/log/log.hpp"
#include "src/data/layout_workspace/workspace_paths.hpp"

#include <algorithm>
#include <utility>

namespace orvane::ui {

namespace pui = platform::ui;
using data::WorkspaceEntryKind;

namespace {

// The text before the last "/" of a path; empty for a top-level path.
std::string_view parent_folder(std::string_view path) {
    // "ops/eu/main" gives "ops/eu"; "main" has no slash and gives an empty view. The result points
    // into `path`, so it must not outlive that string.
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

// Restored paths are not checked here, as there are no entries yet; `set_workspace_entries` prunes
// the stale ones.
DashboardManager::DashboardManager(Cx&) {
    const data::WorkspaceState state = data::load_workspace_state();
    expanded.insert(state.expanded_folders.begin(), state.expanded_folders.end());
    active = data::workspace_active_layout();
}

void DashboardManager::set_workspace_entries(std::vector<data::WorkspaceEntry> new_entries, std::string new_root_name, Cx& cx) {
    entries = std::move(new_entries);
    root_name = std::move(new_root_name);
    // Prune before the emptiness test below: a set holding only vanished folders then counts as
    // empty and falls back to opening the top-level folders.
    std::erase_if(expanded, [&](const std::string& path) { return data::find_workspace_entry(entries, path) == nullptr; });
    if (expanded.empty()) {
        for (const auto& entry : entries)
            if (entry.kind == WorkspaceEntryKind::Folder) expanded.insert(entry.path);
    }
    if (selected && !data::find_workspace_entry(entries, *selected)) selected.reset();
    if (active && !data::find_workspace_entry(entries, *active)) active.reset();
    cx.notify();
}

// The four path holders are moved into one bundle, rewritten together and moved back, so they
// cannot disagree about the new location. The expanded set is saved because its stored paths would
// otherwise still name the old place.
void DashboardManager::remap_paths(const std::string& old_path, const std::string& new_path, Cx& cx) {
    data::ExplorerPaths paths{std::move(expanded), std::move(open_layouts), std::move(selected), std::move(active)};
    data::remap_paths(paths, old_path, new_path);
    expanded = std::move(paths.expanded);
    open_layouts = std::move(paths.open_layouts);
    selected = std::move(paths.selected);
    active = std::move(paths.active);
    persist_expanded();
    cx.notify();
}

// Opens every ancestor so the row can be seen. This expansion is not saved here; it reaches the
// state file with the next `persist_expanded`, which writes the whole set.
void DashboardManager::select(const std::string& path, Cx& cx) {
    for (auto& folder : data::ancestor_folders(path)) expanded.insert(std::move(folder));
    selected = path;
    cx.notify();
}

void DashboardManager::set_active(const std::string& path, Cx& cx) {
    active = path;
    select(path, cx);
}

// The old field is dropped because `ensure_inputs` builds one only when none exists; a kept field
// would still show the previous entry's name.
void DashboardManager::begin_rename(const std::string& path, Cx& cx) {
    renaming = path;
    drop_rename_input();
    select(path, cx);
}

void DashboardManager::cancel_rename(Cx& cx) {
    renaming.reset();
    drop_rename_input();
    cx.notify();
}

// A rename of `path` itself goes on, so clicking the row being renamed does not close its field.
void DashboardManager::cancel_other_rename(const std::string& path) {
    if (!renaming || *renaming == path) return;
    renaming.reset();
    drop_rename_input();
}

void DashboardManager::drop_rename_input() {
    rename_input.reset();
    rename_subscription_.reset();
}

void DashboardManager::toggle_folder(const std::string& path, Cx& cx) {
    // `erase` returns how many paths it removed: 1 means the folder was open and is now closed, 0
    // means it was closed and gets inserted.
    if (!expanded.erase(path)) expanded.insert(path);
    persist_expanded();
    cx.notify();
}

// With a filter set, folders are listed open whatever `expanded` says, so matches inside closed
// folders show and the saved expansion stays untouched.
std::vector<data::ExplorerRow> DashboardManager::visible_rows() const {
    return data::flatten_visible_rows(data::filter_workspace_entries(entries, filter), 0, !filter.empty(), expanded);
}

std::vector<data::FolderTarget> DashboardManager::move_targets_of(const std::string& path, bool is_folder) const {
    return data::entry_move_targets(data::workspace_folder_targets(entries), path, is_folder);
}

void DashboardManager::move_selection(int step, Cx& cx) {
    if (!root_expanded) return;
    const auto rows = visible_rows();
    if (rows.empty()) return;
    std::ptrdiff_t index = 0;
    if (selected) {
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.path == *selected; });
        if (found != rows.end()) index = found - rows.begin();
    }
    // The selection stops at both ends instead of wrapping: with 3 rows, index 2 and step 1 give
    // 3, clamped back to 2. The signed type lets index 0 with step -1 become -1 before the clamp.
    index = std::clamp<std::ptrdiff_t>(index + step, 0, static_cast<std::ptrdiff_t>(rows.size()) - 1);
    selected = rows[static_cast<std::size_t>(index)].path;
    cx.notify();
}

void DashboardManager::open_selected(Cx& cx) {
    if (!selected) return;
    const std::string path = *selected;
    const data::WorkspaceEntry* entry = data::find_workspace_entry(entries, path);
    if (entry && entry->kind == WorkspaceEntryKind::Folder) return toggle_folder(path, cx);
    const bool is_file = entry && entry->kind == WorkspaceEntryKind::File;
    cx.emit(DashboardManagerEvent::of(is_file ? DashboardManagerEvent::Kind::OpenFile : DashboardManagerEvent::Kind::OpenLayout,
                                      path));
}

// Right works in two stages: a closed folder opens, and an open one passes the selection to its
// first child. On anything but a folder it acts like Enter.
void DashboardManager::expand_selected(Cx& cx) {
    if (!selected) return;
    const data::WorkspaceEntry* entry = data::find_workspace_entry(entries, *selected);
    if (!entry || entry->kind != WorkspaceEntryKind::Folder) return open_selected(cx);
    if (!expanded.contains(entry->path)) {
        expanded.insert(entry->path);
        persist_expanded();
        cx.notify();
    } else if (!entry->children.empty()) {
        selected = entry->children.front().path;
        cx.notify();
    }
}

void DashboardManager::collapse_selected(Cx& cx) {
    if (!selected) return;
    const data::WorkspaceEntry* entry = data::find_workspace_entry(entries, *selected);
    // `erase` is both test and action: a folder that was open closes and the method ends. A closed
    // folder or a plain entry falls through to selecting its parent.
    if (entry && entry->kind == WorkspaceEntryKind::Folder && expanded.erase(entry->path)) {
        persist_expanded();
        cx.notify();
        return;
    }
    const std::string_view parent = parent_folder(*selected);
    if (parent.empty()) return;
    // `parent` views the text of `selected`, so a new string is built from it before the
    // assignment replaces that text.
    selected = std::string(parent);
    cx.notify();
}

void DashboardManager::rename_selected(Cx& cx) {
    if (selected) begin_rename(std::string(*selected), cx);
}

void DashboardManager::request_delete_selected(Cx& cx) {
    if (!selected) return;
    const data::WorkspaceEntry* entry = data::find_workspace_entry(entries, *selected);
    if (!entry) return;
    cx.emit(DashboardManagerEvent::request_delete(entry->path, entry->name, entry->layout_count,
                                                  entry->kind == WorkspaceEntryKind::Folder));
}

// A selected folder receives the file itself; for another entry its parent does, so "ops/main"
// gives "ops". With no selection the folder stays empty, meaning the root.
void DashboardManager::new_file_at_selection(Cx& cx) {
    std::string folder;
    if (selected) {
        const data::WorkspaceEntry* entry = data::find_workspace_entry(entries, *selected);
        folder = entry && entry->kind == WorkspaceEntryKind::Folder ? *selected : std::string(parent_folder(*selected));
    }
    cx.emit(DashboardManagerEvent::of(DashboardManagerEvent::Kind::NewFile, std::move(folder)));
}

void DashboardManager::persist_expanded() const {
    // A std::set is already in ascending byte order, which is how the state file keeps it.
    const std::vector<std::string> folders(expanded.begin(), expanded.end());
    // A failed write is logged and otherwise ignored: the folders stay as they are in memory.
    if (auto written = data::workspace_set_expanded_folders(folders); !written) {
        platform::log::warn(data::kWorkspaceLogTarget, "failed to persist expanded layout folders error={}",
                            written.error().to_string());
    }
}

void DashboardManager::dismiss_error(Cx& cx) {
    error.reset();
    cx.notify();
}

}  // namespace orvane::ui
