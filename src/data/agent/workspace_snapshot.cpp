/*
 * Produces two pieces of the agent's snapshot: a UTC timestamp, and the text of the file on show.
 * The file path is narrowed by name, workspace and file type before anything is read, and the
 * caller's cache then answers if the file looks unchanged. Otherwise a bounded read is decoded and
 * stored back in that cache.
 */
#include "src/data/agent/workspace_snapshot.hpp"

#include "platform/rope/utf8.hpp"
#include "src/data/layout_workspace/file_tests.hpp"
#include "src/data/layout_workspace/workspace_paths.hpp"

#include <fmt/format.h>

#include <chrono>
#include <fstream>

namespace orvane::data::agent {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string snapshot_time_text(std::int64_t nanoseconds) {
    using namespace std::chrono;
    const sys_time<std::chrono::nanoseconds> at{std::chrono::nanoseconds(nanoseconds)};
    // Floor rounds towards the past, so times before the epoch keep a non-negative time of day: -1
    // ns gives 23:59:59.999999999 on 1969-12-31.
    const auto day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::nanoseconds> time{at - day};
    std::string text =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                    static_cast<unsigned>(date.day()), time.hours().count(), time.minutes().count(), time.seconds().count());
    const auto fraction = time.subseconds().count();
    // Tries the shortest form first: 120'000'000 ns gives ".120", 1'000 gives ".000001" and 1'500
    // gives ".000001500".
    if (fraction % 1'000'000 == 0) {
        if (fraction != 0) text += fmt::format(".{:03}", fraction / 1'000'000);
    } else if (fraction % 1'000 == 0) {
        text += fmt::format(".{:06}", fraction / 1'000);
    } else {
        text += fmt::format(".{:09}", fraction);
    }
    return text + "+00:00";
}

ActiveFileText active_file_text(std::string_view path, std::optional<ActiveFileCache>& cache) {
    if (!is_likely_text_file(path)) return {};
    auto root = workspace_root();
    if (!root) return {};
    auto file = workspace_join_relative(*root, path);
    if (!file || !ensure_inside_workspace(*root, *file)) return {};
    std::error_code error;
    // symlink_status does not follow a link, so a link is refused even when it points to a regular
    // file.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(*file, error))) return {};
    const std::uint64_t length = std::filesystem::file_size(*file, error);
    if (error) return {};
    const auto modified = std::filesystem::last_write_time(*file, error);
    if (error) return {};
    // A remembered result without text counts as a hit too.
    if (cache && cache->path == path && cache->length == length && cache->modified == modified)
        return {cache->content, cache->truncated};

    ActiveFileText text;
    std::ifstream in(*file, std::ios::binary);
    // The extra byte tells a file of exactly 65'536 bytes from a longer one without trusting the
    // length read earlier.
    std::string bytes(kSnapshotFileBytes + 1, '\0');
    if (in) {
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        // A short file sets the end and fail flags but not bad, so it still counts as read.
        if (!in.bad()) {
            const bool longer = got > kSnapshotFileBytes;
            bytes.resize(std::min(got, kSnapshotFileBytes));
            if (bytes.find('\0') == std::string::npos) {
                std::string decoded = platform::rope::utf8::sanitize(bytes);
                // The cut may fall inside a multi-byte character, whose remains decode to
                // replacement marks at the end. Text that was not cut keeps its marks.
                if (longer)
                    while (decoded.ends_with(kReplacement)) decoded.resize(decoded.size() - kReplacement.size());
                text = {std::move(decoded), longer};
            }
        }
    }
    // Stored even when no text came out, so an unreadable file is not read again until its length
    // or time changes. The early returns above leave the cache as it was.
    cache = ActiveFileCache{std::string(path), text.content, length, modified, text.truncated};
    return text;
}

}  // namespace orvane::data::agent
