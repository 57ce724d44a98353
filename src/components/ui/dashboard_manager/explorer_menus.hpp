// The layout explorer's right-click menus: one for a plain file, a folder, a layout and the
// workspace (root row, the empty area under the tree and the header's "Workspace actions"). Each
// builder runs every time its menu opens, so the items, and the move destinations computed then
// from the whole tree, always reflect the explorer at the moment of the click. Items only emit a
// `DashboardManagerEvent` on the explorer, begin its rename, or write the clipboard; a click after
// the explorer was dropped does nothing. UI thread only.
#pragma once

#include "quenril/src/menu/popup_menu.hpp"
#include "src/components/ui/dashboard_manager/dashboard_manager.hpp"

#include <cstdint>
#include <string>

namespace orvane::ui {

// What a row's menu captures when the row is drawn (owned copies: the builder may run often).
struct ExplorerMenuEntry {
    std::string path;
    std::string name;
    std::uint64_t layout_count = 0;  // folders
    bool open_as_tab = false;        // layouts
};

using ExplorerHandle = platform::ui::WeakEntity<DashboardManager>;

// Emits `event` on the explorer inside an update of it; nothing when it is gone.
void emit_explorer_event(const ExplorerHandle& explorer, DashboardManagerEvent event, platform::ui::App& app);

quenril::menu::PopupMenu build_file_entry_menu(quenril::menu::PopupMenu menu, const ExplorerHandle& explorer,
                                               const ExplorerMenuEntry& entry, platform::ui::App& app);
quenril::menu::PopupMenu build_folder_entry_menu(quenril::menu::PopupMenu menu, const ExplorerHandle& explorer,
                                                 const ExplorerMenuEntry& entry, platform::ui::App& app);
quenril::menu::PopupMenu build_layout_entry_menu(quenril::menu::PopupMenu menu, const ExplorerHandle& explorer,
                                                 const ExplorerMenuEntry& entry, platform::ui::App& app);
quenril::menu::PopupMenu build_workspace_context_menu(quenril::menu::PopupMenu menu, const ExplorerHandle& explorer);
// The "Move to" items of the entry at `path`, appended with no separator of their own.
quenril::menu::PopupMenu build_move_to_menu(quenril::menu::PopupMenu menu, const ExplorerHandle& explorer,
                                            const std::string& path, const std::vector<data::FolderTarget>& targets);

// The builder a row of this kind hands its context menu.
quenril::menu::MenuBuilder explorer_entry_menu(data::WorkspaceEntryKind kind, ExplorerHandle explorer, ExplorerMenuEntry entry);
quenril::menu::MenuBuilder explorer_workspace_menu(ExplorerHandle explorer);

}  // namespace orvane::ui
