// The picture of the layout workspace that the explorer, the main view's dashboard list and the
// agent's snapshot share: a tree of folders, layouts and other files, and the readable layouts
// as summary records. Built whole by every scan; links of any kind are never followed or listed.
// A ".orvane.json" file that does not read as a layout with a pane tree is set aside by the scan
// (and the trader told, unreadable_files.hpp) and listed as the file it became. A scan reads each
// file once: the reading that makes a file a layout gives its summary.
#pragma once

#include "src/data/layout_workspace/layout_files.hpp"

#include <cstdint>
#include <functional>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

namespace orvane::data {

enum class WorkspaceEntryKind : std::uint8_t { Folder, Layout, File };

struct WorkspaceEntry {
    std::string path;  // workspace-relative, as the disk names it (workspace_paths.hpp)
    std::string name;  // shown, valid text: entries of two paths may be shown alike
    std::vector<WorkspaceEntry> children;  // a folder's entries, in display order
    std::uint64_t layout_count = 0;        // 1 for a layout, the layouts anywhere below a folder
    std::optional<UtcMillis> modified;
    WorkspaceEntryKind kind = WorkspaceEntryKind::File;

    bool operator==(const WorkspaceEntry&) const = default;
};

struct WorkspaceSnapshot {
    fs::path root;
    std::string root_name;
    std::vector<WorkspaceEntry> entries;
    std::vector<DashboardModule> modules;  // one per readable layout, in tree order
    // The relative paths of the layout files this scan found unreadable and set aside: a
    // dashboard open from one of them still holds its panes, which its view can write back.
    std::vector<std::string> kept_aside;
};

struct FolderTarget {
    std::string path;  // empty for the root
    std::string name;
    std::uint32_t depth = 0;
    bool operator==(const FolderTarget&) const = default;
};

// A layout the caller holds in memory, by relative path (a dashboard open in the terminal), or none.
// Asked only of a file that does not read and cannot be set aside.
using HeldLayout = std::function<std::optional<DashboardModule>(std::string_view rel)>;

// A layout `held` holds whose file does not read and cannot be set aside stays a layout, as held:
// its panes are only in memory now, and the file is left as it is.
WorkspaceResult<WorkspaceSnapshot> scan_workspace(const HeldLayout& held = {});
std::vector<const WorkspaceEntry*> collect_layout_entries(const std::vector<WorkspaceEntry>& entries);
std::vector<FolderTarget> workspace_folder_targets(const std::vector<WorkspaceEntry>& entries);
// The name without ".orvane.json", else its stem ("notes" of "notes.txt", ".env" of ".env").
std::string entry_stem(std::string_view file_name);
// Folders first, then layouts and files, each group by lower-cased name; stable.
void sort_workspace_entries(std::vector<WorkspaceEntry>& entries);
// The first layout whose file name is "<name>.json" or "<name>.orvane.json", or whose whole
// relative path is `name`.
std::optional<std::string> find_layout_by_name(const std::vector<WorkspaceEntry>& entries, std::string_view name);

}  // namespace orvane::data
