#include "src/data/update_checker.hpp"

#include "platform/expected/try.hpp"
#include "platform/log/log.hpp"
#include "platform/net/http_transport.hpp"
#include "platform/net/status.hpp"
#include "platform/net/url.hpp"
#include "platform/os/files.hpp"
#include "platform/text/ascii.hpp"
#include "platform/time/time.hpp"

#include <fmt/format.h>

#include <charconv>
#include <filesystem>
#include <mutex>
#include <system_error>

#ifndef ORVANE_BUILD_ID
#define ORVANE_BUILD_ID "0000000000000000000000000000000000000000"
#endif

namespace orvane::data {

namespace {

constexpr std::string_view kUpdateCheckerLog = "orvane::data::update_checker";

using platform::text::trim_ascii;

std::mutex roots_mutex;
std::string roots_file;

// An unsigned decimal number with an optional leading "+", nothing else.
template <typename N>
std::optional<N> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    N value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

const std::string_view BUILD_ID = ORVANE_BUILD_ID;

tl::expected<VersionInfo, std::string> read_version_info(std::string_view body) {
    auto info = platform::json::from_text<VersionInfo>(body);
    if (!info) return tl::unexpected(info.error().to_string());
    return std::move(*info);
}

std::optional<VersionTriple> parse_version_triple(std::string_view text) {
    if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    std::uint32_t parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        if ((dot == std::string_view::npos) != (i == 2)) return std::nullopt;
        const auto part = parse_unsigned<std::uint32_t>(text.substr(0, dot));
        // from_chars accepts only digits, so a sign inside a part is refused here.
        if (!part) return std::nullopt;
        parts[i] = *part;
        if (dot != std::string_view::npos) text.remove_prefix(dot + 1);
    }
    return VersionTriple{parts[0], parts[1], parts[2]};
}

bool is_running_build(const std::optional<std::string>& build_id) {
    return build_id && build_id->size() == 40 && *build_id == BUILD_ID;
}

bool is_sha256_hex(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

AppError missing_checksum_error() { return AppError::update_check("Missing required checksum"); }

tl::expected<void, AppError> check_platform_entry(const VersionInfo& info) {
    const auto& download = info.platform_download();
    if (!download) return tl::unexpected(AppError::update_check("No download for current platform"));
    const auto& checksum = info.platform_checksum();
    if (!checksum) return tl::unexpected(missing_checksum_error());
    const auto url = platform::net::parse_url(*download);
    if (!url) return tl::unexpected(AppError::update_check(fmt::format("Invalid download URL: {}", url.error())));
    if (url->scheme != "https") return tl::unexpected(AppError::update_check("Download URL must use HTTPS"));
    if (!is_sha256_hex(*checksum)) {
        return tl::unexpected(AppError::update_check("Checksum must be 64 hexadecimal characters"));
    }
    return {};
}

void set_update_tls_roots(std::string pem_file) {
    std::lock_guard lock(roots_mutex);
    roots_file = std::move(pem_file);
}

std::string update_tls_roots() {
    std::lock_guard lock(roots_mutex);
    return roots_file;
}

std::string update_user_agent() { return fmt::format("Orvane/{}", APP_VERSION); }

tl::expected<VersionInfo, AppError> fetch_version_info() {
    const std::string address = current_version_url();
    if (trim_ascii(address).empty()) return tl::unexpected(AppError::update_check("No update URL configured"));
    const auto url = platform::net::parse_url(address);
    if (!url) return tl::unexpected(AppError::update_check(fmt::format("Invalid version URL: {}", url.error())));
    if (url->scheme != "https") return tl::unexpected(AppError::update_check("Version URL must use HTTPS"));

    platform::net::HttpTransportOptions options;
    options.timeout = CHECK_TIMEOUT;
    options.ca_file = update_tls_roots();
    const platform::net::HttpTransport client(std::move(options));
    platform::net::HttpRequest request;
    request.url = address;
    request.headers.push_back({"User-Agent", update_user_agent()});
    auto answer = client.send_blocking(std::move(request));
    if (!answer) {
        const auto& error = answer.error();
        if (error.kind == platform::net::HttpError::Kind::body) {
            return tl::unexpected(AppError::update_check(fmt::format("Invalid version metadata: {}", error.message)));
        }
        return tl::unexpected(AppError::update_check(fmt::format("Network error: {}", error.message)));
    }
    if (answer->status < 200 || answer->status > 299) {
        return tl::unexpected(AppError::update_check(fmt::format("HTTP {}", platform::net::status_text(answer->status))));
    }
    auto info = read_version_info(answer->body);
    if (!info) return tl::unexpected(AppError::update_check(fmt::format("Invalid version metadata: {}", info.error())));
    return std::move(*info);
}

tl::expected<std::optional<VersionInfo>, AppError> check_remote_version(bool forced) {
    if (trim_ascii(current_version_url()).empty()) return std::optional<VersionInfo>();
    const UpdateChannel channel = current_update_channel();
    ORVANE_TRY_BIND(auto info, fetch_version_info());
    const auto running = parse_version_triple(APP_VERSION);
    if (!running) return tl::unexpected(AppError::update_check("Invalid current app version"));
    const auto remote = parse_version_triple(info.version);
    if (!remote) return tl::unexpected(AppError::update_check("Invalid remote app version"));

    const bool other_build = info.build_id.has_value() && !is_running_build(info.build_id);
    bool offer = false;
    if (forced) {
        offer = *remote != *running || other_build;
    } else if (*remote > *running) {
        offer = true;
    } else if (*remote == *running) {
        offer = channel != UpdateChannel::Stable && other_build;
    }
    if (!offer) return std::optional<VersionInfo>();
    ORVANE_TRY(check_platform_entry(info));
    return std::optional<VersionInfo>(std::move(info));
}

bool should_check(std::uint64_t now) {
    const auto text = platform::os::read_file(last_check_path());
    if (!text) return true;
    const auto stored = parse_unsigned<std::uint64_t>(trim_ascii(*text));
    if (!stored) return true;
    const std::uint64_t elapsed = now > *stored ? now - *stored : 0;
    return elapsed >= static_cast<std::uint64_t>(CHECK_INTERVAL.count());
}

bool should_check() { return should_check(platform::time::unix_seconds()); }

void record_check_time() {
    const auto path = last_check_path();
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    if (auto written = platform::os::write_file_atomically(path, std::to_string(platform::time::unix_seconds())); !written) {
        platform::log::warn(kUpdateCheckerLog, "update_checker: failed to write check timestamp: {}", written.error());
    }
}

void clear_last_check() {
    std::error_code ignored;
    std::filesystem::remove(last_check_path(), ignored);
}

}  // namespace orvane::data
