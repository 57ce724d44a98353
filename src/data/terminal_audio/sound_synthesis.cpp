/*
 * Computes the samples of each sound from formulas: the chime is a sum of three delayed, decaying
 * sines, a tick is one short triangle wave whose pitch glides. Both scale their output by 0.3 and
 * fade to almost nothing at the last sample, so a sound does not end in a click.
 */
#include "src/data/terminal_audio/sound_synthesis.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::data {

namespace {

constexpr double kRate = kSoundSampleRate;

// Caps at 1 but not at 0: callers must pass a value that is not negative.
double ramp(double x) { return std::min(x, 1.0); }

// One decaying partial that starts `delay` seconds in, with a 2 ms linear attack.
double partial(double t, double delay, double omega, double amplitude, double decay_base, double decay_time) {
    // At `u` equal to `decay_time` the partial has shrunk to `decay_base` of its amplitude: the
    // first one falls from 0.08 to 0.08 × 0.00125 = 0.0001 after 0.35 s.
    const double u = t - delay;
    if (u < 0) return 0;
    return ramp(u / 0.002) * std::pow(decay_base, u / decay_time) * amplitude * std::sin(omega * u);
}

std::vector<float> chime() {
    std::vector<float> samples(kChimeSamples);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Stays 1 until 0.44 s, then falls linearly through the last 10 ms.
        const double release = ramp((0.45 - t) / 0.01);
        const double a = partial(t, 0.0, 5529.203070318036, 0.08, 0.00125, 0.35);             // 880 Hz
        const double b = partial(t, 0.04, 8293.804605477053, 0.04, 0.0025, 0.36);             // 1320 Hz
        const double c = partial(t, 0.08, 11058.406140636072, 0.02666666666666667, 0.00375, 0.37);  // 1760 Hz
        samples[i] = static_cast<float>(release * a + release * b + release * c) * 0.3f;
    }
    return samples;
}

// A triangle wave gliding exponentially from `from` to `to` Hz over the first 12 ms.
std::vector<float> tick(double from, double to) {
    std::vector<float> samples(kTickSamples);
    double phase = 0;  // in cycles
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double frequency = from * std::pow(to / from, ramp(t / 0.012));
        // The phase is summed sample by sample because the frequency changes; multiplying the
        // current frequency by `t` would bend the pitch.
        phase += frequency / kRate;
        // The fraction of the cycle gives the triangle: 0 yields 1, 0.25 yields 0 and 0.5 yields
        // -1.
        const double wave = 4 * std::abs(phase - std::trunc(phase) - 0.5) - 1;
        const double envelope = ramp((0.016 - t) / 0.001) * ramp(t / 0.001) * std::pow(0.0025, t / 0.015);
        samples[i] = static_cast<float>(envelope * 0.04 * wave * 0.3);
    }
    return samples;
}

}  // namespace

std::vector<float> synthesize_terminal_sound(std::uint8_t kind) {
    switch (kind) {
        case 2: return chime();
        case 1: return tick(820, 540);
        default: return tick(1480, 1800);
    }
}

}  // namespace orvane::data
