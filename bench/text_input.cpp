// Text inputs on the embedded monospaced font (real shaping):
//   MultiLineKeystroke    a character typed into (and then removed from) a 1 MB (and a 10 MB)
//                         multi-line input soft-wrapped at 800 px, with the frame that follows;
//                         goal 2 ms, and at 10 MB no more than at 1 MB
//   MultiLineWheelFrame   three lines of wheel and the frame that follows; goal 2 ms
//   MultiLineFirstFrame   a 1 MB (and a 10 MB) input's first frame (the lines in view wrapped, the rest
//                         left to slices after it);
//                         goal 50 ms
//   MultiLineWidthChange  the frame after the input's width changed (the lines in view re-wrapped); goal 50 ms
//   SingleLineFrame       a redraw of one single-line field; goal 25 µs
//   CodeEditorKeystroke   a character typed into a 1 MB JSON file in the code editor, with its
//                         re-highlight and the frame that follows; goal 8.3 ms (a 120 Hz frame).
//                         `edit_ms` is the replace step (the highlighter's edit in it), `frame_ms`
//                         the frame (the visible lines highlighted in it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <fmt/format.h>

#include "bench/frame_budget.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/theme/theme.hpp"

namespace {

using namespace platform::ui;
namespace qi = quenril::input;
using Clock = std::chrono::steady_clock;

std::string log_text(std::size_t bytes) {
    std::string out;
    for (std::size_t i = 0; out.size() < bytes; ++i)
        out += fmt::format(
            "{:06} fill BTC/USDT buy {}.{:02} at 64 {:03}.50 after the breakout above the weekly range high, "
            "stop moved to break-even\n",
            i, i % 7, i % 100, i % 1000);
    return out;
}

std::string json_text(std::size_t bytes) {
    std::string out = "[\n";
    for (std::size_t i = 0; out.size() < bytes; ++i)
        out +=
            fmt::format("  {{\"id\": {}, \"symbol\": \"SYM{}\", \"price\": {}.{}, \"open\": {}, \"tags\": [\"a\\n\", null]}},\n",
                        i, i, i * 7, i % 100, i % 2 == 0 ? "true" : "false");
    out += "  {}\n]\n";
    return out;
}

struct Host {
    std::function<qi::InputState(qi::InputState)> configure;
    Pixels width = px(800);
    Pixels height = px(600);
    std::optional<Entity<qi::InputState>> state;
    AnyElement render(Window& window, Context<Host>& cx) {
        if (!state)
            state = cx.new_entity<qi::InputState>([&](qi::InputState::Cx& c) { return configure(qi::InputState(window, c)); });
        qi::Input input(*state);
        if (height > px(40)) input = std::move(input).height(height);
        return into_any_element(div().size_full().child(div().w(width).child(std::move(input))));
    }
};

struct Bench {
    TestAppContext cx{frame_budget::text_system(frame_budget::Text::font)};
    WindowId window;
    Entity<qi::InputState> state;

    Bench(std::function<qi::InputState(qi::InputState)> configure, Pixels height = px(600))
        : window(open(std::move(configure), height)), state(*cx.window(window).root<Host>()->read(cx.app()).state) {}

    WindowId open(std::function<qi::InputState(qi::InputState)> configure, Pixels height) {
        quenril::init_component_library(cx.app());
        return cx
            .open_window<Host>({px(1000), px(800)},
                               [&](Context<Host>&) {
                                   Host h;
                                   h.configure = std::move(configure);
                                   h.height = height;
                                   return h;
                               })
            .first;
    }
    Window& w() { return cx.window(window); }
    template <typename F>
    void update(F&& f) {
        state.update(cx.app(), [&](qi::InputState& s, qi::InputState::Cx& c) { f(s, w(), c); });
    }
    // Types at `at`, or removes what was typed there the time before.
    void keystroke(std::size_t at, bool remove) {
        update([&](qi::InputState& s, Window& w, qi::InputState::Cx& c) {
            s.selected_range = {at, at + (remove ? 1 : 0)};
            s.replace_text_in_range(std::nullopt, remove ? "" : "9", w, c);
        });
    }
};

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void report(benchmark::State& state, double total_ms, double goal_ms) {
    const double per = total_ms / static_cast<double>(state.iterations());
    state.counters["ms_per_iteration"] = per;
    state.counters["under_goal"] = per < goal_ms ? 1 : 0;
}

void BM_MultiLineKeystroke(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
    Bench b([&](qi::InputState s) { return std::move(s).multi_line(true).default_value(log_text(bytes)); });
    const std::size_t at = bytes / 2;
    b.update([&](qi::InputState& s, Window&, qi::InputState::Cx& c) { s.move_to(at, qi::Direction::None, c); });
    b.cx.run_until_parked();
    bool typed = false;
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        b.keystroke(at, typed);
        b.w().draw();
        total += ms_since(start);
        typed = !typed;
    }
    report(state, total, 2.0);
}
BENCHMARK(BM_MultiLineKeystroke)->ArgName("mb")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_MultiLineWheelFrame(benchmark::State& state) {
    Bench b([](qi::InputState s) { return std::move(s).multi_line(true).default_value(log_text(1 << 20)); });
    const Point<Pixels> over{px(400), px(300)};
    b.w().dispatch_mouse_move(MouseMoveEvent{over, std::nullopt, {}});
    float direction = -3;
    int turns = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        b.w().dispatch_scroll_wheel(ScrollWheelEvent{over, ScrollDelta{ScrollDelta::Unit::Lines, {0, direction}}, {}});
        b.w().draw();
        total += ms_since(start);
        if (++turns % 200 == 0) direction = -direction;
    }
    report(state, total, 2.0);
}
BENCHMARK(BM_MultiLineWheelFrame)->Unit(benchmark::kMillisecond);

void BM_MultiLineFirstFrame(benchmark::State& state) {
    const std::string text = log_text(static_cast<std::size_t>(state.range(0)) << 20);
    Bench b([&](qi::InputState s) { return std::move(s).multi_line(true).default_value(text); });
    auto host = *b.cx.window(b.window).root<Host>();
    double total = 0;
    for (auto _ : state) {
        // A new field of the same text: its state is made at the next render.
        host.update(b.cx.app(), [](Host& h, Context<Host>& c) {
            h.state.reset();
            c.notify();
        });
        const auto start = Clock::now();
        b.w().draw();
        b.w().draw();  // the wrap width known after the first layout re-wraps once more
        total += ms_since(start);
    }
    report(state, total, 50.0);
}
BENCHMARK(BM_MultiLineFirstFrame)->ArgName("mb")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_MultiLineWidthChange(benchmark::State& state) {
    Bench b([](qi::InputState s) { return std::move(s).multi_line(true).default_value(log_text(1 << 20)); });
    bool wide = false;
    double total = 0;
    for (auto _ : state) {
        b.cx.window(b.window).root<Host>()->update(b.cx.app(), [&](Host& h, Context<Host>& c) {
            h.width = wide ? px(800) : px(700);
            c.notify();
        });
        const auto start = Clock::now();
        b.w().draw();
        b.w().draw();  // the re-wrap seen after layout draws once more
        total += ms_since(start);
        wide = !wide;
    }
    report(state, total, 50.0);
}
BENCHMARK(BM_MultiLineWidthChange)->Unit(benchmark::kMillisecond);

void BM_SingleLineFrame(benchmark::State& state) {
    Bench b([](qi::InputState s) { return std::move(s).default_value("64 215.50"); }, px(0));
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        b.w().refresh();
        b.w().draw();
        total += ms_since(start);
    }
    report(state, total, 0.025);
}
BENCHMARK(BM_SingleLineFrame)->Unit(benchmark::kMicrosecond);

std::size_t json_edit_offset(const std::string& text) { return text.find("\"price\": ", text.size() / 2) + 9; }

void BM_CodeEditorKeystroke(benchmark::State& state) {
    const std::string text = json_text(1 << 20);
    const std::size_t at = json_edit_offset(text);
    Bench b([&](qi::InputState s) { return std::move(s).code_editor("json").default_value(text); });
    b.update([&](qi::InputState& s, Window&, qi::InputState::Cx& c) { s.move_to(at, qi::Direction::None, c); });
    b.cx.run_until_parked();
    bool typed = false;
    double total = 0, edit = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        b.keystroke(at, typed);
        edit += ms_since(start);
        b.w().draw();
        total += ms_since(start);
        typed = !typed;
        state.PauseTiming();
        b.cx.run_until_parked();  // work the keystroke left for later (a background re-parse)
        state.ResumeTiming();
    }
    report(state, total, 8.3);
    state.counters["edit_ms"] = edit / static_cast<double>(state.iterations());
    state.counters["frame_ms"] = (total - edit) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CodeEditorKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
