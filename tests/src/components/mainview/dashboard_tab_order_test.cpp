/*
 * Checks that dashboards are sorted by the order of their open tabs, comparing only the resulting
 * names.
 */
#include "src/components/mainview/tab_groups.hpp"

#include <gtest/gtest.h>

namespace {

using orvane::data::DashboardModule;
using orvane::data::OpenTab;

// `modules` is taken by value because the ordering works in place; each call starts from the
// caller's untouched list.
std::vector<std::string> names_in_tab_order(std::vector<DashboardModule> modules, const std::vector<OpenTab>& tabs) {
    orvane::ui::order_dashboards_by_tabs(modules, tabs);
    std::vector<std::string> names;
    for (const auto& m : modules) names.push_back(m.name);
    return names;
}

TEST(DashboardTabOrder, FollowsTheDashboardTabsAndKeepsTheRestInTheirOrder) {
    const auto module = [](std::string name, std::optional<std::string> id) {
        DashboardModule m;
        m.name = std::move(name);
        m.id = std::move(id);
        return m;
    };
    // The two modules no tab can match stand between the others, so a sort that disturbed their
    // relative order would show.
    const std::vector<DashboardModule> modules{module("B", "b"), module("no id", std::nullopt), module("A", "a"),
                                               module("closed", "gone"), module("C", "c")};
    // File tabs are skipped; a repeated dashboard counts at its first tab.
    const std::vector<OpenTab> tabs{OpenTab::file("x.md"), OpenTab::dashboard("c"), OpenTab::dashboard("a"),
                                    OpenTab::file("y.md"), OpenTab::dashboard("b"), OpenTab::dashboard("c")};
    using V = std::vector<std::string>;
    // The tabs reduce to c, a, b; "no id" and "closed" match none and follow in their input order.
    EXPECT_EQ(names_in_tab_order(modules, tabs), (V{"C", "A", "B", "no id", "closed"}));
    EXPECT_EQ(names_in_tab_order(modules, {OpenTab::file("x.md")}), (V{"B", "no id", "A", "closed", "C"}))
        << "no dashboard tab: the order stays";
}

}  // namespace
