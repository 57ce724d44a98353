/*
 * Decides which dashboards open at start and splits the dashboards into picked and unpicked lists
 * for the settings page. The functions keep no state and touch no files: the caller passes the
 * stored ids and the existing dashboards, and gets new vectors back. Ids are compared as exact
 * strings, and a stored id that no longer has a dashboard is dropped silently, not reported.
 */
#include "src/data/layout_workspace/startup_tabs.hpp"

#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

namespace orvane::data {

StartupMode startup_mode_from_text(std::string_view text) {
    const std::string word = platform::text::ascii_lower(platform::text::trim(text));
    if (word == "all") return StartupMode::all;
    if (word == "empty") return StartupMode::empty;
    if (word == "selected") return StartupMode::selected;
    return StartupMode::restore;
}

std::string tab_settings_rename_error(const std::error_code& error) {
    return fmt::format("rename tab settings: {}", error.message());
}

std::vector<std::string> startup_dashboard_ids(StartupMode mode, const std::vector<std::string>& open_tab_ids,
                                               const std::vector<std::string>& selected_tab_ids,
                                               const std::vector<std::string>& dashboards) {
    if (mode == StartupMode::all) return dashboards;
    if (mode == StartupMode::empty) return {};
    // The modes all and empty have returned above, so anything but restore here means selected.
    const auto& stored = mode == StartupMode::restore ? open_tab_ids : selected_tab_ids;
    const std::unordered_set<std::string> existing(dashboards.begin(), dashboards.end());
    // Each dashboard once: two tabs of one dashboard would both write its one layout file.
    std::unordered_set<std::string> taken;
    std::vector<std::string> ids;
    for (const std::string& id : stored) {
        // `insert` reports false in `second` for an id seen before. With dashboards {a, b} and
        // stored ids {b, x, b}, x fails the first test and the second b fails the other, which
        // leaves {b}.
        if (existing.contains(id) && taken.insert(id).second) ids.push_back(id);
    }
    // A first start, with mode restore and no stored tabs, ends here and opens everything. While
    // dashboards exist, only the empty mode gives no tabs.
    return ids.empty() ? dashboards : ids;
}

std::vector<DashboardChoice> startup_tabs_selected(const std::vector<std::string>& selected_ids,
                                                   const std::vector<DashboardChoice>& dashboards) {
    std::vector<DashboardChoice> chosen;
    for (const std::string& id : selected_ids) {
        auto found = std::find_if(dashboards.begin(), dashboards.end(), [&](const auto& d) { return d.first == id; });
        // The pair is copied from the current list because the stored choice holds ids only, so a
        // renamed dashboard shows its present name.
        if (found != dashboards.end()) chosen.push_back(*found);
    }
    return chosen;
}

std::vector<DashboardChoice> startup_tabs_unselected(const std::vector<std::string>& selected_ids,
                                                     const std::vector<DashboardChoice>& dashboards) {
    std::vector<DashboardChoice> rest;
    for (const auto& dashboard : dashboards) {
        if (std::find(selected_ids.begin(), selected_ids.end(), dashboard.first) == selected_ids.end()) {
            rest.push_back(dashboard);
        }
    }
    return rest;
}

}  // namespace orvane::data
