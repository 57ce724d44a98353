// The layout explorer's pure operations on the scanned workspace tree: the visible rows, the
// filter, the destinations of a move, carrying paths over after a rename or move, and the list
// of workspace files the agent is shown. The explorer view owns the state they work on.
#pragma once

#include "src/data/layout_workspace/workspace_scan.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {

struct ExplorerRow {
    std::string path;
    std::string name;
    WorkspaceEntryKind kind = WorkspaceEntryKind::File;
    std::uint32_t depth = 0;
    bool operator==(const ExplorerRow&) const = default;
};

// The entry with exactly `path`, depth first (an entry before its children).
const WorkspaceEntry* find_workspace_entry(const std::vector<WorkspaceEntry>& entries, std::string_view path);
// The proper ancestor folders of a path, the longest first ("a/b/c" gives "a/b", "a").
std::vector<std::string> ancestor_folders(std::string_view path);

// The entries whose name contains `filter` (full Unicode lower-casing); a folder stays when it
// matches or keeps a matching descendant, and then carries only those descendants.
std::vector<WorkspaceEntry> filter_workspace_entries(const std::vector<WorkspaceEntry>& entries, std::string_view filter);
std::vector<ExplorerRow> flatten_visible_rows(const std::vector<WorkspaceEntry>& entries, std::uint32_t depth, bool expand_all,
                                              const std::set<std::string>& expanded);

// The folders an entry may move to: not its own parent, and for a folder neither itself nor a
// folder inside it.
std::vector<FolderTarget> entry_move_targets(const std::vector<FolderTarget>& all_targets, std::string_view path, bool is_folder);

// The paths the explorer carries over when the entry at `from` now lives at `to`.
std::string remap_path(std::string_view path, std::string_view from, std::string_view to);
struct ExplorerPaths {
    std::set<std::string> expanded;
    std::vector<std::string> open_layouts;
    std::optional<std::string> selected;
    std::optional<std::string> active;
};
void remap_paths(ExplorerPaths& paths, std::string_view from, std::string_view to);

// At most 300 {"path", "kind": "layout" | "text"} objects, depth first; binary files left out.
platform::json::Array workspace_file_entries(const std::vector<WorkspaceEntry>& entries);

}  // namespace orvane::data
