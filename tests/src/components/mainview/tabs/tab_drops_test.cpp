/*
 * Runs the tab drop functions on small in-memory TabGroups, with no window, and checks both the
 * outcome returned and the arrangement left behind. single() and split() build the starting
 * groups, and describe() turns the result into one line of text, so a case reads as a row of
 * before, drop and after. The drop functions change the groups they are given, which is why table
 * loops work on copies or rebuild the groups for each row. The last part checks how a text typed
 * for a dashboard is resolved to its id.
 */
#include "src/components/mainview/tab_drops.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvane::ui::OpenTab;
using orvane::ui::TabDropOutcome;
using orvane::ui::TabGroups;

// C is a file tab, so the cases mix both kinds. D serves as a fourth tab in the split cases and as
// a tab that is not open in a single group.
const OpenTab A = OpenTab::dashboard("A"), B = OpenTab::dashboard("B"), C = OpenTab::file("notes/c.md"),
              D = OpenTab::dashboard("D");

// Tabs written as names, "|" where group 1 starts, "*" after each group's active tab and "^"
// after the focused group's: "A* B | C*^".
std::string describe(const TabGroups& g) {
    std::string out;
    for (std::size_t i = 0; i < g.tabs.size(); ++i) {
        // The bar goes before the tab at split_index: an index of 2 over A, B, C gives "A B | C".
        // split_valid() is asked first, since split_index may be empty.
        if (g.split_valid() && i == *g.split_index) out += "| ";
        const auto& tab = g.tabs[i];
        out += tab == C ? "C" : tab.text();
        const std::size_t group = g.group_of_position(i);
        if (g.active_tabs[group] == tab) out += group == g.focused_group ? "*^" : "*";
        out += " ";
    }
    // Drops the trailing space; with no tabs the string is empty, and pop_back on it would be
    // undefined.
    if (!out.empty()) out.pop_back();
    return out;
}

TabGroups single(std::vector<OpenTab> tabs, OpenTab active) {
    TabGroups g;
    g.set_tab_groups(std::move(tabs), std::nullopt);
    // Set after set_tab_groups, which leaves the first tab of a group active, as the split cases
    // show.
    g.active_tabs[0] = active;
    return g;
}

TabGroups split(std::vector<OpenTab> group0, std::vector<OpenTab> group1, std::size_t focused) {
    TabGroups g;
    g.set_tab_groups(std::move(group0), std::move(group1));
    g.focused_group = focused;
    // Deliberately not the 0.5 a new split gets, so a drop that wrongly resets the divider is
    // noticed.
    g.split_ratio = 0.3f;
    return g;
}

// Nothing is a refused drop. Redraw is a move within one group, which leaves the active tab as it
// was. Activate is a move into another or a new group, where the dragged tab becomes the active
// one.
constexpr TabDropOutcome kNothing{};
constexpr TabDropOutcome kRedraw{.changed = true};
constexpr TabDropOutcome kActivate{.changed = true, .activate = true};

TEST(TabDrops, OntoTheWorkspaceEdgesSplitASingleGroup) {
    struct Case {
        const char* name;
        TabGroups groups;
        OpenTab dragged;
        bool left;
        TabDropOutcome outcome;
        const char* after;
    };
    // The tabs left behind keep their active tab unless it was the one dragged: with B active and
    // taken out of A B C, A takes over. A lone tab is refused, as it would leave an empty group.
    const Case cases[] = {
        {"B left, A was active", single({A, B, C}, A), B, true, kActivate, "B*^ | A* C"},
        {"B left, B was active", single({A, B, C}, B), B, true, kActivate, "B*^ | A* C"},
        {"B left, C was active", single({A, B, C}, C), B, true, kActivate, "B*^ | A C*"},
        {"B right", single({A, B, C}, C), B, false, kActivate, "A C* | B*^"},
        {"the only tab", single({A}, A), A, true, kNothing, "A*^"},
        {"a tab not open", single({A, B}, A), D, false, kNothing, "A*^ B"},
    };
    for (auto c : cases) {
        EXPECT_EQ(drop_tab_to_split(c.groups, c.dragged, 0, c.left), c.outcome) << c.name;
        EXPECT_EQ(describe(c.groups), c.after) << c.name;
        // A new split starts with the divider in the middle.
        if (c.outcome.changed) {
            EXPECT_EQ(c.groups.split_ratio, 0.5f) << c.name;
        }
    }
}

TEST(TabDrops, OntoAGroupEdgeMoveBetweenGroupsAndKeepTheRatio) {
    struct Case {
        const char* name;
        std::size_t group;
        bool left;
        TabDropOutcome outcome;
        const char* after;
    };
    // A B | C D, C active in group 1, D dragged.
    const Case cases[] = {
        {"left edge of group 0", 0, true, kActivate, "D*^ A B | C*"},
        {"right edge of group 0", 0, false, kActivate, "A B D*^ | C*"},
        {"an edge of its own group", 1, true, kNothing, "A* B | C*^ D"},
    };
    for (const auto& c : cases) {
        TabGroups g = split({A, B}, {C, D}, 1);
        EXPECT_EQ(drop_tab_to_split(g, D, c.group, c.left), c.outcome) << c.name;
        EXPECT_EQ(describe(g), c.after) << c.name;
        EXPECT_EQ(g.split_ratio, 0.3f) << c.name;
    }
    // The last tab of group 1 leaving ends the split; group 0 is focused.
    TabGroups g = split({A, B}, {C}, 1);
    // C is the only tab of group 1, so its move empties that group: C is appended behind A B and
    // one focused group remains.
    EXPECT_EQ(drop_tab_to_split(g, C, 0, false), kActivate);
    EXPECT_EQ(describe(g), "A B C*^");
}

TEST(TabDrops, OntoATabLandDirectlyBeforeIt) {
    struct Case {
        const char* name;
        TabGroups groups;
        OpenTab dragged, target;
        std::size_t group;
        TabDropOutcome outcome;
        const char* after;
    };
    // The place counts after the dragged tab is taken out: A onto C in A B C leaves B C, then goes
    // before C, giving B A C. Using C's old index 2 would put A behind it. The target must also be
    // in the group named, or nothing happens.
    const Case cases[] = {
        {"A onto C", single({A, B, C}, A), A, C, 0, kRedraw, "B A*^ C"},
        {"C onto A", single({A, B, C}, A), C, A, 0, kRedraw, "C A*^ B"},
        {"onto itself", single({A, B, C}, A), B, B, 0, kNothing, "A*^ B C"},
        {"group 1 without a split", single({A, B, C}, A), A, C, 1, kNothing, "A*^ B C"},
        {"target in the other group", split({A, B}, {C, D}, 0), A, C, 0, kNothing, "A*^ B | C* D"},
        {"across groups", split({A, B}, {C, D}, 0), A, D, 1, kActivate, "B* | C A*^ D"},
        {"the last of group 1 leaves", split({A, B}, {C}, 1), C, B, 0, kActivate, "A C*^ B"},
    };
    for (auto c : cases) {
        EXPECT_EQ(drop_tab_on_tab(c.groups, c.dragged, c.target, c.group), c.outcome) << c.name;
        EXPECT_EQ(describe(c.groups), c.after) << c.name;
    }
}

// The steps share one TabGroups, so each starts from the arrangement the step before it left.
TEST(TabDrops, OntoTheEndOfAGroup) {
    TabGroups g = split({A, B}, {C, D}, 0);
    EXPECT_EQ(move_tab_to_group_end(g, A, 0), kRedraw);
    EXPECT_EQ(describe(g), "B A*^ | C* D");
    EXPECT_EQ(move_tab_to_group_end(g, B, 1), kActivate);
    EXPECT_EQ(describe(g), "A* | C D B*^");
    EXPECT_EQ(move_tab_to_group_end(g, OpenTab::file("gone.txt"), 1), kNothing);
    // Removing what is not open changes nothing; removing group 0's last tab ends the split.
    g.remove_tab_from_groups(OpenTab::file("gone.txt"));
    // A is all that group 0 holds by now. Group 1's tabs become the single group, with B still
    // active and focused.
    g.remove_tab_from_groups(A);
    EXPECT_EQ(describe(g), "C D B*^");
}

}  // namespace

namespace {

orvane::data::DashboardModule named(std::string name, std::optional<std::string> id) {
    orvane::data::DashboardModule module;
    module.name = std::move(name);
    module.id = std::move(id);
    return module;
}

TEST(DashboardReference, IdThenOneNameThenOnePath) {
    // The order matters: desk/trading.orvane.json is listed before trading.orvane.json, so the
    // exact id row would fail if the first path with a matching end were taken. The Twin pair
    // shares a name apart from case, while their file names differ from it, so neither the name
    // nor the path step settles on one.
    const std::vector<orvane::data::DashboardModule> modules = {
        named("Scalp", "desk/trading.orvane.json"), named("Swing", "mytrading.orvane.json"), named("Top", "trading.orvane.json"),
        named("Twin", "a/twin-one.orvane.json"),    named("TWIN", "b/twin-two.orvane.json"), named("Nameless", std::nullopt),
    };
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"trading.orvane.json", "trading.orvane.json"},  // an exact id wins
        {"swing", "mytrading.orvane.json"},              // one name, any case
        {"Trading", "desk/trading.orvane.json"},         // a file in a folder, not mytrading nor the one at the top
        {"desk/TRADING.orvane.json", "desk/trading.orvane.json"},
        {"twin", std::nullopt},                          // two names, and no path matches
        {"nameless", std::nullopt},                      // its module has no id
        {"nothing", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(orvane::ui::resolve_dashboard_reference(modules, c.text), c.expected) << c.text;
}

}  // namespace
