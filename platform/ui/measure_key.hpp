// A measured leaf's key: a hash of everything its measure function's answers depend on. With it,
// the layout engine can tell that a subtree it laid out in the last frame is the same again (every
// node's style, children and keys equal) and, given the same space, keep that layout instead of
// computing it anew. A leaf requested without a key is never the same again, nor is any subtree
// above it.
//
// The key goes to the next measured leaf this thread requests, so a leaf sets it right before it
// requests its node (`StyledText` does); every request takes it, with or without one set. A key
// is never 0. UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::ui {

void set_next_measure_key(std::uint64_t key);

// Mixes `value` into the running hash `h`.
constexpr std::uint64_t mix_measure_key(std::uint64_t h, std::uint64_t value) {
    h = (h ^ value) * 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 32);
}
std::uint64_t mix_measure_key(std::uint64_t h, std::string_view bytes);

}  // namespace platform::ui
