/*
 * Tests the arithmetic behind chart motion and the crosshair without a window. A kinetic pan is
 * stepped by hand until step() returns false at the target, a velocity tracker turns timed
 * positions into a speed, and the magnet picks a price from a bar. Time is passed in as plain
 * numbers, so no result depends on a clock.
 */
#include "quenril/src/chart/chart_crosshair.hpp"
#include "quenril/src/chart/kinetic_pan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quenril {
namespace {

TEST(KineticPan, ReachesItsTargetWithoutPassingIt) {
    KineticPan pan{0.0f, 40.0f, 10.0f, 18.0f, true};
    int frames = 0;
    // The bound of 600 frames ends the loop even if the pan would not settle; the count is checked
    // below.
    while (pan.step(1.0f / 60.0f) && frames < 600) {
        ASSERT_LE(pan.value, 10.0f) << frames;
        ++frames;
    }
    EXPECT_FALSE(pan.running);
    EXPECT_EQ(pan.value, 10.0f);
    EXPECT_EQ(pan.velocity, 0.0f);
    EXPECT_LT(frames, 120);  // settles within two seconds of frames
}

TEST(KineticPan, PauseAdvancesByTheCappedStepOnly) {
    KineticPan paused{0.0f, 0.0f, 10.0f, 18.0f, true};
    KineticPan capped = paused;
    paused.step(2.0f);
    capped.step(0.064f);
    EXPECT_EQ(paused.value, capped.value);
    EXPECT_EQ(paused.velocity, capped.velocity);
    EXPECT_TRUE(paused.running);
}

TEST(KineticPan, ZeroOrInfiniteStepMovesNothing) {
    for (const float dt : {0.0f, std::numeric_limits<float>::infinity()}) {
        KineticPan moving{3.0f, 1.0f, 10.0f, 18.0f, true};
        EXPECT_TRUE(moving.step(dt));
        EXPECT_EQ(moving.value, 3.0f);
        // Already on the target and almost at rest, so even a step without usable time reports the
        // end of the motion.
        KineticPan settled{10.0f, 0.01f, 10.0f, 18.0f, true};
        EXPECT_FALSE(settled.step(dt));
    }
}

TEST(VelocityTracker, MeasuresTheRecentWindow) {
    VelocityTracker tracker;
    tracker.push(0.0, 0.0);
    EXPECT_EQ(tracker.velocity(), 0.0);  // one sample has no span
    tracker.push(0.05, 30.0);
    EXPECT_DOUBLE_EQ(tracker.velocity(), 600.0);

    // At 0.2 the samples taken at 0.0 and 0.05 are 0.2 s and 0.15 s old.
    tracker.push(0.2, 30.0);  // the older samples fall out of the 0.08 s window
    EXPECT_EQ(tracker.size(), 1u);
    tracker.push(std::nan(""), 5.0);
    EXPECT_EQ(tracker.size(), 1u);

    tracker.clear();
    // All twelve samples lie within 0.011 s, so only the capacity can drop some. Neighbours give
    // 2.0 / 0.001 = 2000 whichever are kept.
    for (int i = 0; i < 12; ++i) tracker.push(i * 0.001, i * 2.0);
    EXPECT_EQ(tracker.size(), VelocityTracker::capacity);
    EXPECT_NEAR(tracker.velocity(), 2000.0, 1e-6);
}

TEST(Crosshair, MagnetSnapsToTheNearestPriceOfTheBar) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        ChartBar bar;
        double price;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"nearest of four", {100, 110, 95, 105, 1}, 108, 110},
        {"tie keeps the earlier (open before close)", {100, 120, 90, 104, 1}, 102, 100},
        {"non-finite prices are passed over", {nan, 110, nan, 105, 1}, 100, 105},
        {"no finite price does not snap", {nan, nan, nan, nan, 1}, 100, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(magnet_price(c.bar, c.price), c.expected) << c.name;
}

}  // namespace
}  // namespace quenril
