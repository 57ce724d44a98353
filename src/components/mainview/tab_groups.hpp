// The workspace tabs as a model: one ordered list of dashboard and file tabs, split into editor
// group 0 (the front of the list) and, after the trader splits the editor, group 1 (the rest);
// each group's active tab and the focused group. The primitives here keep the invariants (a
// split only while both groups hold a tab, no group 1 state without a split, active tabs inside
// their group); persisting and redrawing are the main view's. Plain data on the UI thread.
#pragma once

#include "src/data/layout_workspace/layout_files.hpp"
#include "src/data/layout_workspace/tab_settings.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::ui {

using data::OpenTab;

struct TabGroups {
    std::vector<OpenTab> tabs;
    std::optional<std::size_t> split_index;
    std::array<std::optional<OpenTab>, 2> active_tabs;
    std::size_t focused_group = 0;
    float split_ratio = 0.5f;

    // 0 < split_index < number of tabs.
    bool split_valid() const;
    // Copies of group 0's tabs and, with a valid split, of group 1's.
    std::pair<std::vector<OpenTab>, std::optional<std::vector<OpenTab>>> split_tab_groups() const;
    void set_tab_groups(std::vector<OpenTab> group0, std::optional<std::vector<OpenTab>> group1);
    void normalize_tab_groups();
    // An index beyond the group's end appends; group 1 without a split appends to group 0.
    void insert_tab_into_group(std::size_t group, std::size_t index, OpenTab tab);
    // False when the tab is in neither group. Group 1 without a split creates the split.
    bool move_tab_to_group(const OpenTab& tab, std::size_t target, std::optional<std::size_t> index);
    void remove_tab_from_groups(const OpenTab& tab);
    // The group holding the tab; a tab not yet there is appended to the focused group first.
    std::size_t group_for_shown_tab(const OpenTab& tab);
    // The group holding the tab at `position`.
    std::size_t group_of_position(std::size_t position) const;
    std::optional<std::size_t> position_of(const OpenTab& tab) const;
    // Makes the dashboard tabs match `wanted` (dashboard ids in list order): tabs of other
    // dashboards and repeats go, missing ones are appended to the focused group when that is a
    // non-empty group 1, else to group 0.
    void sync_dashboard_tabs(const std::vector<std::string>& wanted);
};

std::vector<std::string> collect_open_file_paths(const std::vector<OpenTab>& tabs);
std::vector<std::string> collect_open_dashboard_ids(const std::vector<OpenTab>& tabs);
std::vector<std::string> dashboard_ids_excluding(const std::vector<data::DashboardModule>& modules,
                                                 const std::set<std::string>& excluded);
std::vector<std::pair<std::string, std::string>> dashboard_id_name_pairs(const std::vector<data::DashboardModule>& modules);
// The dashboard a trader's or agent's text names: an exact id, else the one name equal to it
// ignoring ASCII case, else the one id that equals it, or ends in "/" and it, with or without
// ".orvane.json", ignoring ASCII case. None when nothing or several match.
std::optional<std::string> resolve_dashboard_reference(const std::vector<data::DashboardModule>& modules, std::string_view text);
// The modules stably sorted by the position of their id among the dashboard tabs; modules
// without a tab keep their order behind them.
void order_dashboards_by_tabs(std::vector<data::DashboardModule>& modules, const std::vector<OpenTab>& tabs);

}  // namespace orvane::ui
