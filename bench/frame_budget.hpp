// What the frame benchmarks share: the thread's CPU clock (the time a frame's work took, not the
// time it also waited for a core on a busy machine), the two text systems frames are measured with
// (the fixed-advance fake and the embedded font), and the report per frame against the 8.3 ms frame
// of a 120 Hz display and the 2 ms goal.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/common/process_usage.hpp"
#include "platform/ui/text_system.hpp"
#include "platform/ui/text_system/font_text_system.hpp"
#include "platform/ui/window.hpp"
#include "src/embedded_assets.hpp"

namespace frame_budget {

inline constexpr double kFrameBudgetMs = 1000.0 / 120.0;

// The CPU time of this thread: on a busy machine, the time the frame's work took rather than the
// time it also waited for a core.
using bench_usage::thread_cpu_ms;

enum class Text { fake, font };

// None for the fake (the test platform's default).
inline std::unique_ptr<platform::ui::TextSystem> text_system(Text text) {
    if (text == Text::fake) return nullptr;
    auto fonts = std::make_unique<platform::ui::FontTextSystem>();
    for (const char* style : {"Regular", "Bold"})
        if (auto asset = orvane::EmbeddedAssets::get(std::string("JetBrainsMono/JetBrainsMonoNerdFont-") + style + ".ttf"))
            (void)fonts->add_fonts({asset->bytes});
    // Which characters a face draws without the shaper is decided on idle time, which a benchmark
    // pinned to one busy core never leaves: decided here, as a running program has them once warm.
    for (const std::string& family : fonts->registered_families())
        for (std::uint16_t weight : {std::uint16_t{400}, std::uint16_t{700}}) (void)fonts->direct_characters({family, weight});
    return fonts;
}

// Reports the mean CPU time of one iteration as a share of the 120 Hz frame.
inline void report_budget(benchmark::State& state, double start_ms) {
    double ms = (thread_cpu_ms() - start_ms) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms_per_frame"] = ms;
    state.counters["share_of_120hz_frame"] = ms / kFrameBudgetMs;
}

// Draws a whole frame of `w` per iteration and reports its cost and primitives.
inline void draw_frames(benchmark::State& state, platform::ui::Window& w) {
    // The first frame also loads what later frames reuse (faces, caches): it is not timed.
    w.refresh();
    w.draw();
    const double start = thread_cpu_ms();
    for (auto _ : state) {
        w.refresh();
        w.draw();
        benchmark::DoNotOptimize(w.scene().size());
    }
    report_budget(state, start);
    state.counters["primitives"] = static_cast<double>(w.scene().size());
}

// The share of the 2 ms a full frame of a view may take, and whether it stayed under it.
inline void report_2ms_goal(benchmark::State& state) {
    state.counters["share_of_2ms_goal"] = state.counters["ms_per_frame"] / 2.0;
    state.counters["under_2ms_goal"] = state.counters["ms_per_frame"] < 2.0 ? 1 : 0;
}

// Runs `step(i)` once untimed and then once per iteration, each step causing the frame it draws
// (a gesture's move, a live update); reports the cost per step, the last frame's primitives and
// the share of the 2 ms goal.
template <class Step>
void measure_steps(benchmark::State& state, platform::ui::Window& window, Step step) {
    step(0);
    std::size_t i = 1;
    const double start = thread_cpu_ms();
    for (auto _ : state) step(i++);
    report_budget(state, start);
    state.counters["primitives"] = static_cast<double>(window.scene().size());
    report_2ms_goal(state);
}

}  // namespace frame_budget
