// Where a dragged workspace tab lands: onto another tab (directly before it), onto the free end
// of a group's tab bar, or onto a split edge (the workspace's, which splits a single group, or a
// group's, which moves the tab to the front or end of that group). Each works on the tab model
// alone and says what the main view must still do: nothing, a redraw, or activating the tab in
// its new group; then it recomputes the file paths, orders the dashboards and persists the tabs.
// Plain data on the UI thread.
#pragma once

#include "src/components/mainview/tab_groups.hpp"

#include <cstddef>
#include <cstdint>

namespace orvane::ui {

struct TabDropOutcome {
    bool changed = false;
    // The tab changed group: it is now the focused group's active tab and should be shown.
    bool activate = false;
    bool operator==(const TabDropOutcome&) const = default;
};

// Where a dragged tab would split a group, shown as that side's ghost while the drag lasts.
enum class TabDropSide : std::uint8_t { Right = 0, Left = 1, None = 2 };
struct TabDropHover {
    std::size_t group = 0;
    TabDropSide side = TabDropSide::None;
    bool operator==(const TabDropHover&) const = default;
};

// The side for a pointer at `fraction` of a group's width: left under 0.15, right over 0.85.
TabDropSide tab_drop_side_at(float fraction);
// The divider's ratio for a pointer at `fraction` of the groups' width: clamped to 0.18..0.82,
// 0.5 for a fraction that is not a number.
float divider_ratio_at(float fraction);

TabDropOutcome drop_tab_on_tab(TabGroups& groups, const OpenTab& dragged, const OpenTab& target, std::size_t target_group);
TabDropOutcome move_tab_to_group_end(TabGroups& groups, const OpenTab& dragged, std::size_t target_group);
// `left`: the left edge. Without a split the target group is ignored and a lone tab stays.
TabDropOutcome drop_tab_to_split(TabGroups& groups, const OpenTab& dragged, std::size_t target_group, bool left);

}  // namespace orvane::ui
