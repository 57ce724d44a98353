/*
 * Checks the conversion between prices and pixels, the choice of round tick values, and the zoom
 * of price range and bar spacing. Ticks depend on the scale mode: percent ticks are even in
 * percent of the anchor and log ticks even in ln space, and both fall back to plain linear ticks
 * when the anchor or the range does not allow that. The unusable inputs tried here give a usable
 * default or come back unchanged.
 */
#include "quenril/src/chart/price_scale.hpp"
#include "quenril/src/chart/price_ticks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quenril {
namespace {

void expect_ticks(const std::vector<double>& actual, const std::vector<double>& expected, const char* name) {
    // A failed assertion leaves only this helper, which keeps the loop below from indexing past
    // the end of a shorter list; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << name << " #" << i;
}

TEST(PriceTicks, NiceTicks) {
    // 100 / 6 is 16.67, that is 1.67 times the magnitude 10, which is rounded up to a step of 20.
    expect_ticks(nice_ticks(0, 100, 6), {0, 20, 40, 60, 80, 100}, "step 20 from r 1.67");
    expect_ticks(nice_ticks(0.1, 0.9, 4), {0.2, 0.4, 0.6, 0.8}, "magnitude below one");
    expect_ticks(nice_ticks(5, 5, 6), {4.996, 4.998, 5.0, 5.002, 5.004}, "flat range widened by 0.1 %");
    expect_ticks(nice_ticks(0.2, 0.2, 6), {-0.2, 0.0, 0.2, 0.4, 0.6}, "flat small range widened by 0.5");
    expect_ticks(nice_ticks(std::nan(""), 3, 2), {0, 0.5, 1}, "non-finite bound gives 0..1");
    expect_ticks(nice_ticks(0, 100, 0), {0, 50, 100}, "at least two wanted");
}

TEST(PriceTicks, TickNearZeroIsExactlyZero) {
    // Accumulating steps of 0.1 from -0.2 lands a hair off 0; that tick is written as 0 itself.
    const auto ticks = nice_ticks(-0.3, 0.3, 6);
    const auto near_zero = std::find_if(ticks.begin(), ticks.end(), [](double t) { return std::abs(t) < 0.05; });
    ASSERT_NE(near_zero, ticks.end());
    EXPECT_EQ(*near_zero, 0.0);
}

// The span of 2e308 overflows to infinity, so no step can be derived from it.
TEST(PriceTicks, OverflowingSpanGivesTheBounds) { EXPECT_EQ(nice_ticks(-1e308, 1e308, 6), (std::vector<double>{-1e308, 1e308})); }

TEST(PriceTicks, ScaleModes) {
    PriceScale percent{PriceScaleMode::Percent, 100.0, 95.0, 110.0, {}};
    const auto ticks = price_ticks(percent, 6);
    // -5, 0, 5 and 10 % of 100; 10 % comes back a hair above 110 and is dropped.
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_NEAR(ticks[0], 95.0, 1e-9);
    EXPECT_NEAR(ticks[1], 100.0, 1e-9);
    EXPECT_NEAR(ticks[2], 105.0, 1e-9);
    for (const double t : ticks) EXPECT_TRUE(t >= 95.0 && t <= 110.0) << t;

    const PriceScale log_through_zero{PriceScaleMode::Log, 0.0, 0.0, 100.0, {}};
    EXPECT_EQ(price_ticks(log_through_zero, 6), nice_ticks(0, 100, 6));

    const PriceScale log{PriceScaleMode::Log, 0.0, 1.0, 1000.0, {}};
    const auto log_ticks = price_ticks(log, 6);
    ASSERT_FALSE(log_ticks.empty());
    for (const double t : log_ticks) EXPECT_TRUE(t >= 1.0 && t <= 1000.0) << t;
    EXPECT_GT(log_ticks[1] / log_ticks[0], 2.0);  // even steps in ln space, not in price

    const PriceScale percent_without_anchor{PriceScaleMode::Percent, 0.0, 95.0, 110.0, {}};
    EXPECT_EQ(price_ticks(percent_without_anchor, 6), nice_ticks(95, 110, 6));
}

TEST(PriceScale, MapsPricesToTheMainPaneAndBack) {
    const PlotRect pane{0, 100, 300, 200};
    const PriceScale linear{PriceScaleMode::Linear, 0, 0, 100, pane};
    EXPECT_FLOAT_EQ(linear.y_of(0), 300);
    EXPECT_FLOAT_EQ(linear.y_of(100), 100);
    EXPECT_FLOAT_EQ(linear.y_of(1e9), -100);  // clamped to one pane height above
    EXPECT_DOUBLE_EQ(linear.price_at_y(200), 50);

    const PriceScale inverted{PriceScaleMode::Inverted, 0, 0, 100, pane};
    EXPECT_FLOAT_EQ(inverted.y_of(100), 300);
    // y 120 is 20 of 200 px below the top, and the top of an inverted pane stands for the minimum,
    // hence 10.
    EXPECT_NEAR(inverted.price_at_y(120), 10, 1e-9);  // high on the pane is low in price

    const PriceScale log{PriceScaleMode::Log, 0, 1, 100, pane};
    EXPECT_FLOAT_EQ(log.y_of(10), 200);
    EXPECT_NEAR(log.price_at_y(200), 10, 1e-9);
    EXPECT_TRUE(std::isfinite(log.y_of(0)));

    const PriceScale log_through_zero{PriceScaleMode::Log, 0, 0, 100, pane};
    EXPECT_FLOAT_EQ(log_through_zero.y_of(25), 250);  // linear: no logarithm of 0

    const PriceScale flat_pane{PriceScaleMode::Linear, 0, 5, 10, {0, 0, 100, 0}};
    // With no height to divide by, the answer is the minimum price.
    EXPECT_DOUBLE_EQ(flat_pane.price_at_y(40), 5);
}

TEST(PriceScale, ZoomPriceRange) {
    // Both deltas give this factor of about 36.6, so the zoom is capped at or before 600 and the
    // range becomes roughly -266 to 466.
    const double k = std::exp(3.6);
    for (const double delta : {600.0, 2000.0}) {
        const auto zoomed = zoom_price_range(PriceScaleMode::Linear, 90, 110, 100, delta);
        EXPECT_NEAR(zoomed.min, 100 - 10 * k, 1e-9) << delta;
        EXPECT_NEAR(zoomed.max, 100 + 10 * k, 1e-9) << delta;
    }
    const auto log = zoom_price_range(PriceScaleMode::Log, 10, 1000, 100, -600);
    EXPECT_NEAR(log.min * log.max, 100.0 * 100.0, 1e-6);  // symmetric about the anchor in ln space

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const PriceRange unchanged{90, 110};
    EXPECT_EQ(zoom_price_range(PriceScaleMode::Linear, 90, 110, nan, 10), unchanged);
    EXPECT_EQ(zoom_price_range(PriceScaleMode::Linear, 110, 90, 100, 10), (PriceRange{110, 90}));
    // Widening this range would overflow, so it comes back as it was, like the ranges with a NaN
    // anchor or reversed bounds above.
    EXPECT_EQ(zoom_price_range(PriceScaleMode::Linear, -1e308, 1e308, 0, 600), (PriceRange{-1e308, 1e308}));
}

TEST(PriceScale, ZoomBarSpacing) {
    // The second value is the zoom factor with a cap of its own: exp(9.6) is about 14765 and comes
    // out as 100, while the spacing only grows from 10 to 50.
    const auto [spacing, factor] = zoom_bar_spacing(10, 1200, 2, 50);
    EXPECT_DOUBLE_EQ(spacing, 50);  // exp(9.6) clamped by the maximum
    EXPECT_DOUBLE_EQ(factor, 100);
    EXPECT_DOUBLE_EQ(zoom_bar_spacing(10, -1e9, 0, 0).first, 1);  // minimum raised to 1
    EXPECT_DOUBLE_EQ(zoom_bar_spacing(-3, 100, 1, 50).first, -3);
}

}  // namespace
}  // namespace quenril
