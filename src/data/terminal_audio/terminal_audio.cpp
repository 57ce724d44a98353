/*
 * Plays short sounds on a thread of its own, fed through a one-entry slot. `request_sound` checks
 * the switch, the state and the rate limits, then leaves a request in the slot; `run_output` opens
 * the device once and calls `pass` in a loop, which empties the slot and decides whether the sound
 * still may play. Switch, state and stop flag are atomics, while the slot and the rate times each
 * have a mutex. Where both mutexes are held, the rate lock comes first.
 */
#include "src/data/terminal_audio/terminal_audio.hpp"

#include "platform/log/log.hpp"
#include "src/data/terminal_audio/sound_synthesis.hpp"

#include <pthread.h>

#include <system_error>

namespace orvane::data {

namespace {

constexpr std::string_view kTerminalAudioLog = "orvane::data::terminal_audio";
constexpr auto kPollInterval = std::chrono::milliseconds(8);
constexpr auto kTickSpacing = std::chrono::milliseconds(55);
constexpr auto kChimeSpacing = std::chrono::milliseconds(500);
constexpr auto kStaleAfter = std::chrono::milliseconds(200);

std::atomic<bool> g_sounds_enabled{true};
// Null until the first `start()`; the pointer is not cleared afterwards.
std::atomic<TerminalAudio*> g_player{nullptr};

// Time since `earlier`, zero when the clock reads earlier than it.
TerminalAudio::Clock::duration since(TerminalAudio::Instant now, TerminalAudio::Instant earlier) {
    return now > earlier ? now - earlier : TerminalAudio::Clock::duration::zero();
}

}  // namespace

// The enum's numbers are the kinds that `synthesize_terminal_sound` switches on, so renumbering
// `SoundKind` changes the sounds.
std::vector<float> render_sound(SoundKind kind) { return synthesize_terminal_sound(static_cast<std::uint8_t>(kind)); }

TerminalAudio& TerminalAudio::start() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Never destroyed: its thread runs until the process ends.
        auto* player = new TerminalAudio(Options{});
        g_player.store(player, std::memory_order_release);
    });
    return *g_player.load(std::memory_order_acquire);
}

TerminalAudio* TerminalAudio::existing() { return g_player.load(std::memory_order_acquire); }

void TerminalAudio::set_enabled(bool on) {
    // Stored even without a player: one built later reads this same flag. With a player,
    // `switch_sounds` also empties the slot.
    g_sounds_enabled.store(on, std::memory_order_release);
    if (TerminalAudio* player = existing()) player->switch_sounds(on);
}

bool TerminalAudio::sounds_enabled() { return g_sounds_enabled.load(std::memory_order_acquire); }

bool TerminalAudio::available() {
    const TerminalAudio* player = existing();
    return player == nullptr || player->state() != TerminalAudioState::Unavailable;
}

// `options_` is declared before `sounds_enabled_` and so is ready when the second initialiser
// reads it.
TerminalAudio::TerminalAudio(Options options)
    : options_(std::move(options)), sounds_enabled_(options_.sounds_enabled ? options_.sounds_enabled : &g_sounds_enabled) {
    if (options_.start_thread) {
        try {
            thread_ = std::thread([this] {
                run_output();
                platform::audio::release_thread_state();
            });
        } catch (const std::system_error&) {
            // No thread could be started, so nothing would ever empty the slot; this state makes
            // `request_sound` refuse.
            state_.store(TerminalAudioState::Unavailable, std::memory_order_release);
        }
    }
    created_.store(true, std::memory_order_release);
}

TerminalAudio::~TerminalAudio() {
    // The flag must be set before the join, or the loop would not end. The thread sees it after
    // its current round.
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
}

void TerminalAudio::request_sound(SoundKind kind) {
    if (!enabled()) return;
    const TerminalAudioState current = state();
    // Requests are taken while the device is still opening; they play if the thread gets to them
    // within the 200 ms limit.
    if (current != TerminalAudioState::Starting && current != TerminalAudioState::Ready) return;

    std::unique_lock rate(rate_mutex_, std::try_to_lock);
    if (!rate.owns_lock()) return;
    const Instant now = options_.now();
    const bool chime = kind == SoundKind::Chime;
    // A chime is measured against the last chime only, a tick against any sound. With a tick at 0
    // ms, a chime at 10 ms passes, a tick at 50 ms is refused (40 ms after the chime) and one at
    // 65 ms passes.
    if (chime) {
        if (last_chime_ && since(now, *last_chime_) < kChimeSpacing) return;
        last_chime_ = now;
    } else if (last_any_ && since(now, *last_any_) < kTickSpacing) {
        return;
    }
    last_any_ = now;

    std::unique_lock pending(pending_mutex_, std::try_to_lock);
    if (!pending.owns_lock()) return;  // lost, but the times above stay
    // A chime replaces whatever waits; a tick never replaces a waiting chime.
    if (!pending_ || chime || pending_->kind != SoundKind::Chime) pending_ = PendingSound{kind, now};
}

void TerminalAudio::switch_sounds(bool on) {
    // The flag changes before the slot is emptied, so requests that start later are already
    // refused.
    sounds_enabled_->store(on, std::memory_order_release);
    if (on) return;
    std::lock_guard lock(pending_mutex_);
    pending_.reset();
}

std::optional<TerminalAudio::PendingSound> TerminalAudio::pending() const {
    std::lock_guard lock(pending_mutex_);
    return pending_;
}

std::optional<TerminalAudio::Instant> TerminalAudio::last_any() const {
    std::lock_guard lock(rate_mutex_);
    return last_any_;
}

std::optional<TerminalAudio::Instant> TerminalAudio::last_chime() const {
    std::lock_guard lock(rate_mutex_);
    return last_chime_;
}

bool TerminalAudio::open_output() {
    auto output = options_.open_output();
    if (!output) {
        state_.store(TerminalAudioState::Unavailable, std::memory_order_release);
        {
            std::lock_guard lock(pending_mutex_);
            pending_.reset();
        }
        platform::log::warn(kTerminalAudioLog, "Terminal audio unavailable: no output device");
        return false;
    }
    if (!(*output)->create_queue()) {
        state_.store(TerminalAudioState::Unavailable, std::memory_order_release);
        return false;
    }
    // Output and chime flag are in place before the state turns Ready.
    output_ = std::move(*output);
    last_was_chime_ = false;
    state_.store(TerminalAudioState::Ready, std::memory_order_release);
    return true;
}

void TerminalAudio::pass() {
    if (!output_) return;
    if (!enabled()) {
        output_->cut();
        return;
    }
    std::optional<PendingSound> request;
    {
        std::lock_guard lock(pending_mutex_);
        // The lock covers just this swap; rendering and playing happen without it, so callers are
        // not held up.
        request.swap(pending_);
    }
    if (!request) return;
    // The age counts from the request, including time spent opening the device. Exactly 200 ms
    // still plays.
    if (since(options_.now(), request->requested_at) > kStaleAfter) return;
    const bool chime = request->kind == SoundKind::Chime;
    if (output_->is_playing()) {
        // Only a chime may cut a tick short; anything else waits its turn by being dropped.
        if (!chime || last_was_chime_) return;
        output_->cut();
    }
    // Sounds may have been switched off since the first test; without this one a sound would start
    // and run until the next round cut it.
    if (!enabled()) return;
    last_was_chime_ = chime;
    const std::vector<float> samples = render_sound(request->kind);
    output_->append(samples);
}

void TerminalAudio::run_output() {
    pthread_setname_np(pthread_self(), "orvane-audio");
    // The thread is started from inside the constructor.
    while (!created_.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Without an output the thread ends here; the device is not tried again.
    if (!open_output()) return;
    while (!stop_.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(kPollInterval);
        pass();
    }
}

}  // namespace orvane::data
