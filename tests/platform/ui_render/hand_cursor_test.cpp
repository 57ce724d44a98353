// The hand cursors' bitmaps in SDL's bit order, without a display.
#include "platform/ui/sdl/hand_cursors.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace platform::ui {
namespace {

TEST(HandCursors, RowsBecomeSdlBitsLeftmostPixelInTheTopBit) {
    constexpr std::string_view rows[] = {"X.  X.  ........", "      XX       X"};
    const CursorBitmap b = cursor_bitmap(rows, 3, 1);
    EXPECT_EQ(b.data, (std::vector<std::uint8_t>{0x88, 0x00, 0x03, 0x01}));
    EXPECT_EQ(b.mask, (std::vector<std::uint8_t>{0xCC, 0xFF, 0x03, 0x01}));
    EXPECT_EQ(b.width, 16);
    EXPECT_EQ(b.height, 2);

    for (bool closed : {false, true}) {
        const CursorBitmap& hand = hand_cursor(closed);
        EXPECT_EQ(hand.width, 16);
        EXPECT_EQ(hand.height, 16);
        EXPECT_EQ(hand.data.size(), 32u);
        // The hot spot lies on the white palm, not on the outline or outside.
        const std::size_t byte = static_cast<std::size_t>(hand.hot_y) * 2 + static_cast<std::size_t>(hand.hot_x) / 8;
        const auto bit = static_cast<std::uint8_t>(0x80u >> (hand.hot_x % 8));
        EXPECT_TRUE(hand.mask[byte] & bit);
        EXPECT_FALSE(hand.data[byte] & bit);
    }
    EXPECT_NE(hand_cursor(false).mask, hand_cursor(true).mask);
}

}  // namespace
}  // namespace platform::ui
