/*
 * Keeps the tab list, its split point, the active tabs and the focus consistent with each other.
 * The methods that insert, move, remove or sync tabs follow one path: split_tab_groups copies the
 * groups out, the copies are edited, and set_tab_groups writes them back, joining the groups if
 * one is empty and ending in normalize_tab_groups. The free functions below derive id, path and
 * name lists from tabs or dashboard modules, sort the modules by tab order and resolve a text to a
 * dashboard id.
 */
#include "src/components/mainview/tab_groups.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace orvane::ui {

namespace {

bool contains(const std::vector<OpenTab>& list, const std::optional<OpenTab>& tab) {
    return tab && std::find(list.begin(), list.end(), *tab) != list.end();
}

}  // namespace

// A split_index can be present and still be out of range, so code here asks this before it
// dereferences the index or treats group 1 as real.
bool TabGroups::split_valid() const { return split_index && *split_index > 0 && *split_index < tabs.size(); }

std::pair<std::vector<OpenTab>, std::optional<std::vector<OpenTab>>> TabGroups::split_tab_groups() const {
    if (!split_valid()) return {tabs, std::nullopt};
    const auto k = static_cast<std::ptrdiff_t>(*split_index);
    return {std::vector<OpenTab>(tabs.begin(), tabs.begin() + k), std::vector<OpenTab>(tabs.begin() + k, tabs.end())};
}

// Takes the complete new content of both groups. A split survives only when both hold a tab;
// otherwise the lists are joined in order and group 1's state is cleared. The focused group of a
// surviving split and the split ratio are left as they were.
void TabGroups::set_tab_groups(std::vector<OpenTab> group0, std::optional<std::vector<OpenTab>> group1) {
    if (group1 && !group0.empty() && !group1->empty()) {
        // The size has to be read before group0 is moved into tabs.
        split_index = group0.size();
        tabs = std::move(group0);
        tabs.insert(tabs.end(), group1->begin(), group1->end());
    } else {
        tabs = std::move(group0);
        if (group1) tabs.insert(tabs.end(), group1->begin(), group1->end());
        split_index.reset();
        // Carries the tab the trader was looking at into the joined group, before group 1's entry
        // is reset. If group 0 empties while group 1 is focused on C, C stays active.
        if (focused_group == 1) active_tabs[0] = active_tabs[1];
        focused_group = 0;
        active_tabs[1].reset();
    }
    normalize_tab_groups();
}

// Repairs active tabs that are missing or outside their group by choosing the group's first tab.
// With a split both groups hold a tab, so front() is valid; an empty list leaves no active tab.
void TabGroups::normalize_tab_groups() {
    auto [group0, group1] = split_tab_groups();
    if (group1) {
        if (!contains(group0, active_tabs[0])) active_tabs[0] = group0.front();
        if (!contains(*group1, active_tabs[1])) active_tabs[1] = group1->front();
        return;
    }
    focused_group = 0;
    active_tabs[1].reset();
    if (!contains(tabs, active_tabs[0])) active_tabs[0] = tabs.empty() ? std::nullopt : std::optional(tabs.front());
}

// Does not look for an equal tab already in the list; group_for_shown_tab checks position_of
// before calling this.
void TabGroups::insert_tab_into_group(std::size_t group, std::size_t index, OpenTab tab) {
    auto [group0, group1] = split_tab_groups();
    if (group == 1 && group1) {
        group1->insert(group1->begin() + static_cast<std::ptrdiff_t>(std::min(index, group1->size())), std::move(tab));
    } else if (group == 1) {
        group0.push_back(std::move(tab));
    } else {
        group0.insert(group0.begin() + static_cast<std::ptrdiff_t>(std::min(index, group0.size())), std::move(tab));
    }
    set_tab_groups(std::move(group0), std::move(group1));
}

// The index counts places in the target group after the tab has been taken out: moving A to index
// 1 in A B C gives B A C. Without an index the tab goes to the group's end.
bool TabGroups::move_tab_to_group(const OpenTab& tab, std::size_t target, std::optional<std::size_t> index) {
    auto [group0, group1] = split_tab_groups();
    auto take = [&](std::vector<OpenTab>& list) {
        auto it = std::find(list.begin(), list.end(), tab);
        if (it == list.end()) return false;
        list.erase(it);
        return true;
    };
    // Only the copies have been edited so far, so a tab that is not found leaves the model as it
    // was.
    if (!take(group0) && !(group1 && take(*group1))) return false;
    if (target == 1 && !group1) group1.emplace();
    auto& list = target == 1 ? *group1 : group0;
    const std::size_t at = index ? std::min(*index, list.size()) : list.size();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), tab);
    // An emptied group 1 is dropped here; an emptied group 0 is left to set_tab_groups, which
    // joins what remains into one group.
    if (group1 && group1->empty()) group1.reset();
    set_tab_groups(std::move(group0), std::move(group1));
    return true;
}

void TabGroups::remove_tab_from_groups(const OpenTab& tab) {
    const auto position = position_of(tab);
    if (!position) return;
    auto [group0, group1] = split_tab_groups();
    // Positions count through the whole list, so group 1 needs the split subtracted: with a split
    // at 2, position 3 is its second tab. Taking a group's last tab ends the split in
    // set_tab_groups.
    if (!group1 || *position < *split_index) {
        group0.erase(group0.begin() + static_cast<std::ptrdiff_t>(*position));
    } else {
        group1->erase(group1->begin() + static_cast<std::ptrdiff_t>(*position - *split_index));
    }
    set_tab_groups(std::move(group0), std::move(group1));
}

std::size_t TabGroups::group_of_position(std::size_t position) const { return split_valid() && position >= *split_index ? 1 : 0; }

std::optional<std::size_t> TabGroups::position_of(const OpenTab& tab) const {
    auto it = std::find(tabs.begin(), tabs.end(), tab);
    if (it == tabs.end()) return std::nullopt;
    return static_cast<std::size_t>(it - tabs.begin());
}

void TabGroups::sync_dashboard_tabs(const std::vector<std::string>& wanted) {
    const std::unordered_set<std::string> wanted_set(wanted.begin(), wanted.end());
    auto [group0, group1] = split_tab_groups();
    // Shared by both groups and filled from group 0 first, so a tab listed in both stays in group
    // 0. File tabs lose their repeats this way too.
    std::vector<OpenTab> seen;
    auto filter = [&](std::vector<OpenTab>& list) {
        std::vector<OpenTab> kept;
        for (auto& tab : list) {
            if (tab.is_dashboard() && !wanted_set.contains(tab.text())) continue;
            if (std::find(seen.begin(), seen.end(), tab) != seen.end()) continue;
            seen.push_back(tab);
            kept.push_back(std::move(tab));
        }
        list = std::move(kept);
    };
    filter(group0);
    if (group1) filter(*group1);
    // Chosen after filtering, because the filter may have emptied group 1. With a | b, group 1
    // focused and b, c wanted, a goes, c joins b, and the empty group 0 ends the split, leaving b
    // c.
    auto& target = focused_group == 1 && group1 && !group1->empty() ? *group1 : group0;
    for (const auto& id : wanted) {
        const OpenTab tab = OpenTab::dashboard(id);
        if (std::find(seen.begin(), seen.end(), tab) != seen.end()) continue;
        // Recording the new tab keeps an id repeated in wanted from being appended twice.
        seen.push_back(tab);
        target.push_back(tab);
    }
    set_tab_groups(std::move(group0), std::move(group1));
}

std::vector<std::string> collect_open_file_paths(const std::vector<OpenTab>& tabs) {
    std::vector<std::string> out;
    for (const auto& tab : tabs)
        if (tab.is_file()) out.push_back(tab.text());
    return out;
}

std::vector<std::string> collect_open_dashboard_ids(const std::vector<OpenTab>& tabs) {
    std::vector<std::string> out;
    for (const auto& tab : tabs)
        if (tab.is_dashboard()) out.push_back(tab.text());
    return out;
}

std::vector<std::string> dashboard_ids_excluding(const std::vector<data::DashboardModule>& modules,
                                                 const std::set<std::string>& excluded) {
    std::vector<std::string> out;
    for (const auto& module : modules)
        if (module.id && !excluded.contains(*module.id)) out.push_back(*module.id);
    return out;
}

std::vector<std::pair<std::string, std::string>> dashboard_id_name_pairs(const std::vector<data::DashboardModule>& modules) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& module : modules)
        if (module.id) out.emplace_back(*module.id, module.name);
    return out;
}

void order_dashboards_by_tabs(std::vector<data::DashboardModule>& modules, const std::vector<OpenTab>& tabs) {
    std::unordered_map<std::string, std::size_t> position;
    // emplace ignores an id it already holds, so a repeated tab counts at its first place and the
    // positions stay without gaps.
    for (const auto& id : collect_open_dashboard_ids(tabs)) position.emplace(id, position.size());
    auto key = [&](const data::DashboardModule& module) {
        if (!module.id) return std::numeric_limits<std::size_t>::max();
        auto it = position.find(*module.id);
        return it == position.end() ? std::numeric_limits<std::size_t>::max() : it->second;
    };
    // Modules without an id or a tab share the largest key, and the stable sort leaves them in
    // their order at the back: x y z with tabs z, x becomes z x y.
    std::stable_sort(modules.begin(), modules.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
}

std::size_t TabGroups::group_for_shown_tab(const OpenTab& tab) {
    if (auto position = position_of(tab)) return group_of_position(*position);
    const std::size_t group = split_valid() && focused_group == 1 ? 1 : 0;
    // The list's full size is never below the group's, so the insert clamps it to an append.
    insert_tab_into_group(group, tabs.size(), tab);
    return group;
}

std::optional<std::string> resolve_dashboard_reference(const std::vector<data::DashboardModule>& modules, std::string_view text) {
    for (const auto& module : modules)
        if (module.id == text) return module.id;
    auto lower = [](std::string_view in) {
        std::string out(in);
        for (char& ch : out)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        return out;
    };
    const std::string q = lower(text);
    const data::DashboardModule* named = nullptr;
    std::size_t names = 0;
    for (const auto& module : modules)
        if (lower(module.name) == q) named = &module, ++names;
    // Several equal names do not end the search; the ids may still single out one dashboard.
    if (names == 1) return named->id;
    // The leading slash makes the match start at a whole path part: "scalp" finds
    // "desk/Scalp.orvane.json" but not "desk/myscalp.orvane.json".
    const std::string tail = "/" + q;
    const std::string file_tail = tail + ".orvane.json";
    const data::DashboardModule* found = nullptr;
    std::size_t paths = 0;
    for (const auto& module : modules) {
        if (!module.id) continue;
        const std::string id = lower(*module.id);
        // Each module counts once however many of the forms it meets, so a count of one means a
        // single dashboard.
        if (id == q || id.ends_with(tail) || id.ends_with(file_tail)) found = &module, ++paths;
    }
    if (paths == 1) return found->id;
    return std::nullopt;
}

}  // namespace orvane::ui
