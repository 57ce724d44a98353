/*
 * Checks the chart's arithmetic without painting: which button a press reaches, how zooming moves
 * the first visible bar, and which heights on an axis are free for a label. The zoom tests feed a
 * bar count or factor, an anchor and the number of candles into a state, then read visible_bars,
 * offset and follow_live back from it. Calls on one object build on each other, since both the
 * state and the label slots remember the calls before.
 */
#include "quenril/src/chart/candlestick_chart_state.hpp"
#include "quenril/src/chart/axis_label_slots.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quenril {
namespace {

const float nan_f = std::numeric_limits<float>::quiet_NaN();

TEST(CandlestickChartState, NewStateSharesNothing) {
    auto a = CandlestickChartState::make();
    auto b = CandlestickChartState::make();
    EXPECT_EQ(a.visible_bars, 100u);
    EXPECT_EQ(a.offset, 0.0);
    EXPECT_TRUE(a.follow_live);
    EXPECT_EQ(*a.zoom_anchor, 0.5f);
    a.hit_regions->push_back({HitRegion::CancelOrder, "o1", {}});
    EXPECT_TRUE(b.hit_regions->empty());
    const auto copy = a;  // an element's copy holds the same cells
    EXPECT_EQ(copy.hit_regions.get(), a.hit_regions.get());
}

TEST(CandlestickChartState, APressReachesTheButtonOfTheLabelOnTop) {
    using platform::ui::Bounds;
    using platform::ui::Pixels;
    using platform::ui::px;
    const auto box = [](float x, float y, float w, float h) { return Bounds<Pixels>{{px(x), px(y)}, {px(w), px(h)}}; };
    // Two labels painted in this order, the second 6 px higher and over the first's button;
    // a third label's button alone (no label recorded).
    const std::vector<HitRegion> regions = {
        {HitRegion::ClosePosition, "below", box(80, 106, 16, 16), box(0, 103, 100, 22)},
        {HitRegion::CancelOrder, "above", box(82, 100, 14, 14), box(0, 97, 100, 20)},
        {HitRegion::CancelOrder, "bare", box(200, 200, 14, 14), {}},
    };
    struct Case {
        const char* name;
        float x, y;
        const char* hit;  // nullptr: no button
    };
    // The upper label covers y 97 to 117 and the lower button y 106 to 122. At (88, 121) the press
    // is under the upper label and reaches the lower button; at (81, 107) it misses the upper
    // button, which starts at x 82, and the upper label keeps it from the button below.
    const Case cases[] = {
        {"both buttons: the one painted last", 88, 110, "above"},
        {"the lower button under the upper label", 88, 121, "below"},
        {"the lower button's top, under the upper label's body", 81, 107, nullptr},
        {"the upper label beside its button", 20, 105, nullptr},
        {"the lower label below the upper", 20, 122, nullptr},
        {"a button with no label", 205, 205, "bare"},
        {"nothing", 150, 150, nullptr},
    };
    for (const Case& c : cases) {
        const HitRegion* hit = hit_at(regions, {px(c.x), px(c.y)});
        if (!c.hit) {
            EXPECT_EQ(hit, nullptr) << c.name << ": " << (hit ? hit->id : "");
        } else {
            ASSERT_NE(hit, nullptr) << c.name;
            EXPECT_EQ(hit->id, c.hit) << c.name;
        }
    }
}

TEST(CandlestickChartState, ZoomByFactor) {
    struct Case {
        const char* name;
        std::uint64_t visible;
        float factor;
        std::uint64_t total;
        std::uint64_t expected;
        double offset_change;
    };
    // The bar under the anchor stays in place: the offset moves by (old - 1) * anchor - (new - 1)
    // * anchor. From 100 to 85 bars at 0.5 that is 49.5 - 42 = 7.5. Twelve bars times 0.85 are
    // held at 12, and 300 times 1.18 at 300, so neither moves.
    const Case cases[] = {
        {"wheel in from 100 bars", 100, 0.85f, 1000, 85, 7.5},
        {"at the minimum", 12, 0.85f, 1000, 12, 0.0},
        {"at the maximum", 300, 1.1764705f, 1000, 300, 0.0},
        {"fewer candles than the minimum", 100, 0.85f, 5, 5, 3.0},  // offset held at total - 2
    };
    for (const auto& c : cases) {
        auto state = CandlestickChartState::make();
        state.visible_bars = c.visible;
        state.offset = c.name[0] == 'f' ? 0.0 : 200.0;
        state.follow_live = true;
        const double before = state.offset;
        EXPECT_EQ(state.zoom_by_factor(c.factor, c.total, 0.5f), c.expected) << c.name;
        EXPECT_EQ(state.visible_bars, c.expected) << c.name;
        EXPECT_DOUBLE_EQ(state.offset - before, c.offset_change) << c.name;
        EXPECT_TRUE(state.follow_live) << c.name;
    }

    auto empty = CandlestickChartState::make();
    empty.offset = 40;
    EXPECT_EQ(empty.zoom_by_factor(0.85f, 0, 0.5f), 1u);
    EXPECT_EQ(empty.offset, 0.0);

    auto near_live = CandlestickChartState::make();
    near_live.offset = 997;
    // At anchor 1 the offset would move by 99 - 84 = 15, from 997 to 1012, so the upper limit has
    // to act.
    near_live.zoom_by_factor(0.85f, 1000, 1.0f);
    EXPECT_LE(near_live.offset, 998.0);  // never past total - 2

    auto bad = CandlestickChartState::make();
    bad.offset = 10;
    // A NaN factor ends at the minimum of 12 bars, and a NaN anchor must not leak into the offset,
    // where sums in later zooms would keep it NaN.
    bad.zoom_by_factor(nan_f, 1000, nan_f);
    EXPECT_EQ(bad.visible_bars, 12u);
    EXPECT_TRUE(std::isfinite(bad.offset));
}

TEST(CandlestickChartState, ZoomToBarCount) {
    auto state = CandlestickChartState::make();
    state.offset = 200;
    // A NaN count changes nothing, not even follow_live, which the zoom to a real count below
    // clears.
    state.zoom_to_bar_count(std::numeric_limits<double>::quiet_NaN(), 1000, 0.5f);
    EXPECT_EQ(state.visible_bars, 100u);
    EXPECT_TRUE(state.follow_live);

    state.zoom_to_bar_count(50.4, 1000, nan_f);  // a NaN anchor is the middle
    EXPECT_EQ(state.visible_bars, 50u);
    EXPECT_DOUBLE_EQ(state.offset, 200 + 99 * 0.5 - 49 * 0.5);
    EXPECT_FALSE(state.follow_live);

    // Zooming out at the left edge may scroll before the first bar, down to 2 - n.
    state.offset = 0;
    // 0 + 49 * 1 - 299 * 1 = -250, which is still above the limit of 2 - 300 = -298.
    state.zoom_to_bar_count(300, 1000, 1.0f);
    EXPECT_EQ(state.visible_bars, 300u);
    EXPECT_DOUBLE_EQ(state.offset, -250);
    state.zoom_to_bar_count(12, 1000, 0.0f);
    EXPECT_DOUBLE_EQ(state.offset, -10);  // at most 2 - n bars of empty space before the first
    state.zoom_to_bar_count(7, 5, 0.5f);
    EXPECT_EQ(state.visible_bars, 5u);

    state.zoom_to_bar_count(100, 0, 0.5f);
    EXPECT_EQ(state.visible_bars, 1u);
    EXPECT_EQ(state.offset, 0.0);
}

TEST(AxisLabelSlots, LabelsNeverOverlap) {
    AxisLabelSlots slots;
    EXPECT_TRUE(slots.reserve(100, 14));   // takes 92..108
    EXPECT_FALSE(slots.reserve(115, 14));  // 107..123 overlaps
    EXPECT_TRUE(slots.reserve(116, 14));   // 108..124 only touches
    EXPECT_TRUE(slots.collides(120, 14));
    EXPECT_FALSE(slots.collides(140, 14));
    // 118 takes 110..126, across the last slot but clear of 92..108; 101 takes 93..109 and meets
    // that older slot, so it is refused.
    EXPECT_TRUE(slots.reserve_except_last(118, 14));  // ignores 108..124 only
    EXPECT_FALSE(slots.reserve_except_last(101, 14));
    // NaN compares false with everything, so a plain overlap test would call it free; here a NaN
    // position is refused and a NaN height counts as a collision.
    EXPECT_FALSE(slots.reserve(nan_f, 14));
    EXPECT_TRUE(slots.collides(500, nan_f));
}

}  // namespace
}  // namespace quenril
