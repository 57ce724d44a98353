/*
 * Checks the text of chart labels and the arithmetic that places them along an axis, using plain
 * numbers and no window. Tests with many inputs run a table of named cases and print the name on a
 * mismatch, so a new case is one more row. The time axis is covered in two steps: where one label
 * may stand given the right edge of the label before it, then which bar positions get a tick.
 */
#include "quenril/src/chart/candlestick_labels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quenril {
namespace {

// The countdown of 694861 s is 604800 + 86400 + 3600 + 60 + 1, so it shows one of each unit; only
// minutes and seconds after a larger unit are padded to two digits. Prices gain decimals as they
// shrink: two for 1234.5, four for 1, six for 0.25 and eight for 0.005.
TEST(CandlestickLabels, NumberTexts) {
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {"volume below a thousand", format_volume(999), "999"},
        {"volume in thousands", format_volume(1500), "1.5K"},
        {"volume in millions", format_volume(2500000), "2.50M"},
        {"volume in billions", format_volume(3.25e9), "3.25B"},
        {"price below a cent", format_price_label(0.005), "0.00500000"},
        {"negative price keeps its sign", format_price_label(-1234.5), "-1234.50"},
        {"price of one", format_price_label(1.0), "1.0000"},
        {"price in cents", format_price_label(0.25), "0.250000"},
        {"clock one day and 1:01:01 after the epoch", format_clock_time(90061000), "01:01"},
        {"clock at midnight", format_clock_time(0), "00:00"},
        {"countdown zero", format_countdown(0), "0s"},
        {"countdown negative", format_countdown(-5), "0s"},
        {"countdown seconds", format_countdown(59), "59s"},
        {"countdown minutes", format_countdown(61), "1m:01s"},
        {"countdown hours", format_countdown(3661), "1h:01m:01s"},
        {"countdown days", format_countdown(90061), "1d:1h:01m:01s"},
        {"countdown weeks", format_countdown(694861), "1w:1d:1h:01m:01s"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST(CandlestickLabels, CentredLabelStaysInsideItsRange) {
    // Centring gives 50 - 20 / 2 = 40. At 99 the same sum gives 89, which is pulled back to 100 -
    // 4 - 20 = 76.
    EXPECT_FLOAT_EQ(centre_label_x(50, 20, 0, 100), 40);
    EXPECT_FLOAT_EQ(centre_label_x(2, 20, 0, 100), 0);     // pushed right of the range start
    EXPECT_FLOAT_EQ(centre_label_x(99, 20, 0, 100), 76);   // 4 px clear of the range end
    EXPECT_FLOAT_EQ(centre_label_x(50, 200, 10, 100), 10); // wider than the range: at its start
}

TEST(CandlestickLabels, ATimeLabelStandsApartFromTheOneBefore) {
    // Means that no label is drawn yet: a right edge so far left that it can crowd nothing.
    constexpr float none = -1e30f;
    struct Case {
        const char* name;
        float centre, width, drawn_right;
        std::optional<float> x;
    };
    // The gap is judged after the label is moved inside the strip. Centred on 299, a 30 px label
    // moves from 284 to 266, only 6 px after 260, and is refused. A gap of 9 px (75 after 66) is
    // still too small, while 12 px (78 after 66) is enough.
    const Case cases[] = {
        {"the first, alone", 50, 20, none, 40.0f},
        {"the first, moved in from the left end", 10, 66, none, 0.0f},
        {"the next after it, 80 px on", 90, 30, 66, std::nullopt},
        {"the next, clear of it", 110, 30, 66, 95.0f},
        {"the next, just clear", 93, 30, 66, 78.0f},
        {"the last, moved in from the right end against the one before", 299, 30, 260, std::nullopt},
        {"the last, moved in from the right end, clear", 299, 30, 250, 266.0f},
        {"wider than the strip", 150, 297, none, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(time_label_x(c.centre, c.width, 0, 300, c.drawn_right), c.x) << c.name;
}

std::vector<std::int64_t> minutes(int n) {
    std::vector<std::int64_t> stamps;
    for (int i = 0; i < n; ++i) stamps.push_back(i * 60000LL);
    return stamps;
}

TEST(CandlestickLabels, TimeTicksStepAcrossThePlot) {
    const auto stamps = minutes(10);
    // At 10 px a bar, 25 px between ticks needs a step of three bars. Each tick stands at the
    // middle of its bar, so position 3 is at 3 * 10 + 5 = 35.
    const auto ticks = time_axis_ticks(stamps, 0, 0.0, 10.0, 100.0f, 10.0f, "1m", 60000, 25.0f);
    const std::vector<TimeTick> expected = {{0, 0, 5.0f}, {3, 180000, 35.0f}, {6, 360000, 65.0f}, {9, 540000, 95.0f}};
    EXPECT_EQ(ticks, expected);
}

TEST(CandlestickLabels, LiveTickReplacesACrowdedNeighbour) {
    // Scrolled two bars past the newest bar: the live position 11 lies beyond the list and its
    // time is extrapolated; the tick at 10 is only 10 px away and gives way.
    const auto stamps = minutes(10);
    // A gap of 40 px gives a step of four from position 2, so position 10 would stand at x 85,
    // beside the live one at 95.
    const auto ticks = time_axis_ticks(stamps, 0, 2.0, 10.0, 100.0f, 10.0f, "1m", 60000, 40.0f);
    const std::vector<TimeTick> expected = {{2, 120000, 5.0f}, {6, 360000, 45.0f}, {11, 660000, 95.0f}};
    EXPECT_EQ(ticks, expected);
}

TEST(CandlestickLabels, TimeTicksNeedAUsableGeometry) {
    const auto stamps = minutes(10);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(time_axis_ticks(stamps, 0, 0.0, 10.0, 100.0f, 0.0f, "1m", 60000, 25.0f).empty());
    EXPECT_TRUE(time_axis_ticks(stamps, 0, nan, 10.0, 100.0f, 10.0f, "1m", 60000, 25.0f).empty());
    EXPECT_TRUE(time_axis_ticks({}, 0, 0.0, 10.0, 100.0f, 10.0f, "1m", 60000, 25.0f).empty());
    // The start is finite here but fits no integer type, and converting it to one would be
    // undefined behaviour.
    EXPECT_TRUE(time_axis_ticks(stamps, 0, 1e300, 10.0, 100.0f, 10.0f, "1m", 60000, 25.0f).empty());
}

}  // namespace
}  // namespace quenril
