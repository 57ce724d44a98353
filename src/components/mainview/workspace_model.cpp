/*
 * Ties the tab groups to the scanned dashboards and to the ids that are closed or detached. Tab
 * edits are passed to TabGroups, and those that can touch file tabs call files_follow_tabs
 * afterwards. Sets and maps keyed by dashboard id outlive a scan: replace_scan swaps only the
 * lists, while forget_unlisted, forget_under and remap adjust the keys. A detached dashboard's tab
 * place is noted by detach and used up by attach.
 */
#include "src/components/mainview/workspace_model.hpp"

#include "src/data/layout_workspace/workspace_paths.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orvane::ui {

std::optional<std::string> remap_path_prefix(std::string_view path, std::string_view old_prefix, std::string_view new_prefix) {
    if (!data::path_at_or_under(path, old_prefix)) return std::nullopt;
    if (path == old_prefix) return std::string(new_prefix);
    // The extra one skips the separator: "a/b/c" moved from "a/b" to "x" keeps the text from
    // offset 4 and becomes "x/c".
    return fmt::format("{}/{}", new_prefix, path.substr(old_prefix.size() + 1));
}

// The pointer leads into dashboards_, so it must not be kept across replace_scan.
const data::DashboardModule* WorkspaceModel::find_dashboard(std::string_view id) const {
    auto it = std::find_if(dashboards_.begin(), dashboards_.end(), [&](const data::DashboardModule& m) { return m.id == id; });
    return it == dashboards_.end() ? nullptr : &*it;
}

std::vector<std::string> WorkspaceModel::open_dashboard_ids() const { return dashboard_ids_excluding(dashboards_, closed_); }

// Closed ids, detached entries and tabs still reflect the previous scan after this;
// forget_unlisted and sync_dashboard_tabs work from the new list.
void WorkspaceModel::replace_scan(std::vector<data::WorkspaceEntry> entries, std::vector<data::DashboardModule> dashboards) {
    entries_ = std::move(entries);
    dashboards_ = std::move(dashboards);
}

void WorkspaceModel::clear() {
    entries_.clear();
    dashboards_.clear();
    detached_.clear();
    tab_places_.clear();
    closed_.clear();
    open_file_paths_.clear();
    tabs_ = TabGroups{};
}

// The tab list and the split ratio stay. The active tabs are empty until a later step normalizes
// the groups or shows a tab.
void WorkspaceModel::reset_groups() {
    tabs_.split_index.reset();
    tabs_.active_tabs = {};
    tabs_.focused_group = 0;
}

void WorkspaceModel::forget_session() {
    closed_.clear();
    reset_groups();
}

// The tabs come back as one group, and the closed ids replace the earlier ones instead of adding
// to them.
void WorkspaceModel::restore_tabs(std::vector<OpenTab> tabs, std::set<std::string> closed) {
    tabs_.set_tab_groups(std::move(tabs), std::nullopt);
    files_follow_tabs();
    order_by_tabs();
    closed_ = std::move(closed);
}

void WorkspaceModel::set_groups(std::vector<OpenTab> group0, std::optional<std::vector<OpenTab>> group1) {
    tabs_.set_tab_groups(std::move(group0), std::move(group1));
    files_follow_tabs();
}

void WorkspaceModel::close_dashboard(const std::string& id) {
    // Without this entry open_dashboard_ids would still list the dashboard, and the next
    // sync_dashboard_tabs would add its tab again.
    closed_.insert(id);
    tabs_.remove_tab_from_groups(OpenTab::dashboard(id));
    // remove_tab_from_groups returns early when there is no such tab, so the groups are normalized
    // here in either case.
    tabs_.normalize_tab_groups();
    order_by_tabs();
}

void WorkspaceModel::record_layout(const std::string& id, const platform::json::Value& layout, bool detached) {
    for (auto& dashboard : dashboards_)
        if (dashboard.id == id) dashboard.layout = layout;
    if (!detached) return;
    // The detached entry has its own layout, apart from the one in dashboards_, so both are
    // updated.
    if (auto it = detached_.find(id); it != detached_.end()) it->second.layout = layout;
}

// Has to run while the tab is still in the list, since its place is read from there; the tab
// itself is not removed here.
void WorkspaceModel::detach(const std::string& id) {
    const auto* dashboard = find_dashboard(id);
    if (!dashboard) return;
    detached_.insert_or_assign(id, *dashboard);
    // Drops the place of an earlier detach, so that a dashboard without a tab now leaves none for
    // attach to use.
    tab_places_.erase(id);
    if (const auto at = tabs_.position_of(OpenTab::dashboard(id))) {
        const std::size_t group = tabs_.group_of_position(*at);
        const auto [group0, group1] = tabs_.split_tab_groups();
        const bool alone = group1 && (group == 1 ? *group1 : group0).size() == 1;
        // The index is stored relative to the group: position 3 with a split at 2 is index 1 of
        // group 1.
        tab_places_.insert_or_assign(id, TabPlace{group, group == 1 ? *at - *tabs_.split_index : *at, alone});
    }
}

// Undoes closing and detaching, then puts the tab back where detach noted it. Without a noted
// place no tab is added here, and a tab already in the list stays where it is.
void WorkspaceModel::attach(const std::string& id) {
    closed_.erase(id);
    detached_.erase(id);
    const auto place = tab_places_.find(id);
    if (place == tab_places_.end()) return;
    const OpenTab tab = OpenTab::dashboard(id);
    if (!tabs_.position_of(tab)) {
        // A tab that was a group of its own ended the split when it left: it makes it again on
        // its side, while other tabs are there to fill the other group (the ratio was kept).
        if (place->second.alone && !tabs_.split_valid() && !tabs_.tabs.empty()) {
            std::vector<OpenTab> own{tab};
            if (place->second.group == 1) tabs_.set_tab_groups(tabs_.tabs, std::move(own));
            else tabs_.set_tab_groups(std::move(own), tabs_.tabs);
        } else {
            // The groups may have changed meanwhile: an index past the end appends, and a place in
            // group 1 without a split falls to the end of group 0.
            tabs_.insert_tab_into_group(place->second.group, place->second.index, tab);
        }
        files_follow_tabs();
        order_by_tabs();
    }
    tab_places_.erase(place);
}

void WorkspaceModel::forget_under(std::string_view path) {
    std::erase_if(closed_, [&](const std::string& id) { return data::path_at_or_under(id, path); });
    const auto under = [&](const auto& entry) { return data::path_at_or_under(entry.first, path); };
    std::erase_if(detached_, under);
    std::erase_if(tab_places_, under);
}

// Judges by dashboards_, so a new scan has to be stored first or the old list decides.
void WorkspaceModel::forget_unlisted() {
    std::erase_if(closed_, [&](const std::string& id) { return !find_dashboard(id); });
    const auto unlisted = [&](const auto& entry) { return !find_dashboard(entry.first); };
    std::erase_if(detached_, unlisted);
    std::erase_if(tab_places_, unlisted);
}

// Follows a rename or move of a file or folder through the stored ids and tabs. Paths outside
// old_path stay as they are, and entries_ and dashboards_ are not changed here.
void WorkspaceModel::remap(std::string_view old_path, std::string_view new_path) {
    auto remap = [&](const std::string& path) { return remap_path_prefix(path, old_path, new_path); };
    remap_keys(detached_, old_path, new_path);
    remap_keys(tab_places_, old_path, new_path);
    // Elements of a set cannot be edited in place, so the set is built anew.
    std::set<std::string> closed;
    for (const auto& id : closed_) closed.insert(remap(id).value_or(id));
    closed_ = std::move(closed);
    auto remap_tab = [&](OpenTab& tab) {
        if (auto* dashboard = std::get_if<OpenTab::Dashboard>(&tab.tab)) {
            if (auto moved = remap(dashboard->id)) dashboard->id = *moved;
        } else if (auto* file = std::get_if<OpenTab::File>(&tab.tab)) {
            if (auto moved = remap(file->path)) file->path = *moved;
        }
    };
    for (auto& tab : tabs_.tabs) remap_tab(tab);
    // The active tabs are copies compared by value. Left with the old path, they would no longer
    // match the list, and normalizing would switch to the group's first tab.
    for (auto& active : tabs_.active_tabs)
        if (active) remap_tab(*active);
    files_follow_tabs();
}

void WorkspaceModel::sync_dashboard_tabs() {
    tabs_.sync_dashboard_tabs(open_dashboard_ids());
    files_follow_tabs();
}

// Only makes sure the tab is in a group; the returned group can be passed to show_tab to focus it
// and make the tab active.
std::size_t WorkspaceModel::place_tab(const OpenTab& tab) {
    const std::size_t group = tabs_.group_for_shown_tab(tab);
    files_follow_tabs();
    return group;
}

// The group must be 0 or 1 and should already hold the tab, because the next normalize_tab_groups
// replaces an active tab it cannot find there.
void WorkspaceModel::show_tab(std::size_t group, OpenTab tab) {
    tabs_.focused_group = group;
    tabs_.active_tabs[group] = std::move(tab);
}

void WorkspaceModel::remove_tab(const OpenTab& tab) {
    tabs_.remove_tab_from_groups(tab);
    files_follow_tabs();
    tabs_.normalize_tab_groups();
}

bool WorkspaceModel::merge_groups() {
    // Tests for an index, not for a valid split, so an index that is out of range is cleared as
    // well.
    if (!tabs_.split_index) return false;
    // Read before the focus is reset, so the tab active in the focused group stays active after
    // the merge.
    const auto remembered = tabs_.active_tabs[tabs_.focused_group];
    tabs_.split_index.reset();
    tabs_.focused_group = 0;
    tabs_.active_tabs[1].reset();
    const auto& tabs = tabs_.tabs;
    if (remembered && std::find(tabs.begin(), tabs.end(), *remembered) != tabs.end()) tabs_.active_tabs[0] = remembered;
    else tabs_.active_tabs[0] = tabs.empty() ? std::nullopt : std::optional<OpenTab>(tabs.front());
    return true;
}

bool WorkspaceModel::focus_group(std::size_t group) {
    // Without a valid split each request means group 0; with one, any group other than 0 means
    // group 1.
    const std::size_t next = tabs_.split_valid() && group != 0 ? 1 : 0;
    if (next == tabs_.focused_group) return false;
    tabs_.focused_group = next;
    return true;
}

bool WorkspaceModel::set_split_ratio(float ratio) {
    // Compared with the stored ratio, so small steps of a slow drag add up: from 0.5, a move to
    // 0.5004 is ignored and one to 0.502 is taken.
    if (std::abs(tabs_.split_ratio - ratio) <= 0.001f) return false;
    tabs_.split_ratio = ratio;
    return true;
}

}  // namespace orvane::ui
