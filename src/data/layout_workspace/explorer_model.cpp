/*
 * Works on the scanned workspace tree and on "/"-separated paths as plain text, keeping no state
 * between calls and never touching the disk. The walks over the tree recurse through `children` in
 * order, so their results follow the tree's own order. Filtering returns a smaller tree that can
 * be flattened into rows like the full one. After a rename or move, remap_paths sends each stored
 * path through remap_path.
 */
#include "src/data/layout_workspace/explorer_model.hpp"

#include "platform/text/unicode.hpp"
#include "src/data/layout_workspace/file_tests.hpp"

namespace orvane::data {

namespace {

constexpr std::size_t kMaxAgentFileEntries = 300;

// `needle` must already be lower-cased, as only the entry names are lowered here;
// filter_workspace_entries does that once for the whole walk.
std::vector<WorkspaceEntry> filter_lowered(const std::vector<WorkspaceEntry>& entries, const std::string& needle) {
    std::vector<WorkspaceEntry> kept;
    for (const WorkspaceEntry& entry : entries) {
        const bool matches = platform::text::to_lower(entry.name).find(needle) != std::string::npos;
        if (entry.kind != WorkspaceEntryKind::Folder) {
            if (matches) kept.push_back(entry);
            continue;
        }
        auto children = filter_lowered(entry.children, needle);
        // A folder kept for its own name still loses the children that do not match: with the
        // filter "btc", a folder "btc" holding only "notes" stays but comes out empty.
        if (!matches && children.empty()) continue;
        WorkspaceEntry folder = entry;
        folder.children = std::move(children);
        kept.push_back(std::move(folder));
    }
    return kept;
}

void flatten(const std::vector<WorkspaceEntry>& entries, std::uint32_t depth, bool expand_all,
             const std::set<std::string>& expanded, std::vector<ExplorerRow>& rows) {
    for (const WorkspaceEntry& entry : entries) {
        rows.push_back({entry.path, entry.name, entry.kind, depth});
        // A collapsed folder still gets its own row, but nothing below it does, even where a
        // folder further down is in `expanded`.
        if (entry.kind == WorkspaceEntryKind::Folder && (expand_all || expanded.contains(entry.path))) {
            flatten(entry.children, depth + 1, expand_all, expanded, rows);
        }
    }
}

// False once the list is full, which ends the whole walk.
bool add_file_entries(const std::vector<WorkspaceEntry>& entries, platform::json::Array& out) {
    for (const WorkspaceEntry& entry : entries) {
        // Tested before each entry, so `out` never grows past the limit; the false is passed up
        // through every level of the recursion.
        if (out.size() >= kMaxAgentFileEntries) return false;
        if (entry.kind == WorkspaceEntryKind::Folder) {
            if (!add_file_entries(entry.children, out)) return false;
            continue;
        }
        const bool layout = entry.kind == WorkspaceEntryKind::Layout;
        if (!layout && !is_likely_text_file(entry.path)) continue;
        platform::json::Object item;
        item.insert("path", entry.path);
        item.insert("kind", layout ? "layout" : "text");
        out.push_back(std::move(item));
    }
    return true;
}

std::string_view parent_of(std::string_view path) {
    // "a/b" gives "a"; a top-level name gives an empty parent.
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

}  // namespace

// The result points into `entries`, so it is valid only while that tree is neither changed nor
// destroyed.
const WorkspaceEntry* find_workspace_entry(const std::vector<WorkspaceEntry>& entries, std::string_view path) {
    for (const WorkspaceEntry& entry : entries) {
        if (entry.path == path) return &entry;
        if (const WorkspaceEntry* found = find_workspace_entry(entry.children, path)) return found;
    }
    return nullptr;
}

std::vector<std::string> ancestor_folders(std::string_view path) {
    std::vector<std::string> folders;
    // For "a/b/c" the slash at 3 gives "a/b", the search from 2 finds the one at 1 and gives "a",
    // and the search from 0 finds none.
    for (auto slash = path.rfind('/'); slash != std::string_view::npos; slash = path.rfind('/', slash - 1)) {
        folders.emplace_back(path.substr(0, slash));
        // With the slash at 0, `slash - 1` would wrap round to the largest value and the search
        // would start again from the end, without end.
        if (slash == 0) break;
    }
    return folders;
}

std::vector<WorkspaceEntry> filter_workspace_entries(const std::vector<WorkspaceEntry>& entries, std::string_view filter) {
    if (filter.empty()) return entries;
    return filter_lowered(entries, platform::text::to_lower(filter));
}

std::vector<ExplorerRow> flatten_visible_rows(const std::vector<WorkspaceEntry>& entries, std::uint32_t depth, bool expand_all,
                                              const std::set<std::string>& expanded) {
    std::vector<ExplorerRow> rows;
    flatten(entries, depth, expand_all, expanded, rows);
    return rows;
}

std::vector<FolderTarget> entry_move_targets(const std::vector<FolderTarget>& all_targets, std::string_view path,
                                             bool is_folder) {
    const std::string_view parent = parent_of(path);
    // The added slash keeps a sibling such as "ab" from counting as a folder inside "a".
    const std::string inside_prefix = std::string(path) + "/";
    std::vector<FolderTarget> targets;
    for (const FolderTarget& target : all_targets) {
        if (target.path == parent) continue;
        if (is_folder && (target.path == path || target.path.starts_with(inside_prefix))) continue;
        targets.push_back(target);
    }
    return targets;
}

std::string remap_path(std::string_view path, std::string_view from, std::string_view to) {
    if (path == from) return std::string(to);
    // The character after the prefix must be a slash: from "a" to "x", "a/b" becomes "x/b" while
    // "ab/c" stays. The size test comes first so that the index is in range.
    if (path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/') {
        return std::string(to) + std::string(path.substr(from.size()));
    }
    return std::string(path);
}

void remap_paths(ExplorerPaths& paths, std::string_view from, std::string_view to) {
    // The elements of a set cannot be changed in place, so a new set is built; two paths that map
    // to the same text become one.
    std::set<std::string> expanded;
    for (const std::string& path : paths.expanded) expanded.insert(remap_path(path, from, to));
    paths.expanded = std::move(expanded);
    for (std::string& path : paths.open_layouts) path = remap_path(path, from, to);
    if (paths.selected) paths.selected = remap_path(*paths.selected, from, to);
    if (paths.active) paths.active = remap_path(*paths.active, from, to);
}

platform::json::Array workspace_file_entries(const std::vector<WorkspaceEntry>& entries) {
    platform::json::Array out;
    add_file_entries(entries, out);
    return out;
}

}  // namespace orvane::data
