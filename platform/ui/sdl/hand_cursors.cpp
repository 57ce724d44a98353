/*
 * Converts cursor drawings made of text rows into packed one-bit planes, and keeps the two hand
 * cursors built that way. `hand_cursor` hands its drawings to `cursor_bitmap` on first use and
 * afterwards returns references to the same stored bitmaps.
 */
#include "platform/ui/sdl/hand_cursors.hpp"

namespace platform::ui {

CursorBitmap cursor_bitmap(std::span<const std::string_view> rows, int hot_x, int hot_y) {
    CursorBitmap bitmap;
    bitmap.height = static_cast<int>(rows.size());
    bitmap.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    bitmap.hot_x = hot_x;
    bitmap.hot_y = hot_y;
    // Bytes per row, rounded up: a width of 16 gives 2, and 10 would also give 2.
    const std::size_t stride = static_cast<std::size_t>(bitmap.width + 7) / 8;
    bitmap.data.assign(stride * rows.size(), 0);
    bitmap.mask.assign(stride * rows.size(), 0);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        // The first row sets the width: longer rows are cut off there, and shorter ones leave
        // their remaining pixels clear.
        for (std::size_t x = 0; x < rows[y].size() && x < static_cast<std::size_t>(bitmap.width); ++x) {
            const std::size_t byte = y * stride + x / 8;
            // Pixel 10 falls in the row's second byte, as bit 0x80 >> 2 = 0x20.
            const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
            if (rows[y][x] == 'X') bitmap.data[byte] |= bit;
            if (rows[y][x] == 'X' || rows[y][x] == '.') bitmap.mask[byte] |= bit;
        }
    }
    return bitmap;
}

const CursorBitmap& hand_cursor(bool closed) {
    static constexpr std::string_view kOpen[] = {
        "      XX        ", "   XXX..XXX     ", "  X..X..X..X    ", "  X..X..X..X X  ", "   X..X..X..XX.X", "   X..X..X..X..X",
        " XX X.......X..X", "X..XX..........X", "X...X.........X ", " X............X ", "  X...........X ", "  X..........X  ",
        "   X.........X  ", "    X.......X   ", "     X......X   ", "     XXXXXXXX   ",
    };
    static constexpr std::string_view kClosed[] = {
        "                ", "                ", "                ", "    XX XX XX    ", "   X..X..X..XX  ", "   X........X.X ",
        "    X.........X ", "   XX.........X ", "  X...........X ", "  X...........X ", "  X..........X  ", "   X.........X  ",
        "    X.......X   ", "     X......X   ", "     XXXXXXXX   ", "                ",
    };
    // Function-local statics are initialised once, even with concurrent callers, and the returned
    // reference stays valid until program exit.
    static const CursorBitmap open = cursor_bitmap(kOpen, 8, 8);
    static const CursorBitmap closed_hand = cursor_bitmap(kClosed, 8, 9);
    return closed ? closed_hand : open;
}

}  // namespace platform::ui
