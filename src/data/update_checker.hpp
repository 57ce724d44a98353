// The version file of an update channel, the rules that judge it, and the update check.
//
// The check fetches the version file over HTTPS, compares it with the running build and says
// whether there is an update to offer; the time of the last kept check throttles later ones.
// Log target: orvane::data::update_checker.
//
// Threads: `fetch_version_info` and `check_remote_version` block their thread for the request;
// call them from blocking jobs, never on the UI thread or inside a runtime task. The rest may be
// called from any thread.
#pragma once

#include "platform/json/json.hpp"
#include "src/data/app_error.hpp"
#include "src/data/version.hpp"

#include <tl/expected.hpp>

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

// The running program's version and build.
inline constexpr std::string_view APP_VERSION = "0.2.0";
// 40 lower-case hexadecimal characters, fixed when the program is built.
extern const std::string_view BUILD_ID;

// One entry per platform; an absent key and null are the same.
struct VersionDownloads {
    std::optional<std::string> linux_;  // key "linux" (a macro name in GNU dialects)
    std::optional<std::string> windows;
    std::optional<std::string> darwin_arm64;
    std::optional<std::string> darwin_x86;

    bool operator==(const VersionDownloads&) const = default;
};
using VersionChecksums = VersionDownloads;

struct VersionInfo {
    std::string version;
    std::optional<std::string> build_id;
    std::optional<std::string> released_at;
    std::optional<std::string> changelog;
    VersionDownloads downloads;
    VersionChecksums checksums;

    // This platform's entries.
    const std::optional<std::string>& platform_download() const { return downloads.linux_; }
    const std::optional<std::string>& platform_checksum() const { return checksums.linux_; }

    bool operator==(const VersionInfo&) const = default;
};

inline auto json_schema(platform::json::tag<VersionDownloads>) {
    namespace json = platform::json;
    return json::record<VersionDownloads>("VersionDownloads", json::optional("linux", &VersionDownloads::linux_),
                                          json::optional("windows", &VersionDownloads::windows),
                                          json::optional("darwin-arm64", &VersionDownloads::darwin_arm64),
                                          json::optional("darwin-x86", &VersionDownloads::darwin_x86));
}

inline auto json_schema(platform::json::tag<VersionInfo>) {
    namespace json = platform::json;
    return json::record<VersionInfo>(
        "VersionInfo", json::required("version", &VersionInfo::version), json::optional("build_id", &VersionInfo::build_id),
        json::optional("released_at", &VersionInfo::released_at), json::optional("changelog", &VersionInfo::changelog),
        json::defaulted("downloads", &VersionInfo::downloads), json::defaulted("checksums", &VersionInfo::checksums));
}

// The body of a version file; the error text names the fault and its place.
tl::expected<VersionInfo, std::string> read_version_info(std::string_view body);

struct VersionTriple {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    auto operator<=>(const VersionTriple&) const = default;
};

// "1.2.3" or "v1.2.3" (lower-case v only); each part an unsigned 32-bit number with an optional
// "+". Nothing is trimmed.
std::optional<VersionTriple> parse_version_triple(std::string_view text);

// The build id names the running build: exactly 40 bytes and equal to BUILD_ID.
bool is_running_build(const std::optional<std::string>& build_id);

// 64 characters, each a hexadecimal digit of either case.
bool is_sha256_hex(std::string_view text);

AppError missing_checksum_error();

// Whether this platform's entries of an offered version file can be downloaded; the first rule
// that fails gives the error.
tl::expected<void, AppError> check_platform_entry(const VersionInfo& info);

inline constexpr std::chrono::seconds CHECK_INTERVAL{3600};
inline constexpr std::chrono::seconds CHECK_TIMEOUT{20};

// Fetches and reads the version file of the current channel.
tl::expected<VersionInfo, AppError> fetch_version_info();

// None: no update to offer. Forced mode offers any other version, older ones included.
tl::expected<std::optional<VersionInfo>, AppError> check_remote_version(bool forced);

// Whether a throttled check is due at `now` (seconds since 1970).
bool should_check(std::uint64_t now);
bool should_check();
// Stores the current time in "last_update_check"; a failure is logged.
void record_check_time();
// Deletes "last_update_check"; failures are ignored.
void clear_last_check();

// PEM roots that update requests trust instead of the system's; empty restores the system's.
// For tests and private update hosts.
void set_update_tls_roots(std::string pem_file);
std::string update_tls_roots();

// "Orvane/<version>".
std::string update_user_agent();

}  // namespace orvane::data
