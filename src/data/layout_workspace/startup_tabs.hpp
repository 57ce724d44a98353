// Which dashboards open as tabs at start: the start-up mode chosen on the settings page and the
// rule that turns the stored tab choice and the existing dashboards into dashboard ids.
#pragma once

#include "platform/json/json.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace orvane::data {

enum class StartupMode : std::uint8_t { restore, all, empty, selected };

inline auto json_schema(platform::json::tag<StartupMode>) {
    return platform::json::names<StartupMode>("StartupMode", {{"restore", StartupMode::restore},
                                                              {"all", StartupMode::all},
                                                              {"empty", StartupMode::empty},
                                                              {"selected", StartupMode::selected}});
}

// Trimmed, ASCII letters lowered: "all", "empty", "selected"; anything else is restore.
StartupMode startup_mode_from_text(std::string_view text);
// "rename tab settings: {}".
std::string tab_settings_rename_error(const std::error_code& error);

// The dashboards to open: all of them, none, or the stored ids (open tabs for restore, the
// selection for selected) that still exist, in stored order and each once; every dashboard
// when none of those is left.
std::vector<std::string> startup_dashboard_ids(StartupMode mode, const std::vector<std::string>& open_tab_ids,
                                               const std::vector<std::string>& selected_tab_ids,
                                               const std::vector<std::string>& dashboards);

// The settings page's two lists of (id, name): the selected dashboards in selection order, and
// the others in list order. Ids without a dashboard appear in neither.
using DashboardChoice = std::pair<std::string, std::string>;
std::vector<DashboardChoice> startup_tabs_selected(const std::vector<std::string>& selected_ids,
                                                   const std::vector<DashboardChoice>& dashboards);
std::vector<DashboardChoice> startup_tabs_unselected(const std::vector<std::string>& selected_ids,
                                                     const std::vector<DashboardChoice>& dashboards);

}  // namespace orvane::data
