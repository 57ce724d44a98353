/*
 * Checks the two functions that turn a label or a number into a position, and the inputs for which
 * they give none.
 */
#include "quenril/src/plot/shape/line_positions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenril {
namespace {

TEST(LinePlotPositions, PointAndLinearScales) {
    const std::vector<std::string> one{"BTC"};
    const std::vector<std::string> three{"a", "b", "c"};
    // A single label gives half the step, 40 / 2 = 20, even for a label it does not hold.
    EXPECT_EQ(point_scale_position({one, 40}, "ETH"), 20.0f);
    EXPECT_EQ(point_scale_position({three, 40}, "c"), 80.0f);
    EXPECT_EQ(point_scale_position({three, 40}, "d"), std::nullopt);
    EXPECT_EQ(point_scale_position({{}, 40}, "a"), std::nullopt);
    // Start 10, span 20, output start 100, output span -50: 100 + (15 - 10) / 20 * -50 = 87.5. A
    // span of 0 gives nothing.
    EXPECT_EQ(linear_scale_position({10, 20, 100, -50}, 15), 87.5f);
    EXPECT_EQ(linear_scale_position({10, 0, 100, -50}, 15), std::nullopt);
}

}  // namespace
}  // namespace quenril
