#include "src/data/layout_workspace/workspace_scan.hpp"

#include "platform/expected/try.hpp"
#include "platform/log/log.hpp"
#include "platform/os/files.hpp"
#include "platform/rope/utf8.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/unreadable_files.hpp"

#include <algorithm>
#include <unordered_map>

namespace orvane::data {

namespace {

std::optional<UtcMillis> last_write_millis(const fs::directory_entry& entry) {
    std::error_code error;
    const auto time = entry.last_write_time(error);
    if (error) return std::nullopt;
    const auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
}

void collect_layouts(const std::vector<WorkspaceEntry>& entries, std::vector<const WorkspaceEntry*>& out) {
    for (const WorkspaceEntry& entry : entries) {
        if (entry.kind == WorkspaceEntryKind::Folder) collect_layouts(entry.children, out);
        else if (entry.kind == WorkspaceEntryKind::Layout) out.push_back(&entry);
    }
}

void collect_folders(const std::vector<WorkspaceEntry>& entries, std::uint32_t depth, std::vector<FolderTarget>& out) {
    for (const WorkspaceEntry& entry : entries) {
        if (entry.kind != WorkspaceEntryKind::Folder) continue;
        out.push_back({entry.path, entry.name, depth});
        collect_folders(entry.children, depth + 1, out);
    }
}

// The workspace-relative path of `name` in the folder `folder_rel` ("" for the root).
std::string entry_path(const std::string& folder_rel, const std::string& name) {
    if (folder_rel.empty()) return name;
    std::string path;
    path.reserve(folder_rel.size() + 1 + name.size());
    path.append(folder_rel).append("/").append(name);
    return path;
}

}  // namespace

std::string entry_stem(std::string_view file_name) {
    if (file_name.ends_with(kLayoutSuffix)) return std::string(file_name.substr(0, file_name.size() - kLayoutSuffix.size()));
    const std::string stem = fs::path(std::string(file_name)).stem().string();
    return stem.empty() ? std::string(file_name) : stem;
}

void sort_workspace_entries(std::vector<WorkspaceEntry>& entries) {
    std::vector<std::pair<std::string, WorkspaceEntry>> folders, others;
    for (WorkspaceEntry& entry : entries) {
        auto& group = entry.kind == WorkspaceEntryKind::Folder ? folders : others;
        group.emplace_back(platform::text::to_lower(entry.name), std::move(entry));
    }
    const auto by_key = [](const auto& x, const auto& y) { return x.first < y.first; };
    std::stable_sort(folders.begin(), folders.end(), by_key);
    std::stable_sort(others.begin(), others.end(), by_key);
    entries.clear();
    for (auto& [key, entry] : folders) entries.push_back(std::move(entry));
    for (auto& [key, entry] : others) entries.push_back(std::move(entry));
}

namespace {

// The layouts a scan read, by relative path, kept for their summaries.
using ReadLayouts = std::unordered_map<std::string, LayoutFile>;
// The held layouts that stand for files a scan could neither read nor set aside, by relative path.
using HeldModules = std::unordered_map<std::string, DashboardModule>;

// Never fails: a folder that cannot be listed gives no entries (and a warning).
std::vector<WorkspaceEntry> scan_folder(const fs::path& root, const fs::path& folder, const std::string& folder_rel,
                                        ReadLayouts& read, HeldModules& kept_held, std::vector<std::string>& kept_aside,
                                        const HeldLayout& held) {
    std::vector<WorkspaceEntry> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        platform::log::warn(kWorkspaceLogTarget, "cannot read layout folder dir={}", folder.string());
        return entries;
    }
    // Listed in full first: a layout set aside below gets a new name in this folder, which a
    // listing still running might show a second time.
    std::vector<fs::directory_entry> listing;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        listing.push_back(*it);
    }
    for (const fs::directory_entry& listed : listing) {
        std::error_code status_error;
        const fs::file_status status = listed.symlink_status(status_error);
        if (status_error || fs::is_symlink(status)) continue;
        const std::string raw_name = listed.path().filename().native();
        // No workspace path may hold a control character: such an entry is not the workspace's.
        if (platform::text::has_control_character(raw_name)) continue;
        // The path is the name as the disk holds it, so that every operation on the entry reaches
        // this entry; the name is shown as valid text (two entries may be shown alike).
        const std::string name = platform::rope::utf8::sanitize(raw_name);
        const bool is_folder = fs::is_directory(status);
        if (is_folder && name.starts_with('.')) continue;
        // Dot files are listed, but not the temporary file of a save in progress or interrupted.
        if (!is_folder && platform::os::is_save_temporary(name)) continue;

        WorkspaceEntry entry;
        entry.path = entry_path(folder_rel, raw_name);
        entry.modified = last_write_millis(listed);
        if (is_folder) {
            entry.kind = WorkspaceEntryKind::Folder;
            entry.name = name;
            entry.children = scan_folder(root, listed.path(), entry.path, read, kept_held, kept_aside, held);
            for (const WorkspaceEntry& child : entry.children) entry.layout_count += child.layout_count;
        } else if (platform::rope::utf8::is_valid(raw_name) && (name.ends_with(kLayoutSuffix) || name.ends_with(".json"))) {
            auto layout = read_layout_file(root, entry.path);
            if (auto problem = why_not_a_layout(layout); !problem) {
                entry.kind = WorkspaceEntryKind::Layout;
                entry.name = layout->name;
                entry.layout_count = 1;
                read.insert_or_assign(entry.path, std::move(*layout));
            } else {
                std::string shown = name;
                // A file under the layout suffix whose text is there but does not read is kept
                // under a new name before anything (a seeded layout, the next save) can take its
                // place, and listed as that file. Other ".json" files are the trader's own.
                if (name.ends_with(kLayoutSuffix) && why_kept_aside(layout)) {
                    if (auto kept = set_aside_unreadable(listed.path(), *problem, kWorkspaceLogTarget)) {
                        kept_aside.push_back(entry.path);
                        shown = platform::rope::utf8::sanitize(kept->filename().native());
                        entry.path = entry_path(folder_rel, kept->filename().native());
                    } else if (auto open = held && entry_exists(listed.path()) ? held(entry.path) : std::nullopt) {
                        entry.kind = WorkspaceEntryKind::Layout;
                        entry.name = open->name;
                        entry.layout_count = 1;
                        kept_held.insert_or_assign(entry.path, std::move(*open));
                        entries.push_back(std::move(entry));
                        continue;
                    }
                } else {
                    platform::log::debug(kWorkspaceLogTarget, "showing non-layout json file as a regular file path={}",
                                         listed.path().string());
                }
                entry.kind = WorkspaceEntryKind::File;
                entry.name = entry_stem(shown);
            }
        } else {
            entry.kind = WorkspaceEntryKind::File;
            entry.name = entry_stem(name);
        }
        entries.push_back(std::move(entry));
    }
    sort_workspace_entries(entries);
    return entries;
}

}  // namespace

WorkspaceResult<WorkspaceSnapshot> scan_workspace(const HeldLayout& held) {
    ORVANE_TRY_BIND(auto root, workspace_root());
    WorkspaceSnapshot snapshot;
    snapshot.root = root;
    const fs::path name = root.filename().empty() ? root.parent_path().filename() : root.filename();
    snapshot.root_name = name.empty() ? relative_path_text(root) : platform::rope::utf8::sanitize(name.native());
    // Each file is read once: the reading that made an entry a layout gives its summary.
    ReadLayouts read;
    HeldModules kept_held;
    snapshot.entries = scan_folder(root, root, "", read, kept_held, snapshot.kept_aside, held);
    for (const WorkspaceEntry* entry : collect_layout_entries(snapshot.entries)) {
        if (auto it = read.find(entry->path); it != read.end()) {
            snapshot.modules.push_back(DashboardModule::from_layout_file(std::move(it->second)));
        } else if (auto open = kept_held.find(entry->path); open != kept_held.end()) {
            snapshot.modules.push_back(std::move(open->second));
        }
    }
    return snapshot;
}

std::vector<const WorkspaceEntry*> collect_layout_entries(const std::vector<WorkspaceEntry>& entries) {
    std::vector<const WorkspaceEntry*> out;
    collect_layouts(entries, out);
    return out;
}

std::vector<FolderTarget> workspace_folder_targets(const std::vector<WorkspaceEntry>& entries) {
    std::vector<FolderTarget> targets{{"", "Workspace root", 0}};
    collect_folders(entries, 1, targets);
    return targets;
}

std::optional<std::string> find_layout_by_name(const std::vector<WorkspaceEntry>& entries, std::string_view name) {
    const std::string plain = fmt::format("{}.json", name);
    const std::string suffixed = fmt::format("{}{}", name, kLayoutSuffix);
    for (const WorkspaceEntry* entry : collect_layout_entries(entries)) {
        const auto slash = entry->path.rfind('/');
        const std::string_view file =
            slash == std::string::npos ? std::string_view(entry->path) : std::string_view(entry->path).substr(slash + 1);
        if (file == plain || file == suffixed || entry->path == name) return entry->path;
    }
    return std::nullopt;
}

}  // namespace orvane::data
