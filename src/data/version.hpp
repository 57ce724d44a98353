// The update channel, the address of the version file, and where the update files live.
//
// Every update file sits in the update folder: "orvane" in the configuration directory, or in
// "." when no configuration directory is known. Log target: orvane::data::version.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

class UpdateChannel {
public:
    // Stored as one byte.
    enum Value : std::uint8_t { Stable = 0, Beta = 1, Alpha = 2 };

    constexpr UpdateChannel(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // A channel name as typed, stored or set: white space around it and ASCII letter case are
    // ignored; "stable", "latest" and "release" name the stable channel.
    static std::optional<UpdateChannel> parse(std::string_view text);

    // "stable" / "beta" / "alpha": the name in files and settings.
    std::string_view name() const;
    // "Stable" / "Beta" / "Alpha": the label of the settings chooser.
    std::string_view label() const;
    // "latest" / "beta" / "alpha": the folder of the version address.
    std::string_view path_segment() const;

    // In the order the settings chooser offers them.
    static constexpr std::array<Value, 3> all() { return {Stable, Beta, Alpha}; }

private:
    Value value_;
};

// The built-in version address; its path keeps "/alpha/version.json" so that the channel
// segment can be swapped.
inline constexpr std::string_view kBuiltinVersionUrl = "https://updates.orvane.app/alpha/version.json";

// The channel in force: the cached one, else the one in "update_channel", else the one the
// version address points at. Never fails. Safe from any thread.
UpdateChannel current_update_channel();

// Makes `channel` the channel in force and stores its name in "update_channel", unless it is
// already the cached channel. A failed write is logged; the channel takes effect regardless.
void set_update_channel(UpdateChannel channel);

// ORVANE_VERSION_URL when it is set, valid UTF-8 and not blank (returned untrimmed), else the
// built-in address.
std::string default_version_url();

// The built-in address with its first channel segment ("/alpha/", "/beta/", "/latest/", tried in
// that order) replaced by the channel's. The environment override plays no part.
std::string version_url_for_channel(UpdateChannel channel);

// `url` with its first channel segment replaced as above; blank gives "", and an address with no
// channel segment is returned unchanged.
std::string replace_channel_segment(std::string_view url, UpdateChannel channel);

// What an update check fetches: the override unchanged when set, else the built-in address for
// the current channel.
std::string current_version_url();

// The channel the unadjusted address (override or built-in) points at: "/alpha/", then "/beta/",
// else stable.
UpdateChannel channel_from_url();

std::filesystem::path update_folder();
// File paths, nothing created.
std::filesystem::path update_channel_path();
std::filesystem::path last_check_path();
// Folders, created with their ancestors on every call (a failure is ignored).
std::filesystem::path updates_dir();
std::filesystem::path backup_dir();

// Forgets the cached channel, as at the start of a process. For tests.
void reset_update_channel_cache_for_tests();

}  // namespace orvane::data
