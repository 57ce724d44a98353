// The layout explorer: the layout workspace as a tree of folders, layouts and other files, with a
// filter, keyboard navigation, an inline rename and context menus. It never changes the workspace
// on disk: every request that touches files becomes one `DashboardManagerEvent` for its owner (the
// main view), which carries it out and updates the explorer through the operations below. The
// only file it writes is the workspace state file, for its expanded folders.
//
// UI thread only; lives as an entity. Emits `DashboardManagerEvent`.
//
// Sections of the implementation: dashboard_manager.cpp (state and operations),
// dashboard_manager_view.cpp (the drawing and its handlers), explorer_menus.cpp (context menus).
#pragma once

#include "platform/ui/ui.hpp"
#include "quenril/src/input/state.hpp"
#include "quenril/src/virtual_list.hpp"
#include "src/data/layout_workspace/explorer_model.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane::ui {

// One request of the explorer; texts are owned copies made when it was sent.
struct DashboardManagerEvent {
    enum class Kind : std::uint8_t {
        OpenLayout,
        OpenFile,
        NewFile,
        OpenInNewWindow,
        CloseTab,
        NewLayout,
        NewFolder,
        Rename,
        Duplicate,
        Move,
        RequestDelete,
        Reveal,
        OpenWorkspaceFolder,
        Refresh,
    };
    Kind kind = Kind::Refresh;
    std::string path;      // the entry; the folder for NewFile, NewLayout, NewFolder (empty: the root)
    std::string new_name;  // Rename
    std::string target;    // Move: the destination folder (empty: the root)
    std::string name;      // RequestDelete
    std::uint64_t layout_count = 0;
    bool is_folder = false;

    static DashboardManagerEvent of(Kind kind, std::string path = {}) { return {kind, std::move(path)}; }
    static DashboardManagerEvent rename(std::string path, std::string new_name) {
        return {Kind::Rename, std::move(path), std::move(new_name)};
    }
    static DashboardManagerEvent move(std::string path, std::string target) {
        return {Kind::Move, std::move(path), {}, std::move(target)};
    }
    static DashboardManagerEvent request_delete(std::string path, std::string name, std::uint64_t layout_count, bool is_folder) {
        return {Kind::RequestDelete, std::move(path), {}, {}, std::move(name), layout_count, is_folder};
    }
    bool operator==(const DashboardManagerEvent&) const = default;
};

struct DashboardManager : platform::ui::EventEmitter<DashboardManagerEvent> {
    using Cx = platform::ui::Context<DashboardManager>;

    // The initial state; the expanded folders and the active layout come from the workspace state
    // file (defaults when it is missing or unreadable).
    explicit DashboardManager(Cx& cx);

    // ---- state, by how often render reads it ------------------------------------------------
    std::vector<data::WorkspaceEntry> entries;
    std::string root_name = "Layouts";
    std::vector<std::string> open_layouts;
    std::string filter;
    std::optional<std::string> active;
    std::optional<std::string> selected;
    std::optional<std::string> renaming;
    std::optional<std::string> error;
    platform::ui::FocusHandle focus_handle;
    std::set<std::string> expanded;
    std::optional<platform::ui::Entity<quenril::input::InputState>> filter_input;
    std::optional<platform::ui::Entity<quenril::input::InputState>> rename_input;
    bool root_expanded = true;

    // ---- operations (each inside an update of the explorer) ---------------------------------
    // Replaces the tree and prunes the paths to it; persists nothing.
    void set_workspace_entries(std::vector<data::WorkspaceEntry> new_entries, std::string new_root_name, Cx& cx);
    // The entry at `old_path` now lives at `new_path`: paths at or under it follow.
    void remap_paths(const std::string& old_path, const std::string& new_path, Cx& cx);
    void select(const std::string& path, Cx& cx);
    void set_active(const std::string& path, Cx& cx);
    void begin_rename(const std::string& path, Cx& cx);
    void cancel_rename(Cx& cx);
    // Ends a rename of another path without a request; no redraw of its own.
    void cancel_other_rename(const std::string& path);
    void toggle_folder(const std::string& path, Cx& cx);
    void move_selection(int step, Cx& cx);
    void open_selected(Cx& cx);
    void expand_selected(Cx& cx);
    void collapse_selected(Cx& cx);
    void rename_selected(Cx& cx);
    void request_delete_selected(Cx& cx);
    void new_file_at_selection(Cx& cx);
    void persist_expanded() const;
    void dismiss_error(Cx& cx);

    // The visible rows in display order, as the view lists them.
    std::vector<data::ExplorerRow> visible_rows() const;
    // Where the entry at `path` may move to, from the whole tree; computed when a menu opens.
    std::vector<data::FolderTarget> move_targets_of(const std::string& path, bool is_folder) const;

    // ---- gestures, keys and inputs (dashboard_manager_view.cpp) -----------------------------
    void on_folder_row_click(const std::string& path, platform::ui::Window& window, Cx& cx);
    void on_entry_row_click(const std::string& path, bool is_layout, platform::ui::Window& window, Cx& cx);
    void on_row_right_mouse_down(const std::string& path, platform::ui::Window& window, Cx& cx);
    void on_root_row_click(platform::ui::Window& window, Cx& cx);
    void on_key_down(const platform::ui::KeyDownEvent& event, Cx& cx);
    void on_filter_input_event(const quenril::input::InputEvent& event, Cx& cx);
    void on_rename_input_event(const quenril::input::InputEvent& event, Cx& cx);

    platform::ui::AnyElement render(platform::ui::Window& window, Cx& cx);

private:
    void ensure_inputs(platform::ui::Window& window, Cx& cx);
    platform::ui::AnyElement header(Cx& cx);
    platform::ui::AnyElement root_row(Cx& cx);
    // One row of the list the last render made; the entry lives in `entries` or `filtered_`.
    struct ShownRow {
        const data::WorkspaceEntry* entry = nullptr;
        std::uint32_t depth = 0;
        bool shown_open = false;
    };
    void collect_rows(const std::vector<data::WorkspaceEntry>& shown, std::uint32_t depth, bool expand_all);
    platform::ui::AnyElement row(const ShownRow& shown, const platform::ui::WeakEntity<DashboardManager>& self,
                                 platform::ui::App& app) const;
    platform::ui::AnyElement error_banner(Cx& cx);
    void drop_rename_input();
    // What the rename field starts with: the entry's shown name.
    std::string rename_start_text(const std::string& path) const;
    void focus(platform::ui::Window& window) { focus_handle.focus(window); }
    void scroll_to_selected();

    platform::ui::Subscription filter_subscription_;
    std::optional<platform::ui::Subscription> rename_subscription_;
    // Rebuilt by every render; only the rows in view become elements (a tree of thousands of
    // entries stays within the frame). The filtered copy exists only while a filter is set.
    std::vector<data::WorkspaceEntry> filtered_;
    std::vector<ShownRow> rows_;
    quenril::ItemSizes row_sizes_;
    quenril::VirtualListScrollHandle rows_scroll_;
};

}  // namespace orvane::ui
