// A frame of a virtualised list: only the rows that show are rendered, so a frame of a
// 100 000-row list costs the same as a frame of a 100-row list.
//   BM_ListFrame/100, BM_ListFrame/100000   redraw a 600 px list of 24 px rows, scrolled to the middle
#include <benchmark/benchmark.h>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace {

using namespace platform::ui;

struct Rows {
    ListState state;
    AnyElement render(Window&, Context<Rows>&) { return into_any_element(div().size_full().child(list(state).size_full())); }
};

void BM_ListFrame(benchmark::State& bench) {
    const auto count = static_cast<std::size_t>(bench.range(0));
    TestAppContext cx;
    auto [window, view] = cx.open_window<Rows>({px(400), px(600)}, [count](Context<Rows>&) {
        return Rows{ListState(count, ListAlignment::Top, px(100), [](std::size_t i, Window&, App&) {
            return into_any_element(
                div().h(px(24)).flex().flex_row().child(div().w(px(80)).bg(rgb(0x303030))).child(i % 2 ? "bid" : "ask"));
        })};
    });
    ListState list_state = view.read(cx.app()).state;
    list_state.scroll_to({count / 2, px(0)});
    for (auto _ : bench) {
        cx.window(window).refresh();
        cx.run_until_parked();
    }
}
BENCHMARK(BM_ListFrame)->Arg(100)->Arg(100000);

}  // namespace
