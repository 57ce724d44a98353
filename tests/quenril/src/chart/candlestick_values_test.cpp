/*
 * Checks the small calculations behind the candlestick chart: the gaps between bar times, whether
 * a point lies over the panes, and the order in which alert labels are sorted. The sorting is
 * tested twice, with a hand-written list whose order is spelled out and with a longer generated
 * one that is checked pair by pair.
 */
#include "quenril/src/chart/candlestick_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace quenril {
namespace {

TEST(CandlestickValues, BarIntervalsKeepPositiveGaps) {
    using Stamps = std::vector<std::int64_t>;
    EXPECT_TRUE(bar_intervals(Stamps{60000}).empty());
    // The repeated stamp gives a gap of 0, which is dropped. Stamps in falling order still give a
    // positive gap, and a gap too large for 64 bits stops at INT64_MAX instead of overflowing.
    EXPECT_EQ(bar_intervals(Stamps{0, 60000, 60000, 180000}), (Stamps{60000, 120000}));
    EXPECT_EQ(bar_intervals(Stamps{180000, 60000}), (Stamps{120000}));
    EXPECT_EQ(bar_intervals(Stamps{INT64_MIN, INT64_MAX}), (Stamps{INT64_MAX}));
}

TEST(CandlestickValues, PaneAreaExcludesTheTimeAxis) {
    // Plot at (10, 20), 300 wide, element 200 high: panes reach y = 20 + 182.
    EXPECT_TRUE(in_pane_area(10, 20, 300, 200, 10, 20));
    // The right and bottom edges belong to the area: 10 + 300 = 310 and 202 are inside, one pixel
    // further is not.
    EXPECT_TRUE(in_pane_area(10, 20, 300, 200, 310, 202));
    EXPECT_FALSE(in_pane_area(10, 20, 300, 200, 310, 203));
    EXPECT_FALSE(in_pane_area(10, 20, 300, 200, 311, 100));
    EXPECT_FALSE(in_pane_area(10, 20, 300, 200, 9, 100));
}

// The sort is given this type directly, so active is the one field of an alert it can use here.
struct Alert {
    bool active = true;
};

std::vector<std::size_t> indices(const std::vector<AlertLabel>& labels) {
    std::vector<std::size_t> out;
    for (const auto& l : labels) out.push_back(l.alert_index);
    return out;
}

TEST(CandlestickValues, AlertLabelOrder) {
    const std::vector<Alert> alerts = {{false}, {true}, {false}, {true}, {true}};
    // Distances from 100 are 10, 50, 10, 5 and 5. Of the active labels 1, 3 and 4, the last two
    // tie at 5 and stay in list order, ahead of 1.
    const std::vector<AlertLabel> candidates = {{0, 110}, {1, 150}, {2, 90}, {3, 105}, {4, 95}};
    struct Case {
        const char* name;
        std::optional<float> reference_y;
        std::vector<std::size_t> expected;
    };
    const Case cases[] = {
        // Active first, nearest to y 100 first; the inactive pair at equal distance keeps list order.
        {"with a last price", 100.0f, {3, 4, 1, 0, 2}},
        {"without a last price", std::nullopt, {1, 3, 4, 0, 2}},
        {"NaN reference falls back to the index", std::numeric_limits<float>::quiet_NaN(), {1, 3, 4, 0, 2}},
    };
    for (const auto& c : cases) {
        // The sort works in place, so each case starts from its own copy.
        auto labels = candidates;
        sort_alert_labels(labels, std::span<const Alert>(alerts), c.reference_y);
        EXPECT_EQ(indices(labels), c.expected) << c.name;
    }
}

TEST(CandlestickValues, LongAlertListsSortLikeShortOnes) {
    // Above 20 labels the runs are merged; the result must equal one stable pass over the list.
    std::mt19937 random(7);
    std::vector<Alert> alerts(57);
    std::vector<AlertLabel> labels;
    for (std::size_t i = 0; i < alerts.size(); ++i) {
        alerts[i].active = random() % 3 != 0;
        // Whole numbers from 0 to 39 lie at 21 different distances from 20. With two states that
        // makes at most 42 groups for 57 labels, so ties are certain to occur and the tie rule is
        // really tested.
        labels.push_back({i, static_cast<float>(random() % 40)});
    }
    auto sorted = labels;
    sort_alert_labels(sorted, std::span<const Alert>(alerts), 20.0f);
    ASSERT_EQ(sorted.size(), labels.size());
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const auto& a = sorted[i - 1];
        const auto& b = sorted[i];
        const bool a_active = alerts[a.alert_index].active;
        const bool b_active = alerts[b.alert_index].active;
        ASSERT_TRUE(a_active >= b_active) << i;
        // Distances start over where the inactive labels begin, so they are compared only within
        // one state.
        if (a_active != b_active) continue;
        const float da = std::abs(a.label_y - 20.0f);
        const float db = std::abs(b.label_y - 20.0f);
        ASSERT_LE(da, db) << i;
        if (da == db) {
            ASSERT_LT(a.alert_index, b.alert_index) << i;
        }
    }
}

}  // namespace
}  // namespace quenril
