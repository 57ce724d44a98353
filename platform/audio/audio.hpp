// Playback of short synthesised sounds on the default output device.
//
//   auto output = platform::audio::open_default_output();
//   if (!output) ...;                                // no device: error text
//   if (!(*output)->create_queue()) ...;
//   (*output)->append(samples);                      // mono f32 at 48 kHz, plays at once
//   if ((*output)->is_playing()) (*output)->cut();
//
// Sounds are mono 32-bit floating-point samples at 48,000 Hz; the output converts them to the
// device's own format. The device is the one the audio system picks as default; this layer never
// chooses a driver itself (tests pick the audio system's dummy driver through their environment).
//
// Threads: an `Output` is used by one thread at a time (the terminal's audio thread).
#pragma once

#include <tl/expected.hpp>

#include <memory>
#include <span>
#include <string>

namespace platform::audio {

inline constexpr int kSampleRate = 48'000;

class Output {
public:
    virtual ~Output() = default;

    // Attaches the playback queue to the open device and starts it. False when that fails.
    virtual bool create_queue() = 0;
    // Appends one sound; it plays after the ones already queued, at once when none is.
    virtual bool append(std::span<const float> samples) = 0;
    // True while a queued sound has not finished playing.
    virtual bool is_playing() const = 0;
    // Stops the sound playing and drops the queued ones; the queue stays usable.
    virtual void cut() = 0;
};

// Opens the default output device for mono f32 samples at 48 kHz. The error text says why
// (no audio system, no device).
tl::expected<std::unique_ptr<Output>, std::string> open_default_output();

// Frees what the audio system keeps for the calling thread (its last error text). A thread the
// audio system did not start calls it before it ends, else that state is lost with the thread.
void release_thread_state();

}  // namespace platform::audio
