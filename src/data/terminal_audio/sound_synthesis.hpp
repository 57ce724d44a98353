// The terminal's sounds, synthesised: no sound files are shipped.
//
// Every sound is mono, 32-bit floating point, 48,000 samples per second: a 0.45 s chime for kind
// 2 and a 16 ms tick for every other kind (falling for kind 1, rising otherwise). The result
// depends only on the kind.
#pragma once

#include <cstdint>
#include <vector>

namespace orvane::data {

inline constexpr int kSoundSampleRate = 48'000;
inline constexpr std::size_t kChimeSamples = 21'600;  // 0.45 s
inline constexpr std::size_t kTickSamples = 768;      // 16 ms

std::vector<float> synthesize_terminal_sound(std::uint8_t kind);

}  // namespace orvane::data
