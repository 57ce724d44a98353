// An animation drawn on a 120 Hz display, on the test platform's virtual clock: each frame asks
// for the next one a refresh later (next_frame_ms: 8.33 at 120 Hz), and costs what a spinner's
// frame costs.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;

struct Spinner {
    AnyElement render(Window&, Context<Spinner>&) {
        return into_any_element(
            div().size_full().child(div()
                                        .id("spinner")
                                        .w(px(16))
                                        .h(px(16))
                                        .bg(rgb(0x3080ff))
                                        .with_animation(ElementId("turn"), Animation(800ms).repeat(), [](Div&& d, float t) {
                                            return std::move(d).opacity(0.25f + 0.75f * t);
                                        })));
    }
};

void BM_AnimationFrameAt120Hz(benchmark::State& state) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Spinner>({px(200), px(200)}, [](Context<Spinner>&) { return Spinner{}; });
    cx.platform_window(window).set_refresh_rate(120);
    cx.advance_clock(20ms);  // the pending request was made at the old rate
    TestDispatcher& clock = cx.dispatcher();
    Duration interval{};
    for (auto _ : state) {
        const auto before = clock.now();
        clock.advance_to_next_timer();
        cx.run_until_parked();
        interval = clock.now() - before;
    }
    state.counters["next_frame_ms"] = std::chrono::duration<double, std::milli>(interval).count();
    state.counters["frames"] = static_cast<double>(cx.window(window).frame_count());
}
BENCHMARK(BM_AnimationFrameAt120Hz)->Unit(benchmark::kMicrosecond);

}  // namespace
