// Pieces of the workspace snapshot the agent reads that need no view: the capture time and the
// text of the file on show, read at most 65 537 bytes at a time and kept while the file's length
// and modification time stay the same.
//
// UI thread (the file read is synchronous and bounded).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::data::agent {

inline constexpr std::size_t kSnapshotFileBytes = 65'536;

// RFC 3339 in UTC with "+00:00" and the fewest of 0, 3, 6 or 9 fraction digits that keep every
// non-zero digit of `nanoseconds` since the epoch.
std::string snapshot_time_text(std::int64_t nanoseconds);

// The last read of the file on show.
struct ActiveFileCache {
    std::string path;
    std::optional<std::string> content;
    std::uint64_t length = 0;
    std::optional<std::filesystem::file_time_type> modified;
    bool truncated = false;
};

struct ActiveFileText {
    std::optional<std::string> content;
    bool truncated = false;
};

// The text of the workspace file `path` for the snapshot: none for a binary name, a missing or
// outside path, a folder or a link, a failed read or a zero byte in the kept part; the first
// 65 536 bytes (without a cut character's replacement marks) and `truncated` for a longer file.
// `cache` answers while the path, length and modification time match and takes every new read.
ActiveFileText active_file_text(std::string_view path, std::optional<ActiveFileCache>& cache);

}  // namespace orvane::data::agent
