#include "quenril/src/chart/time_slots.hpp"

#include <date/date.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quenril {
namespace {

constexpr std::int64_t kMinute = 60000;

std::int64_t utc_ms(date::year_month_day day) { return date::sys_days{day}.time_since_epoch().count() * 86400000LL; }

TimeSlotMap map_of(std::vector<std::int64_t> times, std::string timeframe, double offset = 0.0, double spacing = 10.0) {
    return {std::make_shared<const std::vector<std::int64_t>>(std::move(times)), offset, spacing, std::move(timeframe), kMinute};
}

// Minutes 0, 1, 2, then a hole of an hour, then 63 and 64: a slot each.
TEST(TimeSlots, CandlesStandOneSlotEachWhateverTheHolesBetween) {
    const auto slots = map_of({0, kMinute, 2 * kMinute, 63 * kMinute, 64 * kMinute}, "1m");
    struct Case {
        std::int64_t time;
        double position;
    };
    const Case cases[] = {
        {0, 0.0},
        {63 * kMinute, 3.0},                     // the candle after the hole, on its own slot
        {64 * kMinute, 4.0},
        {2 * kMinute + 61 * kMinute / 2, 2.5},  // half-way through the hole: half-way between the slots
        {kMinute / 2, 0.5},
        {66 * kMinute, 6.0},                     // after the last candle: one slot a minute
        {64 * kMinute + kMinute / 4, 4.25},
        {-3 * kMinute, -3.0},                    // before the first
        {-kMinute / 2, -0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_DOUBLE_EQ(*slots.position_of(c.time), c.position);
        EXPECT_EQ(*slots.time_at(c.position), c.time) << "and back";
    }
    // Bar i stands at (i - offset + 0.5) slots from the left edge.
    const auto scrolled = map_of(*slots.times, "1m", 1.25, 8.0);
    EXPECT_DOUBLE_EQ(*scrolled.x_of(63 * kMinute), (3.0 - 1.25 + 0.5) * 8.0);
    // The pointer reads the slot under it, a candle's time or one the timeframe adds.
    EXPECT_EQ(scrolled.slot_at(0.0), 1);
    EXPECT_EQ(*scrolled.slot_time_at((3.0 - 1.25) * 8.0 + 7.9), 63 * kMinute);
    EXPECT_EQ(*scrolled.slot_time_at((6.0 - 1.25) * 8.0 + 1.0), 66 * kMinute);
    EXPECT_EQ(*scrolled.slot_time_at(-20.0), -2 * kMinute);
}

TEST(TimeSlots, PastTheEndsByTheTimeframe) {
    using namespace date;
    // A month past the last candle is a calendar month, the day clamped; mid-month is half-way.
    const auto months = map_of({utc_ms(2023_y / December / 31), utc_ms(2024_y / January / 31)}, "1M");
    EXPECT_DOUBLE_EQ(*months.position_of(utc_ms(2024_y / February / 29)), 2.0);
    EXPECT_DOUBLE_EQ(*months.position_of(utc_ms(2024_y / April / 30)), 4.0);
    EXPECT_EQ(*months.time_at(4.0), utc_ms(2024_y / April / 30));
    EXPECT_DOUBLE_EQ(*months.position_of(utc_ms(2024_y / March / 15)), 2.0 + 15.0 / 31.0);  // 15 of the 31 days to 31 March
    EXPECT_DOUBLE_EQ(*months.position_of(utc_ms(2023_y / November / 30)), -1.0);
    EXPECT_DOUBLE_EQ(*months.position_of(utc_ms(2020_y / January / 31)), -47.0);
    // Without a known timeframe a slot lasts the given interval; a single candle's too.
    EXPECT_DOUBLE_EQ(*map_of({1000}, "").position_of(1000 + 3 * kMinute), 3.0);
    EXPECT_DOUBLE_EQ(*map_of({1000}, "1h").position_of(1000 - 1800000), -0.5);
}

TEST(TimeSlots, NothingMapsWithoutCandlesAndFarValuesSaturate) {
    const TimeSlotMap empty;
    EXPECT_EQ(empty.position_of(0), std::nullopt);
    EXPECT_EQ(empty.time_at(0.0), std::nullopt);
    EXPECT_EQ(empty.x_of(0), std::nullopt);
    EXPECT_EQ(empty.slot_time_at(0.0), std::nullopt);
    const auto slots = map_of({0, kMinute}, "1m");
    EXPECT_EQ(slots.time_at(std::nan("")), std::nullopt);
    EXPECT_EQ(*slots.time_at(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_LE(*slots.time_at(-1e18), std::numeric_limits<std::int64_t>::min() + 1);
    EXPECT_TRUE(std::isfinite(*slots.position_of(std::numeric_limits<std::int64_t>::max())));
    EXPECT_EQ(slots.slot_at(1e300), std::numeric_limits<std::int64_t>::max());
    // A month step that leaves the calendar keeps the end candle.
    const auto months = map_of({0, 2678400000}, "1M", 1e15);
    EXPECT_EQ(*months.slot_time_at(0.0), 2678400000);
}

}  // namespace
}  // namespace quenril
