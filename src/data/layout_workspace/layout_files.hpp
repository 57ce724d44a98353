// Layout files: one JSON file per dashboard in the layout workspace, holding its pane tree and
// a little metadata, written as
//   {"version": 1, "name": ..., "tree": ..., "created_at": ..., "updated_at": ...}
// pretty-printed, times as RFC 3339 in UTC with "+00:00". Reading is lenient (a bare pane tree
// and older files still open); writing is atomic and keeps the creation time.
#pragma once

#include "src/data/layout_workspace/workspace_paths.hpp"
#include "src/data/unreadable_files.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {

inline constexpr std::string_view kLayoutSuffix = ".orvane.json";

// Unix milliseconds, UTC.
using UtcMillis = std::int64_t;

struct LayoutFile {
    std::string path;  // workspace-relative, as passed to the reader
    std::string name;
    platform::json::Value tree;  // not yet checked against the pane tree form
    UtcMillis created_at = 0;
    UtcMillis updated_at = 0;
};

// The summary of one layout that the main view keeps in its list of dashboards.
struct DashboardModule {
    std::string name;
    std::optional<std::string> id;  // the layout's relative path
    std::optional<std::string> description;
    std::string created_at;  // RFC 3339
    std::string updated_at;
    platform::json::Value layout;

    static DashboardModule from_layout_file(LayoutFile&& file);
};

WorkspaceResult<LayoutFile> read_layout_file(const fs::path& root, std::string_view rel);
// Whether a failed `read_layout_file` means the file is there but its text does not read (not
// UTF-8, not JSON, past the reader's depth limit, no layout in it), rather than that it cannot
// be opened.
bool layout_text_unreadable(const AppError& error);
// Why a layout file read as `layout` cannot be shown as a dashboard, if it cannot: it does not
// read as a layout file, or its tree is no pane tree (shown, it would be an empty dashboard whose
// first change is saved over the file).
std::optional<std::string> why_not_a_layout(const WorkspaceResult<LayoutFile>& layout);
// The same for a file that is there but whose text does not make a dashboard: the file to keep
// aside before anything takes its place. None when it reads, or cannot be opened at all.
std::optional<std::string> why_kept_aside(const WorkspaceResult<LayoutFile>& layout);
WorkspaceResult<void> workspace_write_layout_file(const fs::path& root, std::string_view rel, const platform::json::Value& tree,
                                                  UtcMillis created_at);
// Saves into an existing layout file, keeping its creation time when it reads as a layout file.
// A file there that does not read as a dashboard is set aside first; one that cannot be set aside
// is never written over: the save fails with "keep aside {}: {}" (the file, the system's text),
// the error's `unkept` naming the file and why. Every later save of it fails so until it reads
// again or can be moved.
WorkspaceResult<void> workspace_save_layout(std::string_view rel, const platform::json::Value& tree);
// The same save, made only when the file there does not read as a dashboard (reading it once):
// true when it was written, false when the file reads (or cannot be opened) and was left alone.
WorkspaceResult<bool> workspace_save_over_unreadable_layout(std::string_view rel, const platform::json::Value& tree);
WorkspaceResult<LayoutFile> workspace_create_layout(std::string_view folder_rel, std::string_view name);
bool workspace_is_layout_file(std::string_view rel);

// One empty pane: {"kind": "pane", "id": <new UUID>, "data": {"type": "Empty", "config": {}}}.
platform::json::Value new_layout_tree();

// A file-name-safe single name: trimmed, no "/" "\" or other reserved characters, no trailing
// dots (unless it starts with one), never "", "." or "..".
std::string sanitize_entry_name(std::string_view text);
std::string layout_stem(std::string_view text);
std::string layout_name_from_path(std::string_view rel);
fs::path unique_layout_path(const fs::path& folder, std::string_view stem, std::string_view suffix);
std::optional<UtcMillis> parse_layout_timestamp(const platform::json::Value* value);
// "2025-01-31T12:00:00+00:00", with ".mmm" when the milliseconds are not zero.
std::string format_layout_timestamp(UtcMillis ms);
bool looks_like_uuid(std::string_view text);

}  // namespace orvane::data
