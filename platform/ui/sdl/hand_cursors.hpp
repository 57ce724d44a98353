// The open and closed hand cursors, which SDL's system cursors lack, as monochrome bitmaps.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace platform::ui {

// SDL's form: one bit a pixel, the leftmost pixel in the top bit. A pixel of `data` and `mask`
// both set is black, of `mask` alone white, of neither clear.
struct CursorBitmap {
    std::vector<std::uint8_t> data, mask;
    int width = 0, height = 0;
    int hot_x = 0, hot_y = 0;
};

// From rows of 'X' (black), '.' (white) and anything else (clear), as wide as a multiple of 8.
CursorBitmap cursor_bitmap(std::span<const std::string_view> rows, int hot_x, int hot_y);

// 16 × 16, the hot spot in the palm.
const CursorBitmap& hand_cursor(bool closed);

}  // namespace platform::ui
