// The workspace tabs the terminal remembers and how the next start chooses its tabs: one record
// per account kind, "cloud_tab_settings.json" for a signed-in trader and
// "guest_tab_settings.json" for a guest, in the configuration folder.
//
// Loading never fails: a missing or unreadable file gives the default record (restore, no
// tabs); a file that exists but does not read is set aside ("<name>.corrupt-<unix time>") first,
// so no later save overwrites it. Saving writes through a temporary file renamed over the
// target. Synchronous; the main view calls both on the UI thread.
#pragma once

#include "platform/json/json.hpp"
#include "src/data/layout_workspace/startup_tabs.hpp"

#include <tl/expected.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::data {

// One workspace tab: a dashboard by its id (the layout's relative path), or a file by its
// workspace-relative path. Equal when kind and text are equal byte for byte.
struct OpenTab {
    struct Dashboard {
        std::string id;
        bool operator==(const Dashboard&) const = default;
    };
    struct File {
        std::string path;
        bool operator==(const File&) const = default;
    };
    std::variant<Dashboard, File> tab;

    static OpenTab dashboard(std::string id) { return {Dashboard{std::move(id)}}; }
    static OpenTab file(std::string path) { return {File{std::move(path)}}; }
    bool is_dashboard() const { return std::holds_alternative<Dashboard>(tab); }
    bool is_file() const { return std::holds_alternative<File>(tab); }
    // The dashboard id or the file path.
    const std::string& text() const { return is_dashboard() ? std::get<Dashboard>(tab).id : std::get<File>(tab).path; }
    bool operator==(const OpenTab&) const = default;
};

inline auto json_schema(platform::json::tag<OpenTab::Dashboard>) {
    namespace json = platform::json;
    return json::variant_record<OpenTab::Dashboard>("OpenTab::Dashboard", json::required("id", &OpenTab::Dashboard::id));
}
inline auto json_schema(platform::json::tag<OpenTab::File>) {
    namespace json = platform::json;
    return json::variant_record<OpenTab::File>("OpenTab::File", json::required("path", &OpenTab::File::path));
}
inline auto json_schema(platform::json::tag<OpenTab>) {
    return platform::json::tagged<OpenTab>("OpenTab", "kind", &OpenTab::tab, "dashboard", "file");
}

struct TabSettings {
    StartupMode startup_mode = StartupMode::restore;
    std::vector<std::string> open_tab_ids;      // the dashboard entries of `open_tabs`, in order
    std::vector<std::string> selected_tab_ids;  // the dashboards picked for the selected mode
    std::vector<OpenTab> open_tabs;             // every open tab, group 0's then group 1's

    // Pretty JSON, two spaces, members in this order, no line break at the end.
    std::string serialize() const;
    static platform::json::Result<TabSettings> deserialize(std::string_view text);

    // The record as `save` writes it: dashboards and files whose paths are not valid UTF-8 left
    // out. The file would hold such a path with U+FFFD in its place, which after a restart names
    // the entry shown like it, or nothing.
    TabSettings storable() const;

    static TabSettings load(bool signed_in);
    // Writes `record.storable()`.
    static tl::expected<void, std::string> save(bool signed_in, const TabSettings& record);

    bool operator==(const TabSettings&) const = default;
};

inline auto json_schema(platform::json::tag<TabSettings>) {
    namespace json = platform::json;
    return json::record<TabSettings>("TabSettings", json::defaulted("startup_mode", &TabSettings::startup_mode),
                                     json::defaulted("open_tab_ids", &TabSettings::open_tab_ids),
                                     json::defaulted("selected_tab_ids", &TabSettings::selected_tab_ids),
                                     json::defaulted("open_tabs", &TabSettings::open_tabs));
}

// "cloud_tab_settings.json" or "guest_tab_settings.json" in the configuration folder; none when
// the system names no configuration directory.
std::optional<std::filesystem::path> tab_settings_path(bool signed_in);

}  // namespace orvane::data
