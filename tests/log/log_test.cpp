/*
 * Checks the default log filter: `orvane::data` passes at info but not at debug, `quenril` not
 * even at error.
 */
#include "platform/log/log.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LogFilter, DefaultPassesOwnModulesAtInfo) {
    EXPECT_TRUE(platform::log::enabled("orvane::data", platform::log::Level::info));
    EXPECT_FALSE(platform::log::enabled("orvane::data", platform::log::Level::debug));
    EXPECT_FALSE(platform::log::enabled("quenril", platform::log::Level::error));
}

}  // namespace
