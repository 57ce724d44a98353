// The code editor's find panel over a 1 MB JSON file, on the embedded monospaced font:
//   QueryKeystroke       a query keystroke: the matcher rebuilt over the whole text and the frame
//                        that paints the matches in view; goal 4 ms
//   EditWithPanelOpen    a character typed into the editor while the panel is open (the text
//                        searched again) and the frame; goal 4 ms
//   FrameOf10000Matches  a frame of an editor whose query matches over 10 000 times (only the
//                        matches in view become paths); goal the 2 ms frame budget
//   FrameWithoutMatches  the same frame with no match, the editor's own cost beside it
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "bench/frame_budget.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/input/search_panel.hpp"
#include "quenril/src/lib.hpp"

namespace {

using namespace platform::ui;
namespace qi = quenril::input;

// Order records, one a line: every line holds "price" once and "BTC" once.
std::string orders_json(std::size_t bytes) {
    std::string out = "[\n";
    for (std::size_t i = 0; out.size() < bytes; ++i)
        out +=
            fmt::format("  {{\"id\": {}, \"symbol\": \"BTC/USDT\", \"side\": \"{}\", \"price\": {}.{:02}, \"qty\": 0.{:03}}},\n",
                        i, i % 3 == 0 ? "sell" : "buy", 60000 + i % 5000, i % 100, i % 1000);
    return out + "  {}\n]\n";
}

struct Host {
    std::optional<Entity<qi::InputState>> editor;
    AnyElement render(Window& window, Context<Host>& cx) {
        if (!editor)
            editor = cx.new_entity<qi::InputState>([&](qi::InputState::Cx& c) {
                return qi::InputState(window, c).code_editor("json").default_value(orders_json(1 << 20));
            });
        return into_any_element(div().size_full().child(qi::Input(*editor).height(px(700))));
    }
};

struct Bench {
    TestAppContext cx{frame_budget::text_system(frame_budget::Text::font)};
    WindowId window;
    Entity<qi::InputState> editor;

    Bench() : window(open()), editor(*cx.window(window).root<Host>()->read(cx.app()).editor) {
        update_editor([](qi::InputState& s, Window& w, qi::InputState::Cx& c) {
            s.focus(w, c);
            s.search(w, c);
        });
        cx.run_until_parked();
    }
    WindowId open() {
        quenril::init_component_library(cx.app());
        return cx.open_window<Host>({px(1000), px(800)}, [](Context<Host>&) { return Host{}; }).first;
    }
    Window& w() { return cx.window(window); }
    template <typename F>
    void update_editor(F&& f) {
        editor.update(cx.app(), [&](qi::InputState& s, qi::InputState::Cx& c) { f(s, w(), c); });
    }
    // The query as typed: its change rebuilds the matcher once the update has ended.
    void set_query(std::string_view query) {
        auto input = editor.read(cx.app()).search_panel->read(cx.app()).query_input;
        input.update(cx.app(), [&](qi::InputState& s, qi::InputState::Cx& c) { s.set_value(query, w(), c); });
    }
    std::size_t matches() { return editor.read(cx.app()).search_panel->read(cx.app()).matcher.matches()->size(); }
};

void report(benchmark::State& state, double start_ms, double goal_ms) {
    const double per = (frame_budget::thread_cpu_ms() - start_ms) /
                       static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms_per_iteration"] = per;
    state.counters["under_goal"] = per < goal_ms ? 1 : 0;
}

void BM_QueryKeystroke(benchmark::State& state) {
    Bench b;
    bool longer = false;
    double query_ms = 0;
    const double start = frame_budget::thread_cpu_ms();
    for (auto _ : state) {
        const double before = frame_budget::thread_cpu_ms();
        b.set_query(longer ? "symbol" : "symbo");
        query_ms += frame_budget::thread_cpu_ms() - before;
        b.w().draw();
        longer = !longer;
    }
    report(state, start, 4.0);
    state.counters["query_ms"] = query_ms / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["matches"] = static_cast<double>(b.matches());
}
BENCHMARK(BM_QueryKeystroke)->Unit(benchmark::kMillisecond);

void BM_EditWithPanelOpen(benchmark::State& state) {
    Bench b;
    b.set_query("price");
    b.w().draw();
    const std::size_t at = 1 << 19;
    bool typed = false;
    double edit_ms = 0;
    const double start = frame_budget::thread_cpu_ms();
    for (auto _ : state) {
        const double before = frame_budget::thread_cpu_ms();
        b.update_editor([&](qi::InputState& s, Window& w, qi::InputState::Cx& c) {
            s.selected_range = {at, at + (typed ? 1 : 0)};
            s.replace_text_in_range(std::nullopt, typed ? "" : "9", w, c);
        });
        edit_ms += frame_budget::thread_cpu_ms() - before;
        b.w().draw();
        typed = !typed;
    }
    report(state, start, 4.0);
    state.counters["edit_ms"] = edit_ms / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["matches"] = static_cast<double>(b.matches());
}
BENCHMARK(BM_EditWithPanelOpen)->Unit(benchmark::kMillisecond);

void BM_FrameOf10000Matches(benchmark::State& state) {
    Bench b;
    b.set_query("BTC");
    b.cx.run_until_parked();
    if (b.matches() < 10'000) state.SkipWithError("fewer than 10 000 matches");
    frame_budget::draw_frames(state, b.w());
    frame_budget::report_2ms_goal(state);
    state.counters["matches"] = static_cast<double>(b.matches());
}
BENCHMARK(BM_FrameOf10000Matches)->Unit(benchmark::kMillisecond);


// The same frame with a query that matches nothing: what the editor costs without any match.
void BM_FrameWithoutMatches(benchmark::State& state) {
    Bench b;
    b.set_query("zzzz");
    b.cx.run_until_parked();
    frame_budget::draw_frames(state, b.w());
    frame_budget::report_2ms_goal(state);
}
BENCHMARK(BM_FrameWithoutMatches)->Unit(benchmark::kMillisecond);

}  // namespace
