// The settings files in the configuration folder: "cloud_settings.json" (a signed-in trader's
// cache of the service's record), "guest_settings.json" (a guest's settings) and
// "local_settings.json" (placed by hand or by an installer; the program only reads its
// `serverUrl`).
//
// Writes go through a temporary file renamed over the target. A file that no longer reads is moved
// aside ("<name>.corrupt-<unix time>") by `load_settings_file` before anything can overwrite it.
#pragma once

#include "src/data/settings/settings_data.hpp"

#include <tl/expected.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

enum class SettingsFile { cloud, guest, local };

std::string_view settings_file_name(SettingsFile file);

// "orvane" in the configuration directory; none when the system names no such directory.
std::optional<std::filesystem::path> settings_folder();
std::optional<std::filesystem::path> settings_file_path(SettingsFile file);

// Reads without touching anything: none when there is no folder or no file; an error text when
// the file cannot be read or does not hold a settings record.
tl::expected<std::optional<SettingsData>, std::string> read_settings_file(SettingsFile file);

// The record of the file, or none. A file that exists but does not read is logged and set aside,
// so the next save starts a fresh one and the damaged text stays for the trader to look at.
std::optional<SettingsData> load_settings_file(SettingsFile file);

// Writes the record's compact JSON form, creating the folder first.
tl::expected<void, std::string> save_settings_file(SettingsFile file, const SettingsData& record);

}  // namespace orvane::data
