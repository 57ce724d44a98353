// Cost of asking the sound player for a sound on the UI thread, and of rendering the sounds on
// the audio thread.
//
// Compared with: a plain uncontended mutex lock and unlock (the least a guarded request could
// cost). A request tries two locks and reads the clock; it must stay in that range and never
// allocate, since the tape pane may ask once per refresh.
//
//   BM_RequestAccepted   every request passes the rate limit (the clock moves 60 ms each time)
//   BM_RequestLimited    every request after the first is refused by the 55 ms rule
//   BM_MutexAnchor       lock and unlock of one uncontended mutex
//   BM_RenderTick        768 samples, on the audio thread when a tick is queued
//   BM_RenderChime       21,600 samples, likewise for a chime
#include "src/data/terminal_audio/terminal_audio.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>

namespace {

using orvane::data::SoundKind;
using orvane::data::TerminalAudio;

std::unique_ptr<TerminalAudio> player(std::atomic<bool>& enabled, TerminalAudio::Instant& now) {
    TerminalAudio::Options options;
    options.now = [&now] { return now; };
    options.sounds_enabled = &enabled;
    options.start_thread = false;
    return std::make_unique<TerminalAudio>(std::move(options));
}

void BM_RequestAccepted(benchmark::State& state) {
    std::atomic<bool> enabled{true};
    TerminalAudio::Instant now{};
    auto audio = player(enabled, now);
    for (auto _ : state) {
        now += std::chrono::milliseconds(60);
        audio->request_sound(SoundKind::RisingTick);
    }
}
BENCHMARK(BM_RequestAccepted);

void BM_RequestLimited(benchmark::State& state) {
    std::atomic<bool> enabled{true};
    TerminalAudio::Instant now{};
    auto audio = player(enabled, now);
    audio->request_sound(SoundKind::RisingTick);
    for (auto _ : state) audio->request_sound(SoundKind::FallingTick);
}
BENCHMARK(BM_RequestLimited);

void BM_MutexAnchor(benchmark::State& state) {
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}
BENCHMARK(BM_MutexAnchor);

void BM_RenderTick(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(orvane::data::render_sound(SoundKind::RisingTick));
}
BENCHMARK(BM_RenderTick);

void BM_RenderChime(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(orvane::data::render_sound(SoundKind::Chime));
}
BENCHMARK(BM_RenderChime);

}  // namespace
