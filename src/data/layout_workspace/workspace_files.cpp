/*
 * Carries out reads, writes, moves, renames, copies and deletions inside the workspace folder. An
 * operation joins the relative path to the current root as plain text, then checks where the path
 * really leads on disk, and only then touches the entry. New entries are made with calls that fail
 * when the name is taken, so a name chosen as free a moment earlier cannot overwrite something
 * that appeared since. The root is looked up anew for each call that is not handed one, and
 * failures come back as `AppError` values.
 */
#include "src/data/layout_workspace/workspace_files.hpp"

#include "platform/expected/try.hpp"
#include "platform/log/log.hpp"
#include "platform/os/files.hpp"
#include "platform/os/process.hpp"
#include "platform/rope/utf8.hpp"
#include "platform/text/unicode.hpp"
#include "platform/time/time.hpp"
#include "src/data/layout_workspace/layout_files.hpp"
#include "src/data/layout_workspace/workspace_scan.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvane::data {

namespace {


// For the plain error numbers of system calls; the overload below takes the `std::error_code` of
// the filesystem library. Both build the same "verb path: reason" text.
tl::unexpected<AppError> fail(std::string_view verb, const fs::path& path, int error) {
    return tl::unexpected(AppError::storage(fmt::format("{} {}: {}", verb, path.string(), platform::os::error_text(error))));
}

tl::unexpected<AppError> fail(std::string_view verb, const fs::path& path, const std::error_code& error) {
    return tl::unexpected(AppError::storage(fmt::format("{} {}: {}", verb, path.string(), error.message())));
}

// Gives the root for the root itself, so asking for the folder of an entry does not lead above the
// workspace: "/ws/a.md" gives "/ws", and so does "/ws".
fs::path parent_or_root(const fs::path& root, const fs::path& path) {
    return path == root || !path.has_parent_path() ? root : path.parent_path();
}

// Joins `rel` below the current root.
struct Resolved {
    fs::path root;
    fs::path path;
};
// Works on the text of the path and does not follow links. A caller still has to run
// `ensure_inside_workspace` or `create_folder_inside` before it reads or changes anything at
// `path`.
WorkspaceResult<Resolved> resolve(std::string_view rel) {
    ORVANE_TRY_BIND(auto root, workspace_root());
    ORVANE_TRY_BIND(auto path, workspace_join_relative(root, rel));
    return Resolved{std::move(root), std::move(path)};
}

WorkspaceResult<std::string> read_bytes(const fs::path& path) {
    auto bytes = platform::os::read_file(path);
    if (!bytes) return fail("read", path, bytes.error());
    return std::move(*bytes);
}

// Creates a new file that must not exist yet (never through a link) holding `bytes`.
WorkspaceResult<void> create_new_file(const fs::path& path, std::string_view bytes) {
    // O_EXCL makes the test for an existing entry and the creation one step. If the name was taken
    // after the caller looked, this fails with EEXIST and the other file keeps its content.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return fail("write", path, errno);
    if (auto written = platform::os::write_all(fd, bytes); !written) {
        ::close(fd);
        return fail("write", path, written.error());
    }
    // Some file systems report a failed write only on close, so success is not returned before
    // this is known.
    if (::close(fd) != 0) return fail("write", path, errno);
    return {};
}

}  // namespace

std::string entry_suffix(std::string_view rel) {
    // Tested before the general rule because `extension()` sees only the last dot: for
    // "main.orvane.json" it would give ".json" and lose half of the suffix.
    if (rel.ends_with(kLayoutSuffix)) return std::string(kLayoutSuffix);
    const std::string extension = fs::path(std::string(rel)).extension().native();
    return platform::rope::utf8::sanitize(extension);
}

fs::path unique_file_path(const fs::path& folder, std::string_view name) {
    fs::path candidate = folder / std::string(name);
    // Links are not followed by this test, so a link that points nowhere also counts as a taken
    // name.
    if (!entry_exists(candidate)) return candidate;
    const fs::path as_path(std::string{name});
    std::string stem = as_path.stem().native();
    if (stem.empty()) stem = std::string(name);
    // The number goes between stem and extension: when "notes.md" is taken the next tries are
    // "notes 2.md" and "notes 3.md". A name such as ".env" has no extension by the library's rules
    // and becomes ".env 2".
    const std::string extension = as_path.extension().native();
    for (std::uint64_t counter = 2;; ++counter) {
        candidate = folder / fmt::format("{} {}{}", stem, counter, extension);
        // The name is free only at this moment; whoever creates the file must still use a call
        // that refuses an existing one.
        if (!entry_exists(candidate)) return candidate;
    }
}

WorkspaceResult<std::string> workspace_read_file(std::string_view rel) {
    ORVANE_TRY_BIND(auto at, resolve(rel));
    // Resolves links before the read, so a link inside the workspace that points out of it is
    // refused.
    ORVANE_TRY(ensure_inside_workspace(at.root, at.path));
    return read_bytes(at.path);
}

WorkspaceResult<void> write_file_under_root(const fs::path& root, std::string_view rel, std::string_view bytes,
                                            bool create_folders) {
    ORVANE_TRY_BIND(auto path, workspace_join_relative(root, rel));
    // Stays unset for a new file. For an existing one it carries the present mode over to the
    // replacement, which would otherwise get the mode of a fresh file.
    std::optional<fs::perms> permissions;
    if (entry_exists(path)) {
        ORVANE_TRY(ensure_inside_workspace(root, path));
        std::error_code error;
        // `status` follows links, so a link to a folder is refused as a folder too.
        const auto status = fs::status(path, error);
        if (fs::is_directory(status)) {
            return tl::unexpected(AppError::invalid_request(fmt::format("\"{}\" is a folder", rel)));
        }
        if (!error) permissions = status.permissions();
    }
    const fs::path folder = parent_or_root(root, path);
    // With `create_folders` missing parents are made. Without it a missing parent is an error,
    // because the check in the other branch resolves the real path and that fails for a folder
    // that does not exist.
    if (create_folders) {
        ORVANE_TRY(create_folder_inside(root, folder));
    } else if (auto inside = ensure_inside_workspace(root, folder); !inside) {
        return inside;
    }
    return replace_file(path, bytes, permissions);
}

WorkspaceResult<void> workspace_write_file(std::string_view rel, std::string_view bytes) {
    ORVANE_TRY_BIND(auto root, workspace_root());
    // Passing true means that writing "a/b/c.md" also makes the folders "a" and "a/b" when they
    // are missing.
    return write_file_under_root(root, rel, bytes, true);
}

WorkspaceResult<void> workspace_append_file(std::string_view rel, std::string_view bytes) {
    ORVANE_TRY_BIND(auto at, resolve(rel));
    // A missing entry has no real path to check yet, so its parent folder is created and checked
    // instead. An existing one is checked itself.
    if (!entry_exists(at.path)) {
        ORVANE_TRY(create_folder_inside(at.root, parent_or_root(at.root, at.path)));
    } else {
        ORVANE_TRY(ensure_inside_workspace(at.root, at.path));
        std::error_code error;
        if (fs::is_directory(at.path, error)) {
            return tl::unexpected(AppError::invalid_request(fmt::format("\"{}\" is a folder", rel)));
        }
    }
    // O_NOFOLLOW refuses a link as the last part of the path, even one that leads to a place
    // inside the workspace and passed the check above. O_APPEND makes each write go to the end of
    // the file as it is then, also when another process has added to it.
    const int fd = ::open(at.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return fail("open", at.path, errno);
    // What was opened is what counts: re-check it on the descriptor itself.
    std::error_code error;
    // On Linux this link names the file the descriptor really refers to. It shows when a parent
    // folder was exchanged for a link between the check above and the open.
    const fs::path opened = fs::read_symlink(fmt::format("/proc/self/fd/{}", fd), error);
    if (!error) {
        // Tests the opened path but hands over `at.path` for the message, so an error names the
        // entry the caller asked for.
        if (auto inside = ensure_resolves_inside(at.root, opened, at.path); !inside) {
            ::close(fd);
            return inside;
        }
    }
    if (auto written = platform::os::write_all(fd, bytes); !written) {
        ::close(fd);
        return fail("append", at.path, written.error());
    }
    ::close(fd);
    return {};
}

WorkspaceResult<std::string> workspace_create_file(std::string_view folder_rel, std::string_view name) {
    ORVANE_TRY_BIND(auto at, resolve(folder_rel));
    ORVANE_TRY(create_folder_inside(at.root, at.path));
    // The name is cleaned before it is numbered, so the test for a free name sees the name that
    // will be used. The result can differ from what was typed, and callers must go on with the
    // returned path.
    const fs::path file = unique_file_path(at.path, sanitize_entry_name(name));
    ORVANE_TRY(create_new_file(file, {}));
    return relative_to_root(at.root, file);
}

WorkspaceResult<std::string> workspace_create_folder(std::string_view parent_rel, std::string_view name) {
    ORVANE_TRY_BIND(auto at, resolve(parent_rel));
    ORVANE_TRY(create_folder_inside(at.root, at.path));
    const std::string clean = sanitize_entry_name(name);
    fs::path candidate = at.path / clean;
    // A folder has no extension, so the number goes after the whole name: "v1.2" becomes "v1.2 2",
    // where `unique_file_path` would make "v1 2.2".
    for (std::uint64_t counter = 2; entry_exists(candidate); ++counter) {
        candidate = at.path / fmt::format("{} {}", clean, counter);
    }
    // `mkdir` fails if the name was taken since the loop; `create_directories` would accept the
    // existing folder and report success.
    if (::mkdir(candidate.c_str(), 0777) != 0) return fail("mkdir", candidate, errno);
    return relative_to_root(at.root, candidate);
}

// `destination_rel` names the folder to move into, not the new path: the entry keeps its own name
// there. An entry of that name already in the folder stops the move; nothing is replaced or
// numbered.
WorkspaceResult<std::string> workspace_move_entry(std::string_view rel, std::string_view destination_rel) {
    ORVANE_TRY_BIND(auto root, workspace_root());
    ORVANE_TRY_BIND(auto source, workspace_join_relative(root, rel));
    ORVANE_TRY_BIND(auto destination, workspace_join_relative(root, destination_rel));

    ORVANE_TRY(ensure_inside_workspace(root, source));
    if (!entry_exists(source)) return tl::unexpected(AppError::not_found(std::string(rel)));
    // The destination has to exist before the containment test below, since `canonical` fails on a
    // missing path.
    ORVANE_TRY(create_folder_inside(root, destination));

    std::error_code error;
    // Looks at the entry itself, not at what a link leads to. A link to a folder is moved as a
    // link and cannot contain its destination, so it skips this test.
    if (fs::is_directory(fs::symlink_status(source, error))) {
        // Both sides are resolved first, so a destination that reaches back into the source
        // through a link is still recognised.
        const fs::path canonical_source = fs::canonical(source, error);
        if (error) return fail("canonicalize", source, error);
        const fs::path canonical_destination = fs::canonical(destination, error);
        if (error) return fail("canonicalize", destination, error);
        auto d = canonical_destination.begin();
        bool inside_source = true;
        // The destination lies inside the source when it starts with all of the source's
        // components. Source "/ws/a" with destination "/ws/a/b" matches throughout and is refused,
        // as is "/ws/a" itself; "/ws/ab" differs at the second name and is allowed. The end test
        // comes first because `d` may run out before `s`.
        for (auto s = canonical_source.begin(); s != canonical_source.end(); ++s, ++d) {
            if (d == canonical_destination.end() || *d != *s) {
                inside_source = false;
                break;
            }
        }
        if (inside_source) return tl::unexpected(AppError::invalid_request("cannot move a folder into itself"));
    }
    const fs::path file_name = source.filename();
    if (file_name.empty()) return tl::unexpected(AppError::invalid_request("invalid source path"));
    const fs::path target = destination / file_name;
    // For the message only; `target` keeps the raw bytes, so a name that is not UTF-8 moves
    // unchanged.
    const std::string name_text = platform::rope::utf8::sanitize(file_name.native());
    auto exists = [&] {
        return tl::unexpected(
            AppError::invalid_request(fmt::format("\"{}\" already exists in the destination folder", name_text)));
    };
    if (entry_exists(target)) return exists();
    // The test above only catches the usual case early. This call decides, and an entry that
    // appeared in between gives EEXIST and the same message.
    if (auto moved = platform::os::rename_without_replacing(source, target); !moved) {
        const int code = moved.error();
        if (code == EEXIST) return exists();
        return fail("move", source, code);
    }
    return relative_to_root(root, target);
}

WorkspaceResult<std::string> workspace_rename_entry(std::string_view rel, std::string_view new_name) {
    ORVANE_TRY_BIND(auto at, resolve(rel));
    ORVANE_TRY(ensure_inside_workspace(at.root, at.path));
    if (!entry_exists(at.path)) return tl::unexpected(AppError::not_found(std::string(rel)));
    // Its parent lies outside the workspace: the root is renamed by choosing another folder.
    if (at.path == at.root) return tl::unexpected(AppError::invalid_request("cannot rename the workspace root"));

    const fs::path folder = parent_or_root(at.root, at.path);
    std::error_code error;
    const bool is_folder = fs::is_directory(fs::symlink_status(at.path, error));
    // The suffix is taken from the old name and put back below, so a rename cannot turn a layout
    // into another kind of file. Folders have none, and dots in their names are ordinary
    // characters.
    const std::string suffix = is_folder ? std::string() : entry_suffix(rel);
    std::string name = sanitize_entry_name(new_name);
    // The suffix may be typed or left out: renaming "main.orvane.json" to "alt" or to
    // "alt.orvane.json" gives "alt.orvane.json" both times. Another ending is kept as part of the
    // name, so "a.md" renamed to "b.txt" becomes "b.txt.md".
    if (!suffix.empty() && name.ends_with(suffix)) {
        name.resize(name.size() - suffix.size());
        while (!name.empty() && name.back() == '.') name.pop_back();
        name = std::string(platform::text::trim(name));
        // Happens when the cleaned name was the suffix alone or had only dots and spaces before
        // it; going on would create a file named just by its suffix.
        if (name.empty()) return tl::unexpected(AppError::invalid_request("a file name is required"));
    }
    const fs::path target = folder / (name + suffix);
    // Must come before the test for a taken name, which would find the entry itself and report an
    // unchanged name as a collision.
    if (target == at.path) return std::string(rel);
    auto exists = [&] {
        return tl::unexpected(AppError::invalid_request(
            fmt::format("\"{}\" already exists in this folder", platform::rope::utf8::sanitize(target.filename().native()))));
    };
    if (entry_exists(target)) return exists();
    if (auto moved = platform::os::rename_without_replacing(at.path, target); !moved) {
        const int code = moved.error();
        if (code == EEXIST) return exists();
        return fail("rename", at.path, code);
    }
    return relative_to_root(at.root, target);
}

WorkspaceResult<void> workspace_delete_entry(std::string_view rel) {
    ORVANE_TRY_BIND(auto at, resolve(rel));
    // An empty `rel` resolves to the root, so without this test an empty path would delete the
    // whole workspace.
    if (at.path == at.root) return tl::unexpected(AppError::invalid_request("cannot delete the workspace root"));
    ORVANE_TRY(ensure_inside_workspace(at.root, at.path));
    if (!entry_exists(at.path)) return {};
    std::error_code error;
    // Deletes a folder with all it holds, but removes a link as a link and leaves its target
    // alone.
    fs::remove_all(at.path, error);
    if (error) return fail("delete", at.path, error);
    platform::log::info(kWorkspaceLogTarget, "deleted layout entry path={}", rel);
    return {};
}

WorkspaceResult<std::string> workspace_duplicate_entry(std::string_view rel) {
    ORVANE_TRY_BIND(auto at, resolve(rel));
    ORVANE_TRY(ensure_inside_workspace(at.root, at.path));
    std::error_code error;
    // The type is read without following links, so links are refused along with folders.
    if (!fs::is_regular_file(fs::symlink_status(at.path, error))) {
        return tl::unexpected(AppError::invalid_request("only files can be duplicated"));
    }
    const fs::path folder = parent_or_root(at.root, at.path);
    const std::string suffix = entry_suffix(rel);
    const std::string file_name = platform::rope::utf8::sanitize(at.path.filename().native());

    // A file that reads as a layout is written anew from its tree with the present time, and the
    // copy is named after the layout's own name, not the file name. A file that does not read as
    // one goes on to the byte copy below.
    if (auto layout = read_layout_file(at.root, rel)) {
        const fs::path target = unique_layout_path(folder, sanitize_entry_name(layout->name + " copy"), suffix);
        const std::string target_rel = relative_to_root(at.root, target);
        ORVANE_TRY(workspace_write_layout_file(at.root, target_rel, layout->tree, platform::time::now_ms()));
        return target_rel;
    }
    const fs::path target = unique_layout_path(folder, sanitize_entry_name(entry_stem(file_name) + " copy"), suffix);
    ORVANE_TRY_BIND(auto bytes, read_bytes(at.path));
    // Creates the copy exclusively, so an entry that took the chosen name in the meantime gives an
    // error and is not overwritten.
    ORVANE_TRY(create_new_file(target, bytes));
    return relative_to_root(at.root, target);
}

WorkspaceResult<void> workspace_reveal_in_explorer(std::string_view rel) {
    ORVANE_TRY_BIND(auto at, resolve(rel));
    // A missing entry is shown by the folder it would be in.
    fs::path shown_path = at.path;
    // An existing entry is checked by its own real path. Otherwise the loop climbs to the nearest
    // existing folder and stops at the root at the latest: for "a/b/c.md" with only "a" present,
    // "a" is shown. That folder needs its own check because it may be a link out of the workspace.
    if (entry_exists(at.path)) {
        ORVANE_TRY(ensure_inside_workspace(at.root, at.path));
    } else {
        while (shown_path != at.root && !entry_exists(shown_path)) shown_path = parent_or_root(at.root, shown_path);
        ORVANE_TRY(ensure_inside_workspace(at.root, shown_path));
    }
    if (auto shown = platform::os::reveal_in_file_manager(shown_path); !shown) {
        return tl::unexpected(AppError::storage(fmt::format("open file manager: {}", shown.error())));
    }
    return {};
}

}  // namespace orvane::data
