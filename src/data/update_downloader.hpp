// Downloading an update: the executable for this platform, streamed into a temporary file in
// the updates folder while its SHA-256 is computed, refused when larger than 512 MiB, shorter
// than announced or empty, and staged with a checksum sidecar only when its digest matches the
// version file. Also the check that installing repeats on the staged file, and the clean-up of
// files left by earlier updates. Log target: orvane::data::update_downloader.
//
// Threads: `download_update` blocks its thread for the whole download; call it from a blocking
// job. The progress record is shared with the update manager under its own mutex.
#pragma once

#include "src/data/app_error.hpp"
#include "src/data/update_checker.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace orvane::data {

inline constexpr std::uint64_t kMaxArtifactBytes = 536'870'912;  // 512 MiB
inline constexpr std::chrono::seconds kDownloadTimeout{300};

struct DownloadProgress {
    std::uint64_t downloaded_bytes = 0;
    std::uint64_t total_bytes = 0;  // the announced length, 0 when none was given
    double fraction = 0;            // 0 to 1; 1 once complete
    bool complete = false;
};

struct SharedProgress {
    std::mutex mutex;
    DownloadProgress value;

    DownloadProgress read() {
        std::lock_guard lock(mutex);
        return value;
    }
    void reset() {
        std::lock_guard lock(mutex);
        value = {};
    }
};

// "orvane-v" + the version text as given.
std::string staged_file_name(std::string_view version);
// The path with ".sha256" appended to its last component.
std::filesystem::path checksum_sidecar_path(const std::filesystem::path& file);

// Downloads and verifies this platform's executable of `info` into the updates folder; returns
// the staged path.
tl::expected<std::filesystem::path, AppError> download_update(const VersionInfo& info,
                                                              const std::shared_ptr<SharedProgress>& progress);

// Compares the file's SHA-256 with `expected` (either letter case).
tl::expected<void, AppError> verify_file_sha256(const std::filesystem::path& file, std::string_view expected);

// Keeps the `keep` newest "orvane-v" entries of the updates folder and deletes the rest.
void cleanup_old_updates(std::size_t keep);

}  // namespace orvane::data
