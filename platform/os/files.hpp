// Whole-file reads, and whole-file writes that never leave a half-written file behind.
#pragma once

#include <tl/expected.hpp>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform::os {

// The operating system's text for an errno value, such as the error of `read_file`.
std::string error_text(int code);

// The bytes of the file at `path`, or the errno of the failure to open or read it (EISDIR for a
// folder).
tl::expected<std::string, int> read_file(const std::filesystem::path& path);

// Writes all of `bytes` to the open descriptor `fd`, again after short and interrupted writes;
// the error is the errno of the write that failed.
tl::expected<void, int> write_all(int fd, std::string_view bytes);

enum class FileMode { normal, owner_only };  // 0666 less the umask, or 0600

// The one name rule of the temporary file of a save: ".<name>.tmp-<16 random hex digits>" beside
// the target, hidden, so listings skip it and a start-up sweep can find what a crash left.
std::filesystem::path temporary_path_for(const std::filesystem::path& target);
// Whether `file_name` is a temporary file of a save of `target_name` (or of any file when
// `target_name` is empty).
bool is_save_temporary(std::string_view file_name, std::string_view target_name = {});
// Removes the temporaries that interrupted saves of `names` left in `folder` (a temporary copy of
// a secret must not outlive the program that wrote it); the number removed.
std::size_t remove_interrupted_saves(const std::filesystem::path& folder, std::initializer_list<std::string_view> names);

// Why a save failed: the step, the temporary path, and the errno.
struct SaveError {
    enum class Step { write, rename } step = Step::write;
    std::filesystem::path temporary;
    int code = 0;
};
// Writes `bytes` to a new temporary file beside `target` (created exclusively, never through a
// link, with `permissions` less the umask, then exactly `exact_mode` when given), flushes it to
// disk, renames it over `target` and syncs the folder, so after a crash the target holds the old
// or the new bytes. On failure `target` is untouched and the temporary file is removed.
tl::expected<void, SaveError> save_file(const std::filesystem::path& target, std::string_view bytes, unsigned permissions = 0666,
                                        std::optional<unsigned> exact_mode = std::nullopt);

// `save_file` with the operating system's text as the error. The parent folder must exist.
tl::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                      FileMode mode = FileMode::normal);

// Creates `folder` with its parents and makes it owner-only (0700), also when it existed: the
// folder of secrets is private whichever secret is written first. The error is the system's text.
tl::expected<void, std::string> create_private_folder(const std::filesystem::path& folder);

// Renames `from` to `to` only while nothing is at `to`, in one step, so that no check-then-rename
// window can let an existing entry be replaced: EEXIST when something is there. On a file system
// that cannot rename so, a file is hard-linked under the new name and its old name removed.
tl::expected<void, int> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames a stored file that failed to read or parse to "<name>.corrupt-<unix time>" beside it,
// so that the next save cannot overwrite it: the new path, or the errno of the failure (ENOENT
// when the file is no longer there). The rename never replaces an existing file: when the name
// is taken (a second break within the same second) "-2", "-3", ... is added, and a name taken
// by another process between two attempts is simply passed over.
tl::expected<std::filesystem::path, int> set_aside_corrupt(const std::filesystem::path& path);

// For tests that need a stored file which cannot be set aside: while one lives, every
// `set_aside_corrupt` in the process fails as when each name a copy may take is taken (EEXIST;
// ENOENT still for a file that is not there), whatever the time the test takes.
class SetAsideRefusedInTests {
public:
    SetAsideRefusedInTests();
    ~SetAsideRefusedInTests();
    SetAsideRefusedInTests(const SetAsideRefusedInTests&) = delete;
    SetAsideRefusedInTests& operator=(const SetAsideRefusedInTests&) = delete;
};

}  // namespace platform::os
