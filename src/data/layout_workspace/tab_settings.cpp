#include "src/data/layout_workspace/tab_settings.hpp"

#include "platform/log/log.hpp"
#include "platform/os/files.hpp"
#include "src/data/settings/settings_files.hpp"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace orvane::data {

namespace {

constexpr std::string_view kLogTarget = "orvane::data::layout_workspace";

}  // namespace

std::optional<std::filesystem::path> tab_settings_path(bool signed_in) {
    auto folder = settings_folder();
    if (!folder) return std::nullopt;
    return *folder / (signed_in ? "cloud_tab_settings.json" : "guest_tab_settings.json");
}

std::string TabSettings::serialize() const { return platform::json::to_pretty(*this); }

platform::json::Result<TabSettings> TabSettings::deserialize(std::string_view text) {
    return platform::json::from_text<TabSettings>(text);
}

TabSettings TabSettings::load(bool signed_in) {
    const auto path = tab_settings_path(signed_in);
    if (!path) return {};
    std::ifstream file(*path, std::ios::binary);
    if (!file) return {};
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    auto record = deserialize(text);
    if (record) return std::move(*record);
    // A damaged file counts as a first start, but stays for the trader to look at.
    platform::log::warn(kLogTarget, "tab settings {} do not read ({}); set aside", path->string(), record.error().to_string());
    (void)platform::os::set_aside_corrupt(*path);
    return {};
}

tl::expected<void, std::string> TabSettings::save(bool signed_in, const TabSettings& record) {
    const auto path = tab_settings_path(signed_in);
    if (!path) return tl::unexpected(std::string("cannot determine config directory"));
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) return tl::unexpected(fmt::format("mkdir: {}", error.message()));
    auto written = platform::os::write_file_atomically(*path, record.serialize());
    if (!written) return tl::unexpected(fmt::format("write tab settings: {}", written.error()));
    return {};
}

}  // namespace orvane::data
