/*
 * Checks the terminal's sound player and the samples it plays. A request passes a rate limit and
 * then waits in a single slot, from which one pass of the player either plays it or drops it. Most
 * tests run without the player's thread: they move the clock, call pass() themselves and read a
 * log shared with a fake output. The last tests use the real audio output on SDL's dummy driver,
 * one of them with the player's own thread.
 */
#include "src/data/terminal_audio/terminal_audio.hpp"
#include "src/data/terminal_audio/sound_synthesis.hpp"

#include "platform/log/capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

namespace orvane::data {
namespace {

using namespace std::chrono_literals;
using Instant = TerminalAudio::Instant;

// An output that records what the player does; `playing` is set by the test.
struct FakeOutput : platform::audio::Output {
    // Kept apart from the output because the player owns the output, while the test must still
    // read the record and set playing.
    struct Log {
        std::vector<std::size_t> appended;  // sample counts
        int cuts = 0;
        bool playing = false;
    };
    explicit FakeOutput(std::shared_ptr<Log> log, bool queue_ok) : log(std::move(log)), queue_ok(queue_ok) {}
    // A false answer here stands for a device that opens but cannot take sounds.
    bool create_queue() override { return queue_ok; }
    // Only the length is kept. The call leaves playing as it is, so a test that needs a sound in
    // progress sets the flag itself.
    bool append(std::span<const float> s) override {
        log->appended.push_back(s.size());
        return true;
    }
    bool is_playing() const override { return log->playing; }
    // Clears playing, so the player finds the output idle when it goes on to append the next
    // sound.
    void cut() override {
        ++log->cuts;
        log->playing = false;
    }
    std::shared_ptr<Log> log;
    bool queue_ok;
};

// A player without its thread, on a clock the test moves, with its own sounds switch.
struct PlayerFixture : ::testing::Test {
    Instant now{};
    std::atomic<bool> enabled{true};
    std::shared_ptr<FakeOutput::Log> log = std::make_shared<FakeOutput::Log>();
    bool device = true;
    bool queue = true;

    // The options point back into the fixture, so the player must not outlive it. The device and
    // queue flags are read when the output is opened, not when the player is made.
    std::unique_ptr<TerminalAudio> make() {
        TerminalAudio::Options options;
        options.now = [this] { return now; };
        options.sounds_enabled = &enabled;
        // Without the thread nothing happens between requests; open_output() and pass() run only
        // where a test calls them.
        options.start_thread = false;
        options.open_output = [this]() -> tl::expected<std::unique_ptr<platform::audio::Output>, std::string> {
            if (!device) return tl::unexpected(std::string("no output device"));
            return std::make_unique<FakeOutput>(log, queue);
        };
        return std::make_unique<TerminalAudio>(std::move(options));
    }
};

// Uses last_any() as the witness of acceptance. The slot alone would not do, since nothing empties
// it here and a refused request leaves the earlier one waiting.
TEST_F(PlayerFixture, RateLimitsTicksAndChimes) {
    struct Step {
        std::chrono::milliseconds at;
        SoundKind kind;
        bool accepted;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A tick is refused 20 or 30 ms after any sound and accepted from exactly 55 ms. A chime is
    // accepted only 10 ms after a tick, but needs distance from the last chime: 400 ms is too
    // short, 500 ms is enough.
    const std::vector<Case> cases = {
        {"ticks 30 ms apart", {{0ms, SoundKind::RisingTick, true}, {30ms, SoundKind::FallingTick, false}}},
        {"ticks 60 ms apart", {{0ms, SoundKind::RisingTick, true}, {60ms, SoundKind::RisingTick, true}}},
        {"ticks exactly 55 ms apart", {{0ms, SoundKind::RisingTick, true}, {55ms, SoundKind::ToggleTick, true}}},
        {"chime right after a tick", {{0ms, SoundKind::RisingTick, true}, {10ms, SoundKind::Chime, true}}},
        {"tick 20 ms after a chime", {{0ms, SoundKind::Chime, true}, {20ms, SoundKind::RisingTick, false}}},
        {"chimes 400 ms apart", {{0ms, SoundKind::Chime, true}, {400ms, SoundKind::Chime, false}}},
        {"chimes 500 ms apart", {{0ms, SoundKind::Chime, true}, {500ms, SoundKind::Chime, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player per case starts without remembered times. The clock is not set back, so the
        // steps count from the current start.
        auto player = make();
        const Instant start = now;
        for (const Step& step : c.steps) {
            now = start + step.at;
            const auto before = player->last_any();
            player->request_sound(step.kind);
            if (step.accepted) {
                EXPECT_EQ(player->last_any(), now);
                ASSERT_TRUE(player->pending());
                // An accepted tick takes the place of a waiting tick, as the ToggleTick does at 55
                // ms.
                EXPECT_EQ(player->pending()->kind, step.kind);
            } else {
                EXPECT_EQ(player->last_any(), before);
            }
        }
    }
}

TEST_F(PlayerFixture, WaitingChimeIsNeverReplacedByATick) {
    auto player = make();
    player->request_sound(SoundKind::RisingTick);
    now += 100ms;
    player->request_sound(SoundKind::Chime);
    EXPECT_EQ(player->pending()->kind, SoundKind::Chime);
    now += 100ms;
    player->request_sound(SoundKind::FallingTick);  // accepted by the rate limit, not by the slot
    EXPECT_EQ(player->last_any(), now);
    // The chime keeps the time of its own request, so the refused tick does not make it look
    // fresher.
    EXPECT_EQ(player->pending(), (TerminalAudio::PendingSound{SoundKind::Chime, now - 100ms}));
}

// Switching off acts in two stages: the waiting request goes at once, while a sound already
// playing is cut by the next pass.
TEST_F(PlayerFixture, SwitchedOffRecordsNothingAndDropsTheWaitingRequest) {
    auto player = make();
    ASSERT_TRUE(player->open_output());
    player->request_sound(SoundKind::RisingTick);
    ASSERT_TRUE(player->pending());
    log->playing = true;
    player->switch_sounds(false);
    EXPECT_FALSE(player->pending());

    // One second is beyond every rate limit, so only the switch can be the reason for the refusal.
    now += 1s;
    const auto before = player->last_any();
    player->request_sound(SoundKind::Chime);
    EXPECT_FALSE(player->pending());
    EXPECT_EQ(player->last_any(), before);
    EXPECT_FALSE(player->last_chime());

    player->pass();  // the playing sound is cut on the next round
    EXPECT_EQ(log->cuts, 1);
    EXPECT_TRUE(log->appended.empty());
}

TEST_F(PlayerFixture, ThreadPlaysFreshRequestsAndDropsStaleOnes) {
    auto player = make();
    ASSERT_TRUE(player->open_output());
    EXPECT_EQ(player->state(), TerminalAudioState::Ready);

    player->request_sound(SoundKind::RisingTick);
    now += 200ms;  // exactly 200 ms old still plays
    player->pass();
    EXPECT_EQ(log->appended, (std::vector<std::size_t>{kTickSamples}));
    EXPECT_FALSE(player->pending());

    player->request_sound(SoundKind::FallingTick);
    // The tick itself was accepted, 200 ms after the previous one. It is dropped for its age
    // alone, and leaves the slot rather than waiting for another pass.
    now += 201ms;
    player->pass();
    EXPECT_EQ(log->appended.size(), 1u);
    EXPECT_FALSE(player->pending());
}

TEST_F(PlayerFixture, OnlyAChimeCutsAPlayingTick) {
    auto player = make();
    ASSERT_TRUE(player->open_output());

    player->request_sound(SoundKind::RisingTick);
    player->pass();
    log->playing = true;

    // 60 ms clears the rate limit, so the request does reach the slot and the decision falls in
    // pass().
    now += 60ms;
    player->request_sound(SoundKind::FallingTick);  // a tick while a tick plays: dropped
    player->pass();
    EXPECT_EQ(log->appended.size(), 1u);
    EXPECT_EQ(log->cuts, 0);

    now += 60ms;
    player->request_sound(SoundKind::Chime);  // cuts the tick
    player->pass();
    EXPECT_EQ(log->cuts, 1);
    EXPECT_EQ(log->appended.back(), kChimeSamples);
    log->playing = true;

    // 600 ms is enough for a second chime to be accepted, so it is the playing chime that stops
    // it.
    now += 600ms;
    player->request_sound(SoundKind::Chime);  // a chime while a chime plays: dropped
    player->pass();
    EXPECT_EQ(log->cuts, 1);
    EXPECT_EQ(log->appended.size(), 2u);
}

TEST_F(PlayerFixture, NoOutputDeviceMakesThePlayerUnavailable) {
    device = false;
    auto player = make();
    // Requests are taken before the output is open; a failed opening must then clear the slot.
    player->request_sound(SoundKind::RisingTick);  // accepted while starting
    ASSERT_TRUE(player->pending());

    platform::log::Capture capture;
    EXPECT_FALSE(player->open_output());
    EXPECT_EQ(player->state(), TerminalAudioState::Unavailable);
    EXPECT_FALSE(player->pending());
    int warnings = 0;
    for (const auto& r : capture.records()) {
        // Filtering by target and level keeps other log records out, and the count shows that the
        // warning comes exactly once.
        if (r.target == "orvane::data::terminal_audio" && r.level == platform::log::Level::warn &&
            r.message == "Terminal audio unavailable: no output device")
            ++warnings;
    }
    EXPECT_EQ(warnings, 1);

    now += 1s;
    player->request_sound(SoundKind::Chime);
    EXPECT_FALSE(player->pending());
    // No chime time is recorded, so the request was refused outright rather than accepted and then
    // dropped.
    EXPECT_FALSE(player->last_chime());
}

TEST_F(PlayerFixture, QueueThatCannotBeCreatedIsUnavailableWithoutAMessage) {
    queue = false;
    auto player = make();
    platform::log::Capture capture;
    EXPECT_FALSE(player->open_output());
    EXPECT_EQ(player->state(), TerminalAudioState::Unavailable);
    // Unlike a missing device, a queue that cannot be created is not logged at all.
    EXPECT_TRUE(capture.records().empty());
}

TEST(TerminalAudioProcess, SwitchWorksBeforeThePlayerExists) {
    // The process-wide player is never built in this test program.
    ASSERT_EQ(TerminalAudio::existing(), nullptr);
    EXPECT_TRUE(TerminalAudio::sounds_enabled());
    EXPECT_TRUE(TerminalAudio::available());
    // The switch must work without building the player, which the last check confirms. It is
    // turned on again because it belongs to the whole process and later tests would see it off.
    TerminalAudio::set_enabled(false);
    EXPECT_FALSE(TerminalAudio::sounds_enabled());
    TerminalAudio::set_enabled(true);
    EXPECT_EQ(TerminalAudio::existing(), nullptr);
}

TEST(SoundSynthesis, LengthsAndPeaks) {
    // 3 and 255 stand for values without a sound of their own, which must still give a tick. The
    // loop uses int because an 8-bit value would be printed as a character in the trace.
    for (int kind : {0, 1, 2, 3, 255}) {
        SCOPED_TRACE(kind);
        const std::vector<float> s = synthesize_terminal_sound(static_cast<std::uint8_t>(kind));
        const bool chime = kind == 2;
        ASSERT_EQ(s.size(), chime ? kChimeSamples : kTickSamples);
        // Starting at zero and ending close to it avoids an audible click at either edge.
        EXPECT_EQ(s.front(), 0.0f);
        EXPECT_LT(std::abs(s.back()), 1e-6f);
        float peak = 0;
        for (float v : s) peak = std::max(peak, std::abs(v));
        if (chime) {
            EXPECT_LT(peak, 0.044f);
            EXPECT_NEAR(peak, 0.023f, 0.002f);
        } else {
            EXPECT_LE(peak, 0.012f);
            EXPECT_NEAR(peak, 0.0077f, 0.0008f);
        }
        // The same kind must give identical samples each time, so nothing random may enter the
        // synthesis.
        EXPECT_EQ(s, synthesize_terminal_sound(static_cast<std::uint8_t>(kind)));
    }
}

TEST(SoundSynthesis, KindsOtherThanFallingAndChimeSoundLikeTheRisingTick) {
    const auto rising = render_sound(SoundKind::RisingTick);
    EXPECT_EQ(render_sound(SoundKind::ToggleTick), rising);
    EXPECT_EQ(synthesize_terminal_sound(7), rising);
    EXPECT_NE(render_sound(SoundKind::FallingTick), rising);
}

// The real output on the audio system's dummy driver (set by this test program's environment).
TEST(AudioOutput, PlaysOnTheDummyDeviceAndReportsAMissingOne) {
    const char* configured = std::getenv("SDL_AUDIODRIVER");
    if (configured == nullptr) GTEST_SKIP() << "SDL_AUDIODRIVER is not set for this test program";
    // The name is copied because setenv may invalidate the pointer that getenv returned.
    const std::string driver = configured;

    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto missing = platform::audio::open_default_output();
    ::setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    EXPECT_FALSE(missing);

    auto output = platform::audio::open_default_output();
    ASSERT_TRUE(output) << output.error();
    ASSERT_TRUE((*output)->create_queue());
    const auto chime = render_sound(SoundKind::Chime);
    ASSERT_TRUE((*output)->append(chime));
    // append() returns while the chime is still sounding; it does not wait for the end.
    EXPECT_TRUE((*output)->is_playing());
    (*output)->cut();
    EXPECT_FALSE((*output)->is_playing());
    // Cutting stops the sound but keeps the queue usable.
    EXPECT_TRUE((*output)->append(render_sound(SoundKind::RisingTick)));
}

TEST(AudioOutput, PlayerThreadBecomesReadyOnTheDummyDevice) {
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) GTEST_SKIP() << "SDL_AUDIODRIVER is not set";
    std::atomic<bool> enabled{true};
    // The clock, the output and the thread keep their defaults here, so the player starts its own
    // thread and opens the real output.
    TerminalAudio::Options options;
    options.sounds_enabled = &enabled;
    TerminalAudio player(std::move(options));
    // Waits for at most 2000 sleeps of 1 ms or more, and stops as soon as the state changes.
    for (int i = 0; i < 2000 && player.state() == TerminalAudioState::Starting; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(player.state(), TerminalAudioState::Ready);
    player.request_sound(SoundKind::RisingTick);
    for (int i = 0; i < 2000 && player.pending(); ++i) std::this_thread::sleep_for(1ms);
    // An empty slot shows that the thread took the request, not whether it was heard.
    EXPECT_FALSE(player.pending());
}

}  // namespace
}  // namespace orvane::data
