// The terminal's one sound player, shared by the whole process.
//
//   TerminalAudio::start().request_sound(SoundKind::RisingTick);   // from the UI thread
//   TerminalAudio::set_enabled(settings.alertSoundEnabled.value_or(true));
//
// Panes never play audio themselves: they ask for a sound of a kind, and the thread
// "orvane-audio" renders it and plays it on the default output device. A request only records
// the wish in a one-entry slot; the thread looks at the slot every 8 ms, drops requests that
// waited more than 200 ms, and plays one sound at a time (a chime may cut a tick short).
// Requests are rate-limited: ticks at least 55 ms after the last accepted sound, chimes at least
// 500 ms apart.
//
// Threads and locks: `request_sound` runs on the callers' threads and only *tries* its two locks
// (the rate lock, then the pending lock), so it never waits and never allocates. The audio
// thread and `set_enabled` take the pending lock, waiting, just to move the slot's content.
// `state` and the sounds switch are atomics read without a lock.
//
// Lifetime: the process-wide player is built by the first `start()` and never destroyed; its
// thread lives until the process ends. Players built with `Options` (tests) run their thread
// only when asked and stop it in their destructor.
// Log target: orvane::data::terminal_audio.
#pragma once

#include "platform/audio/audio.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace orvane::data {

enum class SoundKind : std::uint8_t {
    RisingTick = 0,
    FallingTick = 1,
    Chime = 2,
    ToggleTick = 3,
};

enum class TerminalAudioState : std::uint8_t {
    Starting = 1,
    Ready = 2,
    Unavailable = 3,
};

// The samples of a sound: mono f32 at 48 kHz; 21,600 for a chime, 768 for a tick.
std::vector<float> render_sound(SoundKind kind);

class TerminalAudio {
public:
    using Clock = std::chrono::steady_clock;
    using Instant = Clock::time_point;
    using OutputOpener = std::function<tl::expected<std::unique_ptr<platform::audio::Output>, std::string>()>;

    struct PendingSound {
        SoundKind kind = SoundKind::RisingTick;
        Instant requested_at;
        bool operator==(const PendingSound&) const = default;
    };

    struct Options {
        // The monotonic clock of requests and of the staleness test.
        std::function<Instant()> now = [] { return Clock::now(); };
        OutputOpener open_output = [] { return platform::audio::open_default_output(); };
        // The sounds switch this player obeys; none: the process-wide one.
        std::atomic<bool>* sounds_enabled = nullptr;
        // Start the thread "orvane-audio" at once, as the process-wide player does.
        bool start_thread = true;
    };

    // The process-wide player, built by the first caller (concurrent first callers wait).
    static TerminalAudio& start();
    // The process-wide player when one was built, else null.
    static TerminalAudio* existing();
    // Sets the process-wide sounds switch; switching off also drops the waiting request. Does
    // not build the player.
    static void set_enabled(bool on);
    static bool sounds_enabled();
    // False only when the process-wide player exists and its output is unavailable.
    static bool available();

    explicit TerminalAudio(Options options);
    ~TerminalAudio();
    TerminalAudio(const TerminalAudio&) = delete;
    TerminalAudio& operator=(const TerminalAudio&) = delete;

    // Asks for a sound; drops it when sounds are off, the output is unavailable, a lock is busy
    // or the rate limits refuse it.
    void request_sound(SoundKind kind);
    TerminalAudioState state() const { return state_.load(std::memory_order_acquire); }

    // This player's switch (the process-wide one for the process-wide player).
    void switch_sounds(bool on);

    // Test seams: the slot and the rate times as they stand, and the audio thread's steps run by
    // hand (`open_output` is its set-up, `pass` one round after the 8 ms sleep).
    std::optional<PendingSound> pending() const;
    std::optional<Instant> last_any() const;
    std::optional<Instant> last_chime() const;
    bool open_output();
    void pass();

private:
    void run_output();
    bool enabled() const { return sounds_enabled_->load(std::memory_order_acquire); }

    Options options_;
    std::atomic<bool>* sounds_enabled_;
    std::atomic<TerminalAudioState> state_{TerminalAudioState::Starting};
    std::atomic<bool> created_{false};
    std::atomic<bool> stop_{false};

    mutable std::mutex rate_mutex_;  // guards last_any_, last_chime_
    std::optional<Instant> last_any_;
    std::optional<Instant> last_chime_;

    mutable std::mutex pending_mutex_;  // guards pending_
    std::optional<PendingSound> pending_;

    // Audio thread only.
    std::unique_ptr<platform::audio::Output> output_;
    bool last_was_chime_ = false;

    std::thread thread_;
};

}  // namespace orvane::data
