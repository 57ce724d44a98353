/*
 * Locates, reads and saves the three settings files in the "orvane" configuration folder.
 * read_settings_file only reports a problem, while load_settings_file also hands the unreadable
 * file to set_aside_unreadable and returns none. Saving checks what is already there before
 * replacing it.
 */
#include "src/data/settings/settings_files.hpp"

#include "platform/expected/try.hpp"
#include "platform/os/files.hpp"
#include "platform/os/folders.hpp"
#include "src/data/unreadable_files.hpp"

#include <fmt/format.h>

#include <system_error>

namespace orvane::data {

namespace {

constexpr std::string_view kSettingsFilesLog = "orvane::data::settings";

tl::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
    auto bytes = platform::os::read_file(path);
    if (!bytes) return tl::unexpected(platform::os::error_text(bytes.error()));
    return std::move(*bytes);
}

// Why the text does not read as settings; none when it does.
std::optional<std::string> settings_problem(std::string_view text) {
    auto record = SettingsData::deserialize(text);
    if (record) return std::nullopt;
    return record.error().to_string();
}

}  // namespace

std::string_view settings_file_name(SettingsFile file) {
    switch (file) {
        case SettingsFile::cloud: return "cloud_settings.json";
        case SettingsFile::guest: return "guest_settings.json";
        case SettingsFile::local: return "local_settings.json";
    }
    return "guest_settings.json";
}

std::optional<std::filesystem::path> settings_folder() {
    auto config = platform::os::config_dir();
    if (!config) return std::nullopt;
    return *config / "orvane";
}

std::optional<std::filesystem::path> settings_file_path(SettingsFile file) {
    auto folder = settings_folder();
    if (!folder) return std::nullopt;
    return *folder / settings_file_name(file);
}

// There are three outcomes: a record, an empty optional when there is no folder or file, and an
// error text when a file exists but cannot be read or parsed.
tl::expected<std::optional<SettingsData>, std::string> read_settings_file(SettingsFile file) {
    auto path = settings_file_path(file);
    if (!path) return std::optional<SettingsData>();
    std::error_code error;
    // The error_code overload returns false instead of throwing, so a path that cannot be examined
    // counts as having no file.
    if (!std::filesystem::exists(*path, error)) return std::optional<SettingsData>();
    ORVANE_TRY_BIND(auto text, read_whole_file(*path));
    auto record = SettingsData::deserialize(text);
    if (!record) return tl::unexpected(record.error().to_string());
    return std::optional<SettingsData>(std::move(*record));
}

std::optional<SettingsData> load_settings_file(SettingsFile file) {
    auto record = read_settings_file(file);
    if (record) return std::move(*record);
    // The result is dropped because the caller gets none whether or not setting the file aside
    // works.
    if (auto path = settings_file_path(file)) (void)set_aside_unreadable(*path, record.error(), kSettingsFilesLog);
    return std::nullopt;
}

tl::expected<void, std::string> save_settings_file(SettingsFile file, const SettingsData& record) {
    auto path = settings_file_path(file);
    if (!path) return tl::unexpected(std::string("cannot determine config directory"));
    std::error_code error;
    // An existing folder is no error here, so every save can make this call.
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) return tl::unexpected(fmt::format("mkdir: {}", error.message()));
    // Must precede the write: a refusal ends the save before the new record is written over the
    // old file.
    if (auto kept = may_replace(*path, settings_problem, kSettingsFilesLog); !kept) return tl::unexpected(not_kept_aside_text(kept.error()));
    ORVANE_TRY(platform::os::write_file_atomically(*path, record.serialize()));
    // Reached only when the write succeeded, as ORVANE_TRY returns early on failure.
    forget_unkept_file(*path);
    return {};
}

}  // namespace orvane::data
