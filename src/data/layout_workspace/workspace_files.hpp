// The changes the explorer, the file editor pane and the agent's file directives make to the
// layout workspace. Each takes workspace-relative paths, confines every real path to the root,
// and returns the relative path of what it created or moved. Names typed by people are cleaned
// with `sanitize_entry_name` (so they are always one plain name); collisions are numbered;
// layout files keep their suffix through renames and copies. Callers rescan after a change.
#pragma once

#include "src/data/layout_workspace/workspace_paths.hpp"

#include <string>
#include <string_view>

namespace orvane::data {

WorkspaceResult<std::string> workspace_read_file(std::string_view rel);
WorkspaceResult<void> write_file_under_root(const fs::path& root, std::string_view rel, std::string_view bytes,
                                            bool create_folders);
WorkspaceResult<void> workspace_write_file(std::string_view rel, std::string_view bytes);
WorkspaceResult<void> workspace_append_file(std::string_view rel, std::string_view bytes);
WorkspaceResult<std::string> workspace_create_file(std::string_view folder_rel, std::string_view name);
WorkspaceResult<std::string> workspace_create_folder(std::string_view parent_rel, std::string_view name);
WorkspaceResult<std::string> workspace_move_entry(std::string_view rel, std::string_view destination_rel);
WorkspaceResult<std::string> workspace_rename_entry(std::string_view rel, std::string_view new_name);
WorkspaceResult<void> workspace_delete_entry(std::string_view rel);
WorkspaceResult<std::string> workspace_duplicate_entry(std::string_view rel);
WorkspaceResult<void> workspace_reveal_in_explorer(std::string_view rel);

// ".orvane.json", else "." and the file's extension, else "".
std::string entry_suffix(std::string_view rel);
// `folder/name`, or the first free "stem N.ext" for N = 2, 3, ...
fs::path unique_file_path(const fs::path& folder, std::string_view name);

}  // namespace orvane::data
