// Where the layout workspace lives, the state file that remembers it, and how the
// workspace-relative paths the rest of the program uses become real paths that stay inside it.
//
// A workspace-relative path is "/"-separated text below the root, without a leading separator,
// "." or ".." segments or control characters; the empty text is the root itself. Its names are
// those the disk holds, byte for byte, also where they are not valid UTF-8: such a path is shown,
// and written to JSON, with U+FFFD in their place, but never rebuilt from what was shown (so the
// state file does not remember such a path). Every real path built from one is
// confined to the root: an existing path by canonicalisation (so a link pointing out is
// refused), a path still to be created by canonicalising its deepest existing ancestor before
// anything is created.
//
// All operations are synchronous and take no lock; the state file is read and rewritten whole,
// the last writer winning. Log target "orvane::data::layout_workspace".
#pragma once

#include "platform/json/json.hpp"
#include "src/data/app_error.hpp"

#include <tl/expected.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {

namespace fs = std::filesystem;

inline constexpr std::string_view kWorkspaceLogTarget = "orvane::data::layout_workspace";

template <typename T>
using WorkspaceResult = tl::expected<T, AppError>;

struct WorkspaceState {
    std::optional<std::string> root;           // absent: the default folder
    std::vector<std::string> expanded_folders;  // relative paths, in stored order
    std::optional<std::string> active_layout;  // relative path
    bool operator==(const WorkspaceState&) const = default;
};

inline auto json_schema(platform::json::tag<WorkspaceState>) {
    namespace json = platform::json;
    return json::record<WorkspaceState>("WorkspaceState", json::optional("root", &WorkspaceState::root),
                                        json::defaulted("expanded_folders", &WorkspaceState::expanded_folders),
                                        json::optional("active_layout", &WorkspaceState::active_layout));
}

// The program's configuration folder ("orvane" in the user's configuration folder).
WorkspaceResult<fs::path> workspace_config_dir();

// Never fails: a missing or unreadable state file gives the default state. A state file that
// does not parse is logged and moved aside (never silently overwritten by the next save).
WorkspaceState load_workspace_state();
// Leaves out the expanded folders and the active layout whose paths are not valid UTF-8.
WorkspaceResult<void> save_workspace_state(const WorkspaceState& state);
std::optional<std::string> workspace_active_layout();
WorkspaceResult<void> workspace_set_active_layout(std::optional<std::string> path);
WorkspaceResult<void> workspace_set_expanded_folders(const std::vector<std::string>& folders);

// The workspace root, created when missing.
WorkspaceResult<fs::path> workspace_root();
// Makes another folder the workspace (created when missing); returns its canonical path.
WorkspaceResult<fs::path> workspace_set_root(const fs::path& folder);

WorkspaceResult<fs::path> workspace_join_relative(const fs::path& root, std::string_view rel);
// The path exists and lies inside the root (both canonicalised).
WorkspaceResult<void> ensure_inside_workspace(const fs::path& root, const fs::path& path);
// The same for the entry `existing` (links followed); a refusal names `path`, the path the caller
// was asked for, never where a link led.
WorkspaceResult<void> ensure_resolves_inside(const fs::path& root, const fs::path& existing, const fs::path& path);
// For a path that may not exist yet: its deepest existing ancestor lies inside the root.
WorkspaceResult<void> ensure_creatable_inside_workspace(const fs::path& root, const fs::path& path);
WorkspaceResult<fs::path> workspace_resolve_path(std::string_view rel);

// The text of each component (names, ".", "..", the root separator), invalid UTF-8 replaced.
std::vector<std::string> path_component_texts(const fs::path& path);
// Those texts joined with "/".
std::string relative_path_text(const fs::path& path);
// `path` with `root` taken off its front (the whole path when the root is no prefix), its
// components joined with "/" as the disk names them: the workspace-relative path of the entry,
// which names that entry again even where a name is not valid text (show it through
// `platform::rope::utf8::sanitize`).
std::string relative_to_root(const fs::path& root, const fs::path& path);
// `text` (an error or a receipt) with every path below the root, as given or canonical, written
// relative to it and the root itself as "."; for texts that leave the program, which must not
// name the trader's folders.
std::string workspace_relative_text(const fs::path& root, std::string_view text);

// A workspace-relative `path` equals `base` or lies below it ("a/b" under "a", never "ab").
// Byte for byte.
bool path_at_or_under(std::string_view path, std::string_view base);

// ---------------------------------------------------------------------------------------------
// Shared by the workspace's file operations

// Does anything exist at `path`, without following a final link.
bool entry_exists(const fs::path& path);
// Creates `folder` with its missing parents after checking that it stays inside the root;
// "mkdir {}: {}" on failure.
WorkspaceResult<void> create_folder_inside(const fs::path& root, const fs::path& folder);
// Writes through a new temporary file beside `target` (created exclusively, never through a
// link) and renames it over `target`: "write {temp}: {}" / "rename {target}: {}".
WorkspaceResult<void> replace_file(const fs::path& target, std::string_view bytes,
                                   std::optional<fs::perms> permissions = std::nullopt);

}  // namespace orvane::data
