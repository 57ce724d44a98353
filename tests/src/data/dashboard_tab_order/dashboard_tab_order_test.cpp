#include "src/data/dashboard_tab_order.hpp"

#include <gtest/gtest.h>

namespace {

using orvane::data::order_dashboards_by_tabs;
using Id = std::optional<std::string>;

struct Record {
    Id id;
    int opened;  // the order the records had before
};

std::vector<int> order_of(std::vector<Record> records, const std::vector<Id>& tabs) {
    order_dashboards_by_tabs(records, std::span<const Id>(tabs), [](const Record& r) -> const Id& { return r.id; });
    std::vector<int> out;
    for (const auto& r : records) out.push_back(r.opened);
    return out;
}

TEST(DashboardTabOrder, FollowsTheDashboardTabsAndKeepsTheRestInTheirOrder) {
    const std::vector<Record> records{{"b", 0}, {std::nullopt, 1}, {"a", 2}, {"gone", 3}, {"c", 4}};
    // File tabs (none) are skipped; a repeated dashboard counts at its first tab.
    const std::vector<Id> tabs{std::nullopt, "c", "a", std::nullopt, "b", "c"};
    EXPECT_EQ(order_of(records, tabs), (std::vector<int>{4, 2, 0, 1, 3}));
    EXPECT_EQ(order_of(records, {std::nullopt}), (std::vector<int>{0, 1, 2, 3, 4})) << "no dashboard tab: order kept";
}

}  // namespace
