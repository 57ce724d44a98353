/*
 * Fetches a release executable over HTTPS and leaves it in the updates folder under its final name
 * only once its digest matches the expected one. download_update refuses bad metadata before any
 * network or disk work, then hands the rest to download_task, which writes and hashes each chunk
 * as it arrives and publishes counts through the mutex-guarded SharedProgress. The order at the
 * end matters: sync, compare digests, rename, then write the sidecar that a later install reads.
 * verify_file_sha256 repeats the digest check from disk, and cleanup_old_updates prunes the same
 * folder by the name prefix that staged and temporary files share.
 */
#include "src/data/update_downloader.hpp"

#include "platform/crypto/crypto.hpp"
#include "platform/log/log.hpp"
#include "platform/net/http_transport.hpp"
#include "platform/net/url.hpp"
#include "platform/os/files.hpp"
#include "platform/text/ascii.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

namespace orvane::data {

namespace {

constexpr std::string_view kUpdateDownloaderLog = "orvane::data::update_downloader";

// A file descriptor closed with the object.
struct Fd {
    // -1 means nothing is open, so the destructor has nothing to close. Keep an Fd as a local: two
    // copies would each close the same descriptor.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Gives no value when the header is missing or is not purely a decimal number: "12x" stops before
// the end and "-5" does not parse as unsigned. The caller then treats the length as unannounced.
std::optional<std::uint64_t> content_length(const platform::net::HttpResponse& head) {
    const auto value = head.header("Content-Length");
    if (!value) return std::nullopt;
    std::uint64_t length = 0;
    const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), length);
    // A number too big for 64 bits is still an announcement of a huge body, so it becomes the
    // maximum and trips the size limit instead of passing as unknown.
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<std::uint64_t>::max();
    if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
    return length;
}

// Streams the body at `url` into `temp`, then stages it at `staged` with its sidecar.
tl::expected<std::filesystem::path, AppError> download_task(const std::string& url, const std::string& expected_checksum,
                                                            const std::filesystem::path& temp,
                                                            const std::filesystem::path& staged,
                                                            const std::shared_ptr<SharedProgress>& progress) {
    platform::net::HttpTransportOptions options;
    options.timeout = kDownloadTimeout;
    options.ca_file = update_tls_roots();
    const platform::net::HttpTransport client(std::move(options));

    // The sink decides everything it can while the body arrives; its first failure stops the
    // transfer and is the result.
    std::optional<AppError> failure;
    std::uint64_t total = 0;
    std::uint64_t downloaded = 0;
    // Set when the head arrives and read by the later calls of the sink. It stays false for a
    // refused status, which keeps the body of an error page out of the file.
    bool ok_status = false;
    Fd file;
    platform::crypto::Sha256 digest;

    platform::net::HttpRequest request;
    request.url = url;
    request.headers.push_back({"User-Agent", update_user_agent()});
    // Returning true continues the transfer and false stops it. The captures are references to
    // locals, which is sound because send_blocking runs the transfer before this function goes on.
    request.body_sink = [&](const platform::net::HttpResponse& head, std::string_view chunk) {
        // An empty chunk is handled as the arrival of the head: status and length are judged and
        // the file is opened here, before any data is written.
        if (chunk.empty()) {
            ok_status = head.status >= 200 && head.status <= 299;
            if (!ok_status) return true;  // the status decides after the transfer
            // Zero stands for an unknown length. The size limit is then enforced by the running
            // count alone, and the fraction stays at 0 until the download completes.
            total = content_length(head).value_or(0);
            if (total > kMaxArtifactBytes) {
                failure = AppError::update_download("Artifact exceeds 512 MiB limit");
                return false;
            }
            {
                std::lock_guard lock(progress->mutex);
                progress->value.total_bytes = total;
            }
            // O_EXCL refuses a name that already exists and O_NOFOLLOW refuses a symbolic link, so
            // the bytes go into a file created by this call. Mode 0600 keeps it private to the
            // owner until the digest has matched.
            file.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (file.fd < 0) {
                failure = AppError::io(fmt::format("Failed to create file: {}", platform::os::error_text(errno)));
                return false;
            }
            return true;
        }
        if (!ok_status) return true;
        // Counted before writing, so the file never grows past the limit even when the announced
        // length was missing or too small. A body of exactly kMaxArtifactBytes passes; one more
        // byte fails.
        if (downloaded + chunk.size() > kMaxArtifactBytes) {
            failure = AppError::update_download("Artifact exceeds 512 MiB limit");
            return false;
        }
        if (auto written = platform::os::write_all(file.fd, chunk); !written) {
            failure = AppError::io(fmt::format("Write error: {}", platform::os::error_text(written.error())));
            return false;
        }
        // Hashed only after the whole chunk was written, so the digest, the count and the file
        // cover the same bytes.
        digest.update(chunk);
        downloaded += chunk.size();
        std::lock_guard lock(progress->mutex);
        progress->value.downloaded_bytes = downloaded;
        // With 250 of 1000 bytes received the fraction is 0.25. The test on total avoids dividing
        // by zero when no length was announced.
        progress->value.fraction = total > 0 ? static_cast<double>(downloaded) / static_cast<double>(total) : 0.0;
        return true;
    };

    auto answer = client.send_blocking(std::move(request));
    // Looked at before the transport's answer: when the sink stopped the transfer, its own reason
    // is the useful one, not what the transport makes of the stop.
    if (failure) return tl::unexpected(std::move(*failure));
    if (!answer) {
        const auto& error = answer.error();
        if (error.kind == platform::net::HttpError::Kind::body) {
            return tl::unexpected(AppError::update_download(fmt::format("Download error: {}", error.message)));
        }
        return tl::unexpected(AppError::update_download(fmt::format("Network error: {}", error.message)));
    }
    if (answer->status < 200 || answer->status > 299) {
        return tl::unexpected(AppError::update_download(fmt::format("HTTP {}", answer->status)));
    }
    // An announced 1000 bytes with 900 received is refused; without an announced length only an
    // empty body is. Passing this test also means that data was written, so the descriptor used
    // below is open.
    if (downloaded == 0 || (total > 0 && downloaded != total)) {
        return tl::unexpected(AppError::update_download("Truncated or empty artifact"));
    }
    // The contents are flushed before the rename, so the final name is not given to data that the
    // system still holds only in memory.
    if (::fsync(file.fd) != 0)
        return tl::unexpected(AppError::io(fmt::format("Sync error: {}", platform::os::error_text(errno))));
    ::close(file.fd);
    // Keeps the destructor from closing the number a second time, when another thread may already
    // have been given it for a different file.
    file.fd = -1;

    const std::string actual = platform::crypto::to_hex(digest.finish());
    platform::log::info(kUpdateDownloaderLog, "update_downloader: SHA256 = {}", actual);
    const std::string expected = platform::text::ascii_lower(expected_checksum);
    // Both sides are lower case here, so a checksum published in capitals still matches. Returning
    // leaves the temporary file to download_update, which deletes it.
    if (actual != expected) return tl::unexpected(AppError::checksum_mismatch(expected, actual));

    // Executable for the owner, readable and runnable by others, as installed programs are.
    ::chmod(temp.c_str(), 0755);
    std::error_code error;
    // Both names lie in the same folder, so the rename is a single step: a reader of the staged
    // name finds the complete file or whatever was there before.
    std::filesystem::rename(temp, staged, error);
    if (error) return tl::unexpected(AppError::io(fmt::format("Atomic staging failed: {}", error.message())));

    // Through a temporary file: a crash never leaves a sidecar that no file matches.
    if (auto written = platform::os::save_file(checksum_sidecar_path(staged), expected, 0644); !written) {
        return tl::unexpected(
            AppError::io(fmt::format("Checksum sidecar failed: {}", platform::os::error_text(written.error().code))));
    }
    {
        std::lock_guard lock(progress->mutex);
        progress->value.fraction = 1.0;
        progress->value.complete = true;
    }
    platform::log::info(kUpdateDownloaderLog, "update_downloader: download complete, {} bytes at {}", downloaded,
                        staged.string());
    return staged;
}

}  // namespace

std::string staged_file_name(std::string_view version) { return fmt::format("orvane-v{}", version); }

std::filesystem::path checksum_sidecar_path(const std::filesystem::path& file) {
    auto path = file;
    path += ".sha256";
    return path;
}

tl::expected<std::filesystem::path, AppError> download_update(const VersionInfo& info,
                                                              const std::shared_ptr<SharedProgress>& progress) {
    const auto& address = info.platform_download();
    // The checks run from here in order, and the first that fails decides the error. A missing
    // checksum is refused like a malformed one, since nothing could be verified without it.
    if (!address) return tl::unexpected(AppError::update_download("No download URL for current platform"));
    const auto& checksum = info.platform_checksum();
    if (!checksum) return tl::unexpected(AppError::update_download("Missing required SHA256 checksum"));
    if (!is_sha256_hex(*checksum)) return tl::unexpected(AppError::update_download("Invalid SHA256 checksum metadata"));
    const auto url = platform::net::parse_url(*address);
    if (!url) return tl::unexpected(AppError::update_download(fmt::format("Invalid download URL: {}", url.error())));
    if (url->scheme != "https") return tl::unexpected(AppError::update_download("Download URL must use HTTPS"));
    if (!parse_version_triple(info.version)) return tl::unexpected(AppError::update_download("Invalid version"));
    // A version that reads as one has only digits, dots and signs: it stays one file name.
    const auto folder = updates_dir();

    const auto staged = folder / staged_file_name(info.version);
    const auto uuid = platform::crypto::random_uuid_v4();
    if (!uuid) return tl::unexpected(AppError::io(fmt::format("Failed to create file: {}", uuid.error().message)));
    // The random part gives two downloads of one version separate files, such as
    // "orvane-v1.2.3.<uuid>.part". The shared prefix also lets cleanup_old_updates find a part
    // file that an interrupted run left behind.
    const auto temp = folder / fmt::format("{}.{}.part", staged_file_name(info.version), *uuid);
    std::error_code ignored;
    // The exclusive open in download_task would fail on an existing name. Finding nothing to
    // remove is not an error.
    std::filesystem::remove(temp, ignored);
    platform::log::info(kUpdateDownloaderLog, "update_downloader: downloading {} to {}", *address, staged.string());

    auto result = download_task(*address, *checksum, temp, staged, progress);
    // Covers each way download_task can fail. After the rename nothing is left under the temporary
    // name, and the call does nothing.
    if (!result) std::filesystem::remove(temp, ignored);
    return result;
}

// Reads in blocks of 64 KiB, so memory use does not grow with the file. Only letter case is evened
// out in the expected text; surrounding blanks must already be gone, which install_update_at sees
// to.
tl::expected<void, AppError> verify_file_sha256(const std::filesystem::path& file, std::string_view expected) {
    Fd in;
    in.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) return tl::unexpected(AppError::io(fmt::format("Read error: {}", platform::os::error_text(errno))));
    platform::crypto::Sha256 digest;
    std::vector<char> block(65'536);
    for (;;) {
        const auto n = ::read(in.fd, block.data(), block.size());
        if (n < 0) {
            // A signal interrupted the read before it delivered anything, so the same read is
            // simply tried again.
            if (errno == EINTR) continue;
            return tl::unexpected(AppError::io(fmt::format("Read error: {}", platform::os::error_text(errno))));
        }
        if (n == 0) break;
        digest.update(std::string_view(block.data(), static_cast<std::size_t>(n)));
    }
    const std::string actual = platform::crypto::to_hex(digest.finish());
    const std::string wanted = platform::text::ascii_lower(expected);
    if (actual != wanted) return tl::unexpected(AppError::checksum_mismatch(wanted, actual));
    return {};
}

// Ranks single directory entries, not versions: an executable and its sidecar take two places. A
// missing or unreadable folder means there is nothing to do.
void cleanup_old_updates(std::size_t keep) {
    struct Entry {
        std::filesystem::path path;
        std::filesystem::file_time_type modified;
    };
    std::vector<Entry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(updates_dir(), error);
    if (error) return;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("orvane-v")) continue;
        std::error_code time_error;
        const auto modified = entry.last_write_time(time_error);
        // An entry without a readable time cannot be ranked, so it is left alone.
        if (time_error) continue;
        entries.push_back({entry.path(), modified});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
    // The newest come first, so with five entries and a keep of 2 the indexes 2, 3 and 4 go. When
    // keep is at least the number of entries the loop does not run.
    for (std::size_t i = keep; i < entries.size(); ++i) {
        platform::log::info(kUpdateDownloaderLog, "update_downloader: cleaning up old update: {}", entries[i].path.string());
        std::error_code ignored;
        // A directory with the prefix takes a place in the ranking but is not deleted. Errors are
        // ignored, so one stubborn file does not stop the rest.
        if (!std::filesystem::is_directory(entries[i].path, ignored)) std::filesystem::remove(entries[i].path, ignored);
    }
}

}  // namespace orvane::data
