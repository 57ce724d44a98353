/*
 * Builds the explorer's context menus from small item helpers. A row or the workspace area gets a
 * builder that holds a weak explorer handle and, for rows, a copy of the entry; when run, it picks
 * the menu for the kind and appends items to the popup it is given. Most clicks go through one
 * emit function that updates the explorer and emits an event there, while renaming calls the
 * explorer directly and copying a path needs only the app. The three entry menus share the same
 * ending: move targets, reveal, copy path and delete.
 */
#include "src/components/ui/dashboard_manager/explorer_menus.hpp"

#include "platform/rope/utf8.hpp"

#include <fmt/format.h>

#include <utility>

namespace orvane::ui {

namespace pui = platform::ui;
using quenril::Icon;
using quenril::menu::PopupMenu;
using quenril::menu::PopupMenuItem;
using Kind = DashboardManagerEvent::Kind;

namespace {

Icon icon(std::string_view path) { return Icon::blank().with_path(std::string(path)); }

// A row that emits `event` on the explorer when clicked.
PopupMenuItem emitting(std::string label, std::string_view icon_path, ExplorerHandle explorer, DashboardManagerEvent event) {
    // The click handler owns its event and a weak handle, so an open menu does not keep the
    // explorer alive. The handler is not mutable: each click passes a copy of the event and leaves
    // the captured one intact.
    return PopupMenuItem::item(std::move(label))
        .with_icon(icon(icon_path))
        .on_click([explorer = std::move(explorer), event = std::move(event)](
                      const pui::ClickEvent&, pui::Window&, pui::App& app) { emit_explorer_event(explorer, event, app); });
}

// Unlike the emitting rows, this one calls `begin_rename` on the explorer itself, since the new
// name is typed there. The handle is upgraded at the click, not when the menu is built.
PopupMenuItem rename_item(ExplorerHandle explorer, std::string path) {
    return PopupMenuItem::item("Rename…")
        .with_icon(icon("icons/pencil.svg"))
        .on_click([explorer = std::move(explorer), path = std::move(path)](const pui::ClickEvent&, pui::Window&, pui::App& app) {
            if (auto live = explorer.upgrade())
                live->update(app, [&](DashboardManager& manager, DashboardManager::Cx& cx) { manager.begin_rename(path, cx); });
        });
}

// Takes no explorer handle, so it still works after the explorer is gone. The path is written as
// the entry holds it, with nothing put in front.
PopupMenuItem copy_path_item(std::string path) {
    return PopupMenuItem::item("Copy Relative Path")
        .with_icon(icon("icons/copy.svg"))
        .on_click(
            [path = std::move(path)](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                // The clipboard takes text: a name that is not valid text is copied as it is shown.
                app.write_to_clipboard(platform::rope::utf8::sanitize(path));
            });
}

// Reads the possible destinations from the explorer while the menu is being built. If the explorer
// is gone the list stays empty, and the menu gets the same disabled row as when there is nowhere
// to move to.
PopupMenu with_move_targets(PopupMenu menu, const ExplorerHandle& explorer, const std::string& path, bool is_folder,
                            pui::App& app) {
    std::vector<data::FolderTarget> targets;
    if (auto live = explorer.upgrade()) targets = live->read(app).move_targets_of(path, is_folder);
    return build_move_to_menu(std::move(menu), explorer, path, targets);
}

// "Reveal in File Manager" and "Copy Relative Path", between separators, then the delete item.
PopupMenu with_tail(PopupMenu menu, const ExplorerHandle& explorer, const ExplorerMenuEntry& entry, PopupMenuItem remove) {
    // The delete item arrives ready made because its label, layout count and folder flag differ
    // between the kinds of entry, while the rows before it are the same for all of them.
    return std::move(menu)
        .separator()
        .item(emitting("Reveal in File Manager", "icons/folder-open.svg", explorer,
                       DashboardManagerEvent::of(Kind::Reveal, entry.path)))
        .item(copy_path_item(entry.path))
        .separator()
        .item(std::move(remove));
}

}  // namespace

// The event is taken by value so that it can be moved into the emit; when the upgrade fails it is
// simply dropped.
void emit_explorer_event(const ExplorerHandle& explorer, DashboardManagerEvent event, pui::App& app) {
    if (auto live = explorer.upgrade())
        live->update(app, [&](DashboardManager&, DashboardManager::Cx& cx) { cx.emit(std::move(event)); });
}

PopupMenu build_file_entry_menu(PopupMenu menu, const ExplorerHandle& explorer, const ExplorerMenuEntry& entry, pui::App& app) {
    menu = std::move(menu)
               .item(emitting("Open", "icons/file.svg", explorer, DashboardManagerEvent::of(Kind::OpenFile, entry.path)))
               .separator()
               .item(rename_item(explorer, entry.path))
               .item(emitting("Duplicate", "icons/copy.svg", explorer, DashboardManagerEvent::of(Kind::Duplicate, entry.path)));
    menu = with_move_targets(std::move(menu), explorer, entry.path, false, app);
    // A file is requested for deletion with a count of 0 and the folder flag off, whatever the
    // entry's own count says.
    return with_tail(std::move(menu), explorer, entry,
                     emitting(fmt::format("Delete \"{}\"…", entry.name), "icons/delete.svg", explorer,
                              DashboardManagerEvent::request_delete(entry.path, entry.name, 0, false)));
}

// The three "New" rows carry this folder's path, whereas the workspace menu sends the same kinds
// of event without one. That is how a listener tells the two places apart.
PopupMenu build_folder_entry_menu(PopupMenu menu, const ExplorerHandle& explorer, const ExplorerMenuEntry& entry, pui::App& app) {
    menu = std::move(menu)
               .item(emitting("New File", "icons/plus.svg", explorer, DashboardManagerEvent::of(Kind::NewFile, entry.path)))
               .item(emitting("New Layout", "icons/layout-dashboard.svg", explorer,
                              DashboardManagerEvent::of(Kind::NewLayout, entry.path)))
               .item(emitting("New Folder", "icons/folder.svg", explorer, DashboardManagerEvent::of(Kind::NewFolder, entry.path)))
               .separator()
               .item(rename_item(explorer, entry.path));
    menu = with_move_targets(std::move(menu), explorer, entry.path, true, app);
    // The layout count and the folder flag travel with the request, so a confirmation can name how
    // many layouts go with the folder without looking them up again.
    return with_tail(std::move(menu), explorer, entry,
                     emitting(fmt::format("Delete Folder \"{}\"…", entry.name), "icons/delete.svg", explorer,
                              DashboardManagerEvent::request_delete(entry.path, entry.name, entry.layout_count, true)));
}

// "Open" and "Open as Text" share a path and an icon and differ only in the event kind: the first
// asks for the layout, the second for the file behind it.
PopupMenu build_layout_entry_menu(PopupMenu menu, const ExplorerHandle& explorer, const ExplorerMenuEntry& entry, pui::App& app) {
    menu = std::move(menu)
               .item(emitting("Open", "icons/file.svg", explorer, DashboardManagerEvent::of(Kind::OpenLayout, entry.path)))
               .item(emitting("Open as Text", "icons/file.svg", explorer, DashboardManagerEvent::of(Kind::OpenFile, entry.path)))
               .item(emitting("Open in New Window", "icons/external-link.svg", explorer,
                              DashboardManagerEvent::of(Kind::OpenInNewWindow, entry.path)));
    // The flag was captured with the entry when the row was drawn, so this row reflects the tab
    // state of that moment.
    if (entry.open_as_tab)
        menu = std::move(menu).item(
            emitting("Close Tab", "icons/close.svg", explorer, DashboardManagerEvent::of(Kind::CloseTab, entry.path)));
    menu = std::move(menu)
               .separator()
               .item(rename_item(explorer, entry.path))
               .item(emitting("Duplicate", "icons/copy.svg", explorer, DashboardManagerEvent::of(Kind::Duplicate, entry.path)));
    menu = with_move_targets(std::move(menu), explorer, entry.path, false, app);
    return with_tail(std::move(menu), explorer, entry,
                     emitting(fmt::format("Delete \"{}\"…", entry.name), "icons/delete.svg", explorer,
                              DashboardManagerEvent::request_delete(entry.path, entry.name, 0, false)));
}

// None of these events names an entry. `Reveal` without a path stands for the workspace, while the
// entry menus send it with the entry's path.
PopupMenu build_workspace_context_menu(PopupMenu menu, const ExplorerHandle& explorer) {
    return std::move(menu)
        .item(emitting("New File", "icons/plus.svg", explorer, DashboardManagerEvent::of(Kind::NewFile)))
        .item(emitting("New Layout", "icons/layout-dashboard.svg", explorer, DashboardManagerEvent::of(Kind::NewLayout)))
        .item(emitting("New Folder", "icons/folder.svg", explorer, DashboardManagerEvent::of(Kind::NewFolder)))
        .separator()
        .item(emitting("Open Folder…", "icons/folder-open.svg", explorer, DashboardManagerEvent::of(Kind::OpenWorkspaceFolder)))
        .item(emitting("Reveal Workspace", "icons/external-link.svg", explorer, DashboardManagerEvent::of(Kind::Reveal)))
        .separator()
        .item(emitting("Refresh", "icons/refresh-cw.svg", explorer, DashboardManagerEvent::of(Kind::Refresh)));
}

PopupMenu build_move_to_menu(PopupMenu menu, const ExplorerHandle& explorer, const std::string& path,
                             const std::vector<data::FolderTarget>& targets) {
    // An empty list still yields one disabled row, which tells the user why nothing can be chosen.
    if (targets.empty()) return std::move(menu).item(PopupMenuItem::item("Move To… (no other folders)").with_disabled(true));
    for (const auto& target : targets) {
        // An empty target path stands for the workspace root, which gets a fixed label in place of
        // its name. A target named "Swing" reads "Move to "Swing"". The event carries the target's
        // path in both cases, so it is empty for the root.
        std::string label =
            target.path.empty() ? std::string("Move to Workspace root") : fmt::format("Move to \"{}\"", target.name);
        menu = std::move(menu).item(
            emitting(std::move(label), "icons/folder-open.svg", explorer, DashboardManagerEvent::move(path, target.path)));
    }
    return menu;
}

// The returned builder owns the handle and the entry, and hands them on by const reference, so it
// can run again at each opening. The file case breaks out of the switch to the final return, which
// therefore also serves a kind value outside the listed ones.
quenril::menu::MenuBuilder explorer_entry_menu(data::WorkspaceEntryKind kind, ExplorerHandle explorer, ExplorerMenuEntry entry) {
    return [kind, explorer = std::move(explorer), entry = std::move(entry)](PopupMenu menu, pui::Window&,
                                                                            pui::Context<PopupMenu>& cx) {
        switch (kind) {
            case data::WorkspaceEntryKind::Folder: return build_folder_entry_menu(std::move(menu), explorer, entry, cx);
            case data::WorkspaceEntryKind::Layout: return build_layout_entry_menu(std::move(menu), explorer, entry, cx);
            case data::WorkspaceEntryKind::File: break;
        }
        return build_file_entry_menu(std::move(menu), explorer, entry, cx);
    };
}

// Needs no entry and no access to the app, as the workspace menu is the same whatever the tree
// holds.
quenril::menu::MenuBuilder explorer_workspace_menu(ExplorerHandle explorer) {
    return [explorer = std::move(explorer)](PopupMenu menu, pui::Window&, pui::Context<PopupMenu>&) {
        return build_workspace_context_menu(std::move(menu), explorer);
    };
}

}  // namespace orvane::ui
