/*
 * Holds the workspace state file and the path rules that the workspace operations build on. The
 * state is read from disk whenever it is needed and written back whole, so the root and the active
 * layout follow the file and no copy is kept in memory. A relative path passes two stages:
 * `workspace_join_relative` judges its text, and the `ensure_` functions then compare real paths
 * after links are resolved. The second stage is needed because a harmless looking name can be a
 * link to somewhere else.
 */
#include "src/data/layout_workspace/workspace_paths.hpp"

#include "platform/crypto/crypto.hpp"
#include "platform/expected/try.hpp"
#include "platform/log/log.hpp"
#include "platform/os/files.hpp"
#include "platform/os/folders.hpp"
#include "platform/rope/utf8.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/unreadable_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace orvane::data {

namespace {

namespace json = platform::json;


tl::unexpected<AppError> fail_storage(std::string_view verb, const fs::path& path, const std::error_code& error) {
    return tl::unexpected(AppError::storage(fmt::format("{} {}: {}", verb, path.string(), error.message())));
}

// Whole components of `path` start with those of `root`.
bool starts_with_components(const fs::path& path, const fs::path& root) {
    // Compares name by name, not character by character, so "/ws2/a" does not count as lying under
    // "/ws". Equal paths do count.
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

// `text` with "<root>/" dropped before every path below the root and the root itself as ".". The
// root ends a path where none can go on: at the end, white space or punctuation.
std::string without_root(std::string text, std::string_view root) {
    while (root.size() > 1 && root.ends_with('/')) root.remove_suffix(1);
    // With "/" as the root each slash in the text would match, so the text is returned as it came.
    if (root.size() <= 1) return text;
    constexpr std::string_view kPathEnds = " \t\n:;,)'\"";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, from)) {
        const std::size_t after = at + root.size();
        // Copies what lies between the last match and this one, then moves `from` past the match
        // so the search goes forward. With root "/ws", "read /ws/a.txt: in /ws" becomes "read
        // a.txt: in .": the first match is followed by a slash, which is dropped too, and the
        // second stands at the end.
        out.append(text, from, at - from);
        from = after;
        if (after < text.size() && text[after] == '/') ++from;
        else if (after == text.size() || kPathEnds.find(text[after]) != std::string_view::npos) out += '.';
        else out.append(root);  // only the start of another name ("/ws" in "/ws2")
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::optional<std::string> read_text_file(const fs::path& path) {
    auto bytes = platform::os::read_file(path);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

fs::path state_file_path(const fs::path& config_dir) { return config_dir / "workspace.json"; }

// The workspace state `text` holds, or why it does not read.
tl::expected<WorkspaceState, std::string> read_workspace_state(std::string_view text) {
    // Checked before parsing, so damaged bytes are reported as such and no broken path reaches the
    // state.
    if (!platform::rope::utf8::is_valid(text)) return tl::unexpected(std::string("stream did not contain valid UTF-8"));
    auto state = json::from_text<WorkspaceState>(text);
    if (!state) return tl::unexpected(state.error().to_string());
    return std::move(*state);
}

// The same reading turned round for `may_replace`: the reason when the text is bad, none when it
// is good. Sharing the reader keeps the load and the save in agreement about what is damaged.
std::optional<std::string> workspace_state_problem(std::string_view text) {
    auto state = read_workspace_state(text);
    if (state) return std::nullopt;
    return std::move(state).error();
}

}  // namespace

bool entry_exists(const fs::path& path) {
    // `symlink_status` does not follow links, so a link whose target is gone still exists here and
    // blocks its name. A path whose status cannot be read counts as missing.
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

WorkspaceResult<fs::path> workspace_config_dir() {
    auto base = platform::os::config_dir();
    if (!base) return tl::unexpected(AppError::storage("cannot determine config directory"));
    return *base / "orvane";
}

// Never fails: without a configuration folder, a readable file or valid content the caller gets a
// default state, and with it `workspace_root` falls back to the "dashboards" folder.
WorkspaceState load_workspace_state() {
    auto config = workspace_config_dir();
    if (!config) return {};
    const fs::path path = state_file_path(*config);
    auto text = read_text_file(path);
    if (!text) return {};
    auto state = read_workspace_state(*text);
    if (state) return std::move(*state);
    const std::string problem = std::move(state).error();
    platform::log::warn(kWorkspaceLogTarget, "ignoring invalid workspace state error={} path={}", problem, path.string());
    (void)set_aside_unreadable(path, problem, kWorkspaceLogTarget);
    return {};
}

WorkspaceResult<void> replace_file(const fs::path& target, std::string_view bytes, std::optional<fs::perms> permissions) {
    // Left unset when the caller names no permissions; 0666 is then the only mode passed on.
    std::optional<unsigned> exact;
    if (permissions) exact = static_cast<unsigned>(*permissions);
    auto saved = platform::os::save_file(target, bytes, 0666, exact);
    if (saved) return {};
    const auto& error = saved.error();
    // The step decides which path the message names: a failed rename concerns the target, while an
    // earlier failure concerns the temporary file.
    if (error.step == platform::os::SaveError::Step::rename) {
        return tl::unexpected(
            AppError::storage(fmt::format("rename {}: {}", target.string(), platform::os::error_text(error.code))));
    }
    return tl::unexpected(
        AppError::storage(fmt::format("write {}: {}", error.temporary.string(), platform::os::error_text(error.code))));
}

WorkspaceResult<void> save_workspace_state(const WorkspaceState& state) {
    ORVANE_TRY_BIND(auto config, workspace_config_dir());
    std::error_code error;
    fs::create_directories(config, error);
    if (error) return fail_storage("mkdir", config, error);
    // A workspace path that is not valid UTF-8 would be stored with U+FFFD in its place and name
    // the entry shown like it after a restart: such paths are not remembered.
    const auto not_text = [](const std::string& path) { return !platform::rope::utf8::is_valid(path); };
    // The filtering is done on a copy, so the caller's state keeps its paths for the running
    // session.
    WorkspaceState stored = state;
    std::erase_if(stored.expanded_folders, not_text);
    if (stored.active_layout && not_text(*stored.active_layout)) stored.active_layout.reset();
    const fs::path path = state_file_path(config);
    // Comes before the replacement, as a damaged file in place would otherwise be lost. A refusal
    // ends the save without writing.
    if (auto kept = may_replace(path, workspace_state_problem, kWorkspaceLogTarget); !kept)
        return tl::unexpected(AppError::not_kept_aside(std::move(kept).error()));
    ORVANE_TRY(replace_file(path, json::to_pretty(stored)));
    forget_unkept_file(path);
    return {};
}

std::optional<std::string> workspace_active_layout() { return load_workspace_state().active_layout; }

WorkspaceResult<void> workspace_set_active_layout(std::optional<std::string> path) {
    // The file is written whole, so the present state is loaded first to carry the other fields
    // over. The setters here must run one after another: two that overlap would each write back
    // what they loaded, and the later one would undo the earlier.
    WorkspaceState state = load_workspace_state();
    state.active_layout = std::move(path);
    return save_workspace_state(state);
}

WorkspaceResult<void> workspace_set_expanded_folders(const std::vector<std::string>& folders) {
    WorkspaceState state = load_workspace_state();
    state.expanded_folders = folders;
    return save_workspace_state(state);
}

WorkspaceResult<fs::path> workspace_root() {
    const WorkspaceState state = load_workspace_state();
    ORVANE_TRY_BIND(auto config, workspace_config_dir());
    // A stored root wins over the default folder. The path is returned as it stands, with links
    // unresolved, which is why the checks below resolve the root themselves.
    const fs::path root = state.root ? fs::path(*state.root) : config / "dashboards";
    std::error_code error;
    // Creates the folder if it is missing, because the callers' checks resolve the root's real
    // path and fail when it does not exist. An existing folder is no error.
    fs::create_directories(root, error);
    if (error) return fail_storage("create", root, error);
    return root;
}

WorkspaceResult<fs::path> workspace_set_root(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return fail_storage("create", folder, error);
    // Stores the real path, so the tests below cannot be passed by choosing a link to a refused
    // folder. `canonical` needs an existing path, hence the creation first.
    const fs::path canonical = fs::canonical(folder, error);
    if (error) return fail_storage("canonicalize", folder, error);

    // The workspace is readable and writable by the agent's file directives: it must not take in
    // the home folder or the folder that holds the program's sessions and keys.
    if (auto config = workspace_config_dir()) {
        // `weakly_canonical` also accepts a path that does not exist, as the configuration folder
        // may not have been made yet.
        const fs::path config_canonical = fs::weakly_canonical(*config, error);
        // Refuses the configuration folder and each folder above it: with
        // "/home/u/.config/orvane", the choice "/home/u/.config" is a leading part and is turned
        // down. A folder below it, such as the default "dashboards", is allowed.
        if (!error && starts_with_components(config_canonical, canonical)) {
            return tl::unexpected(AppError::invalid_request(
                fmt::format("a workspace folder cannot hold the program's configuration folder: {}", canonical.string())));
        }
    }
    if (auto home = platform::os::home_dir()) {
        const fs::path home_canonical = fs::weakly_canonical(*home, error);
        // Only the home folder itself is refused by this test; a folder inside it is an ordinary
        // choice.
        if (!error && home_canonical == canonical) {
            return tl::unexpected(
                AppError::invalid_request(fmt::format("a workspace folder cannot be the home folder: {}", canonical.string())));
        }
    }

    WorkspaceState state = load_workspace_state();
    state.root = canonical.string();
    // These paths are relative to the old root and could name unrelated entries under the new one.
    state.expanded_folders.clear();
    state.active_layout.reset();
    // The change takes effect here, since `workspace_root` reads the root from the saved state. If
    // saving fails, the old root stays in use.
    ORVANE_TRY(save_workspace_state(state));
    platform::log::info(kWorkspaceLogTarget, "layout workspace changed root={}", canonical.string());
    return canonical;
}

WorkspaceResult<fs::path> workspace_join_relative(const fs::path& root, std::string_view rel) {
    // The empty path stands for the workspace root, so callers that must not touch the root have
    // to test for it.
    if (rel.empty()) return root;
    auto invalid = [&] { return tl::unexpected(AppError::storage(fmt::format("invalid {} path: {}", "workspace", rel))); };
    // Needed because appending an absolute path with `/=` would replace the root altogether.
    if (rel.front() == '/') return invalid();
    // A name holding a line break, NUL or another control character is no name of the workspace,
    // wherever the path came from.
    if (platform::text::has_control_character(rel)) {
        return tl::unexpected(AppError::storage("invalid workspace path: names cannot hold control characters"));
    }
    fs::path joined = root;
    bool first = true;
    std::size_t start = 0;
    // Cuts the text at each slash; `min` turns "not found" into the end of the text. For "a/b" the
    // rounds give "a" from 0 and "b" from 2, then `start` is 4 and the loop ends. Empty segments
    // add nothing, so "a//b" and "a/b/" both join as "a/b".
    while (start <= rel.size()) {
        const std::size_t end = std::min(rel.find('/', start), rel.size());
        const std::string_view segment = rel.substr(start, end - start);
        // ".." is refused at any depth, also where it would stay inside, as in "a/../b". A "." is
        // refused only as the first name.
        if (segment == ".." || (first && segment == ".")) return invalid();
        if (!segment.empty()) {
            joined /= std::string(segment);
            first = false;
        }
        start = end + 1;
    }
    return joined;
}

// `existing` is what gets tested and must exist, or resolving it fails. `path` serves only the
// message, so callers can test a parent folder or an opened file and still name the entry that was
// asked for.
WorkspaceResult<void> ensure_resolves_inside(const fs::path& root, const fs::path& existing, const fs::path& path) {
    std::error_code error;
    const fs::path canonical_root = fs::canonical(root, error);
    if (error) return fail_storage("canonicalize workspace", root, error);
    const fs::path canonical = fs::canonical(existing, error);
    if (error) return fail_storage("canonicalize", existing, error);
    if (!starts_with_components(canonical, canonical_root)) {
        return tl::unexpected(AppError::invalid_request(fmt::format("path escapes the layout workspace: {}", path.string())));
    }
    return {};
}

WorkspaceResult<void> ensure_inside_workspace(const fs::path& root, const fs::path& path) {
    return ensure_resolves_inside(root, path, path);
}

WorkspaceResult<void> ensure_creatable_inside_workspace(const fs::path& root, const fs::path& path) {
    fs::path existing = path;
    // Climbs to the nearest entry that exists: for "/ws/new/deep" with only "/ws" present, "/ws"
    // is tested. The last condition ends the climb at "/", which is its own parent.
    while (!entry_exists(existing) && existing.has_parent_path() && existing.parent_path() != existing) {
        existing = existing.parent_path();
    }
    return ensure_resolves_inside(root, existing, path);
}

WorkspaceResult<void> create_folder_inside(const fs::path& root, const fs::path& folder) {
    // Tested before creating, so no folder is made through a link that leads out of the workspace.
    // The test after it looks at the finished folder, since the links on the way may have changed
    // in the meantime.
    if (auto inside = ensure_creatable_inside_workspace(root, folder); !inside) return inside;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return fail_storage("mkdir", folder, error);
    return ensure_inside_workspace(root, folder);
}

WorkspaceResult<fs::path> workspace_resolve_path(std::string_view rel) {
    ORVANE_TRY_BIND(auto root, workspace_root());
    auto joined = workspace_join_relative(root, rel);
    if (!joined) return joined;
    // A missing entry cannot be resolved, so it is judged by its nearest existing parent.
    ORVANE_TRY(entry_exists(*joined) ? ensure_inside_workspace(root, *joined) : ensure_creatable_inside_workspace(root, *joined));
    return joined;
}

std::vector<std::string> path_component_texts(const fs::path& path) {
    std::vector<std::string> texts;
    for (const fs::path& component : path) {
        if (component.empty()) continue;
        // For showing only: bytes that are not UTF-8 are replaced, so the result may no longer
        // name the entry on disk.
        texts.push_back(platform::rope::utf8::sanitize(component.native()));
    }
    return texts;
}

std::string relative_path_text(const fs::path& path) {
    std::string text;
    for (const std::string& component : path_component_texts(path)) {
        // An absolute path has "/" as its first component, and testing the last character keeps
        // "/a/b" from becoming "//a/b".
        if (!text.empty() && text.back() != '/') text += '/';
        text += component;
    }
    return text;
}

std::string relative_to_root(const fs::path& root, const fs::path& path) {
    auto p = path.begin();
    // A path outside the root skips nothing and comes back whole. The root itself gives the empty
    // text, which `workspace_join_relative` turns into the root again.
    if (starts_with_components(path, root)) {
        for (auto r = root.begin(); r != root.end(); ++r) {
            if (!r->empty()) ++p;
        }
    }
    std::string rel;
    for (; p != path.end(); ++p) {
        if (p->empty()) continue;
        if (!rel.empty() && rel.back() != '/') rel += '/';
        // Adds the raw bytes, unlike `relative_path_text`, so the result still names the same
        // entry when it is joined to the root again: "/ws/a/b.md" under "/ws" gives "a/b.md".
        rel += p->native();
    }
    return rel;
}

bool path_at_or_under(std::string_view path, std::string_view base) {
    // The slash test keeps "charts2" from counting as under "charts", while "charts/a" does. The
    // size test must come first, as it keeps `path[base.size()]` in range. An empty base matches
    // the empty path, not each relative one.
    return path == base || (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/');
}

std::string workspace_relative_text(const fs::path& root, std::string_view text) {
    std::string out = without_root(std::string(text), root.string());
    std::error_code error;
    const fs::path canonical = fs::canonical(root, error);
    // A text may name the root as it was given or by its real path. When a link makes the two
    // differ, a second pass removes the other spelling; if the root cannot be resolved, the first
    // pass has to do.
    if (!error && canonical != root) out = without_root(std::move(out), canonical.string());
    return out;
}

}  // namespace orvane::data
