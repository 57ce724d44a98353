/*
 * Formats list markers without keeping state: a bullet looked up by depth, or a number or letter
 * worked out from the index.
 */
#include "quenril/src/text/utils.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace quenril {

std::string list_item_marker(size_t index, bool ordered, size_t depth) {
    if (!ordered) {
        static constexpr std::string_view kBullets[] = {"\u25AA", "\u2022", "\u25E6", "\u2023", "\u2043"};
        // Depths past 4 keep the last bullet.
        return fmt::format("{} ", kBullets[std::min<size_t>(depth, 4)]);
    }
    if (depth == 0) return fmt::format("{}. ", index + 1);
    // Index 27 at depth 1 gives 27 % 26 = 1, so "B".
    char letter = static_cast<char>((depth == 1 ? 'A' : 'a') + index % 26);
    return fmt::format("{}. ", letter);
}

}  // namespace quenril
