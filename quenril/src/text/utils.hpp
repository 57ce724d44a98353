// Small helpers of the text view's rendering.
#pragma once

#include <cstddef>
#include <string>

namespace quenril {

// The text put before list item `index` (0-based) of a list nested `depth` levels deep:
// bullets by depth for unordered lists; 1., 2., ... at depth 0, A., B., ... at depth 1 and
// a., b., ... deeper for ordered ones (letters start again after the 26th item).
std::string list_item_marker(size_t index, bool ordered, size_t depth);

}  // namespace quenril
