/*
 * Turns each kind of tab drop into a change of TabGroups and a verdict for the caller. The drop
 * functions look up the dragged tab first and return an empty outcome, with the model untouched,
 * when it is not listed. Moves within the existing groups go through TabGroups::move_tab_to_group
 * and then finish_move, which compares the tab's group before and after; a first split is built
 * directly with set_tab_groups.
 */
#include "src/components/mainview/tab_drops.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::ui {

namespace {

// After a move: the tab's group becomes focused and shows it when the tab changed group.
TabDropOutcome finish_move(TabGroups& groups, const OpenTab& dragged, std::size_t group_before) {
    // The group is read back from the model because a move can end the split: when group 0's only
    // tab goes to group 1, the groups join and the tab is still in group 0, so only a redraw is
    // reported.
    const std::size_t group_after = groups.group_of_position(*groups.position_of(dragged));
    if (group_after == group_before) return {.changed = true};
    groups.focused_group = group_after;
    groups.active_tabs[group_after] = dragged;
    return {.changed = true, .activate = true};
}

}  // namespace

TabDropSide tab_drop_side_at(float fraction) {
    if (fraction < 0.15f) return TabDropSide::Left;
    if (fraction > 0.85f) return TabDropSide::Right;
    return TabDropSide::None;
}

// std::clamp would hand a NaN straight through, hence the test before it.
float divider_ratio_at(float fraction) { return std::isnan(fraction) ? 0.5f : std::clamp(fraction, 0.18f, 0.82f); }

TabDropOutcome drop_tab_on_tab(TabGroups& groups, const OpenTab& dragged, const OpenTab& target, std::size_t target_group) {
    if (dragged == target) return {};
    const auto dragged_at = groups.position_of(dragged);
    if (!dragged_at) return {};
    const bool split = groups.split_valid();
    if (target_group == 1 && !split) return {};
    const std::size_t begin = target_group == 1 ? *groups.split_index : 0;
    const std::size_t end = split && target_group == 0 ? *groups.split_index : groups.tabs.size();
    const auto first = groups.tabs.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto found = std::find(first, groups.tabs.begin() + static_cast<std::ptrdiff_t>(end), target);
    if (found == groups.tabs.begin() + static_cast<std::ptrdiff_t>(end)) return {};
    // Relative to the target group, as move_tab_to_group expects. With A B C D in one group, A
    // dropped on C gives index 2, lowered to 1 because A sits before C; the result is B A C D.
    std::size_t index = static_cast<std::size_t>(found - first);
    const std::size_t group_before = groups.group_of_position(*dragged_at);
    // Taking the tab out first shifts the target one place to the front.
    if (group_before == target_group && *dragged_at < begin + index) --index;
    if (!groups.move_tab_to_group(dragged, target_group, index)) return {};
    return finish_move(groups, dragged, group_before);
}

TabDropOutcome move_tab_to_group_end(TabGroups& groups, const OpenTab& dragged, std::size_t target_group) {
    const auto dragged_at = groups.position_of(dragged);
    if (!dragged_at) return {};
    const std::size_t group_before = groups.group_of_position(*dragged_at);
    if (!groups.move_tab_to_group(dragged, target_group, std::nullopt)) return {};
    return finish_move(groups, dragged, group_before);
}

TabDropOutcome drop_tab_to_split(TabGroups& groups, const OpenTab& dragged, std::size_t target_group, bool left) {
    const auto dragged_at = groups.position_of(dragged);
    if (!dragged_at) return {};
    if (groups.split_valid()) {
        const std::size_t group_before = groups.group_of_position(*dragged_at);
        if (group_before == target_group) return {};
        // The overall tab count is at least the group's size, so move_tab_to_group cuts it down to
        // the group's end.
        const std::size_t index = left ? 0 : groups.tabs.size();
        if (!groups.move_tab_to_group(dragged, target_group, index)) return {};
        return finish_move(groups, dragged, group_before);
    }
    if (groups.tabs.size() < 2) return {};
    // Saved before set_tab_groups, which replaces an active tab that is no longer in its group.
    // With A B C, B active and B dropped on the right edge, group 0 becomes A C; B is not in it,
    // so A becomes active there.
    const std::optional<OpenTab> active_before = groups.active_tabs[0];
    std::vector<OpenTab> rest = groups.tabs;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(*dragged_at));
    const std::size_t dragged_group = left ? 0 : 1;
    if (left) groups.set_tab_groups({dragged}, std::move(rest));
    else groups.set_tab_groups(std::move(rest), std::vector<OpenTab>{dragged});
    groups.split_ratio = 0.5f;
    const std::size_t other = 1 - dragged_group;
    const auto [group0, group1] = groups.split_tab_groups();
    // Group 1 exists here: one side holds the dragged tab and the other at least one of the rest,
    // so front() below has a tab too.
    const auto& other_tabs = other == 0 ? group0 : *group1;
    const bool kept = active_before && std::find(other_tabs.begin(), other_tabs.end(), *active_before) != other_tabs.end();
    groups.active_tabs[other] = kept ? *active_before : other_tabs.front();
    groups.active_tabs[dragged_group] = dragged;
    groups.focused_group = dragged_group;
    return {.changed = true, .activate = true};
}

}  // namespace orvane::ui
