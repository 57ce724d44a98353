/*
 * Checks the conversions between UTC instants, held as milliseconds since 1970, and text, calendar
 * fields and named zones. Parsing gives either a value or a reason as text, and the tests compare
 * both. The zone test needs a time-zone database and skips itself when the first lookup fails.
 */
#include "platform/time/time.hpp"

#include <gtest/gtest.h>

namespace t = platform::time;

namespace {

TEST(Rfc3339, ParsesInstantsWithOffsetsAndFractions) {
    struct Case {
        const char* text;
        // Instants before 1970 are negative.
        std::int64_t ms;
    };
    // The offset is taken away to reach UTC: midnight at +02:00 is 7,200,000 ms earlier than
    // midnight at Z, and -01:30 adds 90 minutes. A fraction is read by place, so .6 is 600 ms, and
    // digits past the third are cut, not rounded: .6789123 gives 678.
    const Case cases[] = {
        {"2024-01-01T00:00:00Z", 1704067200000},
        {"2024-01-01 00:00:00+02:00", 1704060000000},
        {"2024-01-02T03:04:05.678Z", 1704164645678},
        {"2024-01-02t03:04:05.6789123z", 1704164645678},
        {"2024-01-02T03:04:05.6-01:30", 1704164645600 + 90 * 60000},
        {"1969-12-31T23:59:59.999Z", -1},
        {"2024-02-29T12:00:00Z", 1709208000000},
    };
    for (const auto& c : cases) {
        const auto ms = t::parse_rfc3339(c.text);
        // Must be an ASSERT, because the next line dereferences the result.
        ASSERT_TRUE(ms.has_value()) << c.text << ": " << ms.error();
        EXPECT_EQ(*ms, c.ms) << c.text;
    }
}

TEST(Rfc3339, RefusesWithAReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // A date alone is refused here, while parse_iso8601 below takes it as midnight UTC.
    // Well-formed text with an impossible value, such as 29 February 2023, has its own reason.
    const Case cases[] = {
        {"2024-01-01", "premature end of input"},           {"2024-01-01T00:00:00", "premature end of input"},
        {"yesterday", "input contains invalid characters"}, {"2024-01-01X00:00:00Z", "input contains invalid characters"},
        {"2024-01-01T00:00:00Zjunk", "trailing input"},     {"2023-02-29T00:00:00Z", "input is out of range"},
        {"2024-13-01T00:00:00Z", "input is out of range"},  {"2024-01-01T24:00:00Z", "input is out of range"},
    };
    for (const auto& c : cases) {
        const auto ms = t::parse_rfc3339(c.text);
        ASSERT_FALSE(ms.has_value()) << c.text;
        EXPECT_EQ(ms.error(), c.reason) << c.text;
    }
}

TEST(Iso8601, DatesAndZonelessTimesAreUtc) {
    EXPECT_EQ(t::parse_iso8601("2024-01-31"), 1706659200000);
    EXPECT_EQ(t::parse_iso8601("2024-01-31T01:00:00"), 1706662800000);
    // 01:00 at +01:00 is midnight UTC, so this equals the date-only case above.
    EXPECT_EQ(t::parse_iso8601("2024-01-31T01:00:00+01:00"), 1706659200000);
}

TEST(UtcCalendar, FormatsAndDoesArithmetic) {
    EXPECT_EQ(t::format_rfc3339(1704164645678), "2024-01-02T03:04:05.678Z");
    // One millisecond before 1970 has to round down to the previous day; division that cuts toward
    // zero would land on 1 January 1970.
    EXPECT_EQ(t::format_rfc3339(-1), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(t::format_rfc3339(1704164645678, false), "2024-01-02T03:04:05Z");
    EXPECT_EQ(t::format_utc(1704164645678, "%b %d %H:%M:%S"), "Jan 02 03:04:05");
    EXPECT_EQ(t::weekday_utc(1704067200000), 1);  // a Monday
    // Takes off the 03:04:05.678 of the day, which is 11,045,678 ms.
    EXPECT_EQ(t::start_of_day_utc(1704164645678), 1704153600000);
    // 31 January plus one month is the last day of February.
    EXPECT_EQ(t::format_rfc3339(t::add_months_utc(*t::parse_rfc3339("2024-01-31T10:00:00Z"), 1), false), "2024-02-29T10:00:00Z");
    // Going back 13 months crosses two year ends: 12 months lead to January 2023, one more to
    // December 2022.
    EXPECT_EQ(t::format_rfc3339(t::add_months_utc(*t::parse_rfc3339("2024-01-15T00:00:00Z"), -13), false),
              "2022-12-15T00:00:00Z");
    const t::Civil c{2024, 3, 5, 14, 7, 9, 250};
    EXPECT_EQ(t::to_civil_utc(t::from_civil_utc(c)), c);
}

TEST(Zones, ByNameWithDaylightSaving) {
    const auto london = t::Zone::by_name("Europe/London");
    // A machine without the database skips the test; once London is found, a failing lookup of the
    // later zones is a real failure.
    if (!london) GTEST_SKIP() << "no time-zone database: " << london.error();
    const std::int64_t winter = *t::parse_rfc3339("2024-01-15T12:00:00Z");
    const std::int64_t summer = *t::parse_rfc3339("2024-07-15T12:00:00Z");
    EXPECT_EQ(london->offset_seconds(winter), 0);
    EXPECT_EQ(london->offset_seconds(summer), 3600);
    EXPECT_EQ(london->format(summer, "%H:%M %Z %z"), "13:00 BST +0100");
    EXPECT_EQ(london->to_civil(summer).hour, 13);
    const auto kolkata = t::Zone::by_name("Asia/Kolkata");
    ASSERT_TRUE(kolkata.has_value());
    EXPECT_EQ(kolkata->offset_seconds(winter), 19800);
    // 20:00 UTC on Monday the 15th plus 5:30 is 01:30 on Tuesday the 16th, so the date must be
    // taken after the offset is added.
    EXPECT_EQ(kolkata->format(*t::parse_rfc3339("2024-01-15T20:00:00Z"), "%a %d"), "Tue 16");
    // The settings' Mumbai entry keeps its name and shows India's time.
    const auto mumbai = t::Zone::by_name("Asia/Mumbai");
    ASSERT_TRUE(mumbai.has_value());
    EXPECT_EQ(mumbai->name(), "Asia/Mumbai");
    EXPECT_EQ(mumbai->offset_seconds(winter), 19800);
    EXPECT_FALSE(t::Zone::by_name("Mars/Olympus").has_value());
    EXPECT_EQ(t::Zone::utc().format(winter, "%H:%M %Z"), "12:00 UTC");
    const auto names = t::zone_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "America/New_York"), names.end());
}

}  // namespace
