/*
 * Checks the labels made from UTC milliseconds, both full chart times and the shorter ticks of the
 * time axis. A tick's form depends on the step between ticks and on the previous tick, since the
 * date is repeated only when the day changes in the chosen zone.
 */
#include "src/chart/chart_time.hpp"

#include <date/date.h>
#include <gtest/gtest.h>

#include <limits>

namespace orvane::chart {
namespace {

// Adds whole days, hours and minutes in seconds, then scales to milliseconds: hour 13 and minute
// 30 add 48,600,000 to the day's start.
std::int64_t utc_ms(date::year_month_day day, int hour, int minute = 0) {
    return (date::sys_days{day}.time_since_epoch().count() * 86400LL + hour * 3600LL + minute * 60LL) * 1000;
}

using namespace date;

TEST(ChartTime, ChartTimeInZone) {
    const auto march = utc_ms(2024_y / March / 5, 13, 30);
    const auto july = utc_ms(2024_y / July / 1, 12, 5);
    EXPECT_EQ(format_chart_time("UTC", 0), "Jan 01 00:00");
    EXPECT_EQ(format_chart_time("Europe/Berlin", march), "Mar 05 14:30");
    EXPECT_EQ(format_chart_time("Europe/Berlin", july), "Jul 01 14:05");  // summer time
    // An unknown zone name falls back to UTC instead of failing.
    EXPECT_EQ(format_chart_time("Not/AZone", march), "Mar 05 13:30");
    // A time beyond the calendar's range is shown as the epoch, still in the zone: midnight UTC is
    // 01:00 in Berlin.
    EXPECT_EQ(format_chart_time("Europe/Berlin", std::numeric_limits<std::int64_t>::max()), "Jan 01 01:00");
    EXPECT_EQ(format_chart_time("UTC", std::numeric_limits<std::int64_t>::min()), "Jan 01 00:00");
    // Negative times round down, so -1 belongs to the last minute of 1969.
    EXPECT_EQ(format_chart_time("UTC", -1), "Dec 31 23:59");
    EXPECT_EQ(format_chart_time_utc(march), "Mar 05 13:30 UTC");
}

TEST(ChartTime, TimeTicks) {
    constexpr double kHour = 3600000.0, kDay = 86400000.0;
    const auto morning = utc_ms(2024_y / March / 5, 9);
    const auto noon = utc_ms(2024_y / March / 5, 12);
    const auto next_day = utc_ms(2024_y / March / 6, 0);
    // With no previous tick there is nothing to take the day from, so the label carries date and
    // time.
    EXPECT_EQ(format_time_tick("UTC", morning, kHour, std::nullopt), "03-05 09:00");
    EXPECT_EQ(format_time_tick("UTC", noon, kHour, morning), "12:00");
    EXPECT_EQ(format_time_tick("UTC", next_day, kHour, noon), "03-06");
    EXPECT_EQ(format_time_tick("UTC", next_day, kDay, noon), "03-06");
    EXPECT_EQ(format_time_tick("UTC", next_day, kDay, std::nullopt), "03-06");
    // At steps of 30 days the label is year and month, although the day has changed too.
    EXPECT_EQ(format_time_tick("UTC", next_day, 30 * kDay, noon), "2024-03");
    EXPECT_EQ(format_time_tick_utc(-1, 30 * kDay, std::nullopt), "1969-12");
    // The day boundary is the zone's: 15:00 UTC is already the next day in Tokyo.
    const auto before = utc_ms(2024_y / March / 5, 14);
    const auto after = utc_ms(2024_y / March / 5, 15);
    EXPECT_EQ(format_time_tick("UTC", after, kHour, before), "15:00");
    EXPECT_EQ(format_time_tick("Asia/Tokyo", after, kHour, before), "03-06");
    // Ticks under a minute apart (a chart of seconds) carry their seconds, or three of them
    // would read "09:00" alike.
    const auto second_20 = morning + 20'000, second_45 = morning + 45'000;
    EXPECT_EQ(format_time_tick("UTC", second_20, 25'000.0, std::nullopt), "03-05 09:00:20");
    EXPECT_EQ(format_time_tick("UTC", second_45, 25'000.0, second_20), "09:00:45");
    // A step of exactly one minute needs no seconds.
    EXPECT_EQ(format_time_tick("UTC", morning + 60'000, 60'000.0, morning), "09:01");
    // The change of day outranks the seconds: the previous tick is 23:59:35.
    EXPECT_EQ(format_time_tick("UTC", next_day, 25'000.0, next_day - 25'000), "03-06");
}

}  // namespace
}  // namespace orvane::chart
