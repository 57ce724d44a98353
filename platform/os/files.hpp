// Whole-file reads, and whole-file writes that never leave a half-written file behind.
#pragma once

#include <tl/expected.hpp>

#include <filesystem>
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

// Writes `bytes` to a new temporary file beside `target`, flushes it to disk and renames it over
// `target`. On failure `target` is untouched, the temporary file is removed, and the error is the
// operating system's text. The parent folder must exist.
tl::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                      FileMode mode = FileMode::normal);

// Renames a stored file that failed to read or parse to "<name>.corrupt-<unix time>" beside it,
// so that the next save cannot overwrite it: the new path, or the operating system's text.
tl::expected<std::filesystem::path, std::string> set_aside_corrupt(const std::filesystem::path& path);

}  // namespace platform::os
