/*
 * Keeps the remembered tabs as one JSON file per account kind. Loading answers each failure with
 * the default record, while saving returns each failure as text. Both rely on the same parser:
 * `load` sets aside a file it rejects, and `save` has the file already in place tested with it
 * before writing over it. The record in memory may hold paths that are not UTF-8; only the copy
 * that goes to disk is filtered.
 */
#include "src/data/layout_workspace/tab_settings.hpp"

#include "platform/os/files.hpp"
#include "platform/rope/utf8.hpp"
#include "src/data/settings/settings_files.hpp"
#include "src/data/unreadable_files.hpp"

#include <fmt/format.h>

#include <system_error>

namespace orvane::data {

namespace {

constexpr std::string_view kTabSettingsLog = "orvane::data::layout_workspace";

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

TabSettings TabSettings::storable() const {
    const auto not_text = [](const std::string& path) { return !platform::rope::utf8::is_valid(path); };
    TabSettings stored = *this;
    std::erase_if(stored.open_tab_ids, not_text);
    std::erase_if(stored.selected_tab_ids, not_text);
    // Tabs pass the same test as the id lists, so `open_tab_ids` and the dashboard entries of
    // `open_tabs` still match after the filtering.
    std::erase_if(stored.open_tabs, [&](const OpenTab& tab) { return not_text(tab.text()); });
    return stored;
}

namespace {
// Why the text does not read as tab settings; none when it does.
std::optional<std::string> tab_settings_problem(std::string_view text) {
    // Goes through `deserialize` as `load` does, so both agree on which file counts as damaged.
    auto record = TabSettings::deserialize(text);
    if (record) return std::nullopt;
    return record.error().to_string();
}
}  // namespace

TabSettings TabSettings::load(bool signed_in) {
    const auto path = tab_settings_path(signed_in);
    if (!path) return {};
    auto text = platform::os::read_file(*path);
    // A file that cannot be read at all is left where it is; only one whose text was read and
    // rejected is set aside below.
    if (!text) return {};
    auto record = deserialize(*text);
    if (record) return std::move(*record);
    // A damaged file counts as a first start, but stays for the trader to look at.
    (void)set_aside_unreadable(*path, record.error().to_string(), kTabSettingsLog);
    return {};
}

tl::expected<void, std::string> TabSettings::save(bool signed_in, const TabSettings& record) {
    const auto path = tab_settings_path(signed_in);
    if (!path) return tl::unexpected(std::string("cannot determine config directory"));
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) return tl::unexpected(fmt::format("mkdir: {}", error.message()));
    // Has to come before the write, which would destroy a damaged file. A refusal ends the save
    // with the old file still in place.
    if (auto kept = may_replace(*path, tab_settings_problem, kTabSettingsLog); !kept) return tl::unexpected(not_kept_aside_text(kept.error()));
    auto written = platform::os::write_file_atomically(*path, record.storable().serialize());
    if (!written) return tl::unexpected(fmt::format("write tab settings: {}", written.error()));
    // Reached only after the new content is in place; a failed write returns before it.
    forget_unkept_file(*path);
    return {};
}

}  // namespace orvane::data
