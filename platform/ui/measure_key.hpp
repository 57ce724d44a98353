// A measured leaf's key: a hash of everything its measure function's answers depend on. With it,
// the layout engine can tell that a subtree it laid out in the last frame is the same again (every
// node's style, children and keys equal) and, given the same space, keep that layout instead of
// computing it anew. A leaf requested without a key is never the same again, nor is any subtree
// above it.
//
// The key goes to the next measured leaf this thread requests, so a leaf sets it right before it
// requests its node (`StyledText` does); every request takes it, with or without one set. A key
// is never 0. UI thread only.
//
// A key may cover less than the leaf's content where the answers it leaves out say so
// (`note_measure_beyond_key`): a one-line text is keyed by its measures, so that a number that
// changes its digits but not its width keeps its layout.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::ui {

void set_next_measure_key(std::uint64_t key);

// Said by a measure function whose answer just read more than its leaf's key covers (a text keyed
// by its measures, wrapped by its glyphs): its node's layout, and that of every node above it, is
// not kept for the next frame. UI thread only, while the layout is computed.
void note_measure_beyond_key();

// Mixes `value` into the running hash `h`.
constexpr std::uint64_t mix_measure_key(std::uint64_t h, std::uint64_t value) {
    h = (h ^ value) * 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 32);
}
std::uint64_t mix_measure_key(std::uint64_t h, std::string_view bytes);

}  // namespace platform::ui
