/*
 * Keeps the update channel in force and derives from it the address that an update check fetches.
 * The channel is cached in one process-wide byte under a shared mutex: the first read fills it
 * from the stored file, or else from the version address, and a change updates the byte before the
 * file. An override from the environment replaces the built-in address whole and bypasses the
 * channel swap. The remaining functions build paths below one update folder.
 */
#include "src/data/version.hpp"

#include "platform/log/log.hpp"
#include "platform/os/environment.hpp"
#include "platform/os/files.hpp"
#include "platform/os/folders.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"

#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <system_error>

namespace orvane::data {

namespace {

constexpr std::string_view kVersionLog = "orvane::data::version";
// Lies outside the enumerator values 0 to 2, so an empty cache can't be mistaken for a channel.
constexpr std::uint8_t kUnknownChannel = 255;

// Guards g_channel only; file reads and writes happen outside it, so slow disk access never blocks
// other readers.
std::shared_mutex g_channel_mutex;
std::uint8_t g_channel = kUnknownChannel;

using platform::text::ascii_lower;

std::optional<std::string> version_url_override() {
    auto value = platform::os::env_text("ORVANE_VERSION_URL");
    // A blank value counts as unset, so setting the variable to spaces still leaves the built-in
    // address in use.
    if (!value || platform::text::trim(*value).empty()) return std::nullopt;
    return value;
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
    auto content = platform::os::read_file(path);
    if (!content || !platform::text::is_valid_utf8(*content)) return std::nullopt;
    return std::move(*content);
}

std::filesystem::path created(std::filesystem::path folder) {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, so the caller gets the path back
    // even when the folder could not be made.
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

}  // namespace

std::optional<UpdateChannel> UpdateChannel::parse(std::string_view text) {
    const std::string name = ascii_lower(platform::text::trim(text));
    // Three spellings collapse into one value: " Latest " parses as Stable, whose stored name is
    // "stable".
    if (name == "stable" || name == "latest" || name == "release") return UpdateChannel(Stable);
    if (name == "beta") return UpdateChannel(Beta);
    if (name == "alpha") return UpdateChannel(Alpha);
    return std::nullopt;
}

std::string_view UpdateChannel::name() const {
    switch (value_) {
        case Stable: return "stable";
        case Beta: return "beta";
        // Alpha leaves the switch so that the function returns a string on every path, even for a
        // byte outside the enumerators.
        case Alpha: break;
    }
    return "alpha";
}

std::string_view UpdateChannel::label() const {
    switch (value_) {
        case Stable: return "Stable";
        case Beta: return "Beta";
        case Alpha: break;
    }
    return "Alpha";
}

std::string_view UpdateChannel::path_segment() const {
    switch (value_) {
        case Stable: return "latest";
        case Beta: return "beta";
        case Alpha: break;
    }
    return "alpha";
}

UpdateChannel current_update_channel() {
    {
        std::shared_lock lock(g_channel_mutex);
        // The cast is sound because g_channel is only ever assigned an enumerator's value or
        // kUnknownChannel.
        if (g_channel != kUnknownChannel) return UpdateChannel(static_cast<UpdateChannel::Value>(g_channel));
    }
    // The file is read without the lock: two first readers may both read it, and they read the same thing.
    std::optional<UpdateChannel> channel;
    // A missing file, invalid UTF-8 and an unrecognised name all leave the channel empty and lead
    // to the same fallback.
    if (auto content = read_utf8_file(update_channel_path())) channel = UpdateChannel::parse(*content);
    // The fallback is computed before value_or chooses, so the environment is consulted even when
    // the file named a channel. The result is cached but not written to the file.
    UpdateChannel result = channel.value_or(channel_from_url());
    std::unique_lock lock(g_channel_mutex);
    g_channel = static_cast<std::uint8_t>(UpdateChannel::Value(result));
    return result;
}

void set_update_channel(UpdateChannel channel) {
    {
        std::unique_lock lock(g_channel_mutex);
        // An empty cache never equals a channel, so the first call in a process writes the file
        // even if it already holds that name.
        if (g_channel == static_cast<std::uint8_t>(UpdateChannel::Value(channel))) return;
        g_channel = static_cast<std::uint8_t>(UpdateChannel::Value(channel));
    }
    const auto path = update_channel_path();
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    if (auto written = platform::os::write_file_atomically(path, channel.name()); !written) {
        platform::log::warn(kVersionLog, "version: failed to persist update channel: {}", written.error());
    }
}

std::string default_version_url() {
    if (auto url = version_url_override()) return *url;
    return std::string(kBuiltinVersionUrl);
}

std::string replace_channel_segment(std::string_view url, UpdateChannel channel) {
    if (platform::text::trim(url).empty()) return {};
    // The order of this list decides, not the position in the address: "/beta/x/alpha/" has its
    // "/alpha/" replaced. Only the first occurrence changes.
    for (std::string_view segment : {"alpha", "beta", "latest"}) {
        // The slashes on both sides limit the match to a whole path segment, so "/alphabet/" is
        // left alone. For Stable, "/alpha/version.json" becomes "/latest/version.json".
        const std::string needle = "/" + std::string(segment) + "/";
        if (auto at = url.find(needle); at != std::string_view::npos) {
            std::string result(url);
            result.replace(at, needle.size(), "/" + std::string(channel.path_segment()) + "/");
            return result;
        }
    }
    return std::string(url);
}

std::string version_url_for_channel(UpdateChannel channel) { return replace_channel_segment(kBuiltinVersionUrl, channel); }

std::string current_version_url() {
    // Returning here means that neither the cache nor the channel file is touched while an
    // override is set.
    if (auto url = version_url_override()) return *url;
    return version_url_for_channel(current_update_channel());
}

UpdateChannel channel_from_url() {
    const std::string url = default_version_url();
    if (url.find("/alpha/") != std::string::npos) return UpdateChannel::Alpha;
    if (url.find("/beta/") != std::string::npos) return UpdateChannel::Beta;
    return UpdateChannel::Stable;
}

std::filesystem::path update_folder() { return platform::os::config_dir().value_or(std::filesystem::path(".")) / "orvane"; }

std::filesystem::path update_channel_path() { return update_folder() / "update_channel"; }
std::filesystem::path last_check_path() { return update_folder() / "last_update_check"; }
std::filesystem::path updates_dir() { return created(update_folder() / "updates"); }
std::filesystem::path backup_dir() { return created(update_folder() / "app" / "backup"); }

void reset_update_channel_cache_for_tests() {
    std::unique_lock lock(g_channel_mutex);
    // Only the memory is cleared; the channel file stays, so the next read takes its channel from
    // there again.
    g_channel = kUnknownChannel;
}

}  // namespace orvane::data
