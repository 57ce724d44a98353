/*
 * Checks that the icon bytes start empty, keep the first stored image and ignore a later one, so
 * no other test in the process may store an icon beforehand.
 */
#include "src/app_icon.hpp"
#include "src/embedded_assets.hpp"

#include <gtest/gtest.h>

namespace {

TEST(AppIcon, IsSetOnceAndThenOnlyRead) {
    EXPECT_TRUE(orvane::app_icon().empty());
    auto icon = orvane::EmbeddedAssets::get("app-icon-256.png");
    ASSERT_TRUE(icon);
    orvane::store_app_icon(std::vector<std::byte>(icon->bytes.begin(), icon->bytes.end()));
    orvane::store_app_icon(std::vector<std::byte>(3, std::byte{1}));
    ASSERT_EQ(orvane::app_icon().size(), icon->bytes.size());
    EXPECT_TRUE(std::equal(icon->bytes.begin(), icon->bytes.end(), orvane::app_icon().begin()));
}

}  // namespace
