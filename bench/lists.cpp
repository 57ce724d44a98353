// Lists and menus: a frame of an open select of 100 and of 100 000 items (only the rows in view
// are built, so the two should cost about the same), a keystroke's search over 2 000 symbols, and
// opening a group-list popup of 500 rows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/menu/group_list_popup.hpp"
#include "quenril/src/select/select.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "src/components/ui/alerts_panel/symbol_select_item.hpp"

namespace {

using namespace platform::ui;
using orvane::components::ui::alerts_panel::SymbolSelectItem;
namespace qs = quenril::select;

// Builds headless test windows around small page views and times how long the select and popup
// widgets take to redraw, search or open. Each page is a plain struct whose render method returns
// the element tree, and the benchmark drives it through the test context, first changing state and
// then running pending work. The generated symbols feed both the open select and the search, every
// third one ending in USDT: C0/USDT, C1/BTC, C2/BTC, C3/USDT.
std::vector<SymbolSelectItem> symbols(std::size_t n) {
    std::vector<SymbolSelectItem> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back({fmt::format("C{}/{}", i, i % 3 == 0 ? "USDT" : "BTC")});
    return out;
}

struct SelectPage {
    std::size_t count;
    std::optional<Entity<qs::SelectState<SymbolSelectItem>>> select;
    AnyElement render(Window& window, Context<SelectPage>& cx) {
        // The state is created on the first render, since it needs the window, and then kept.
        // Later renders reuse it, so the item list is not rebuilt per frame.
        if (!select) {
            select = qs::SelectState<SymbolSelectItem>::create(qs::SearchableVec<SymbolSelectItem>(symbols(count)), std::nullopt,
                                                               window, cx.app());
            select->update(cx.app(), [](auto& s, auto&) { s.open = true; });
        }
        return into_any_element(div().w(px(300)).h(px(32)).child(qs::Select<SymbolSelectItem>(*select)));
    }
};

void BM_OpenSelectFrame(benchmark::State& state) {
    TestAppContext cx;
    cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
    const auto count = static_cast<std::size_t>(state.range(0));
    auto [window, view] =
        cx.open_window<SelectPage>({px(800), px(600)}, [count](Context<SelectPage>&) { return SelectPage{count}; });
    // Finishes the window's pending work before the loop, to keep set-up out of the timings.
    cx.run_until_parked();
    for (auto _ : state) {
        // Marks the view as changed; without this the run below would have no new frame to
        // produce.
        view.update(cx.app(), [](SelectPage&, Context<SelectPage>& vcx) { vcx.notify(); });
        cx.run_until_parked();
    }
}
BENCHMARK(BM_OpenSelectFrame)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_SearchKeystrokeOver2000Symbols(benchmark::State& state) {
    qs::SearchableVec<SymbolSelectItem> items(symbols(2000));
    const char* queries[] = {"u", "us", "usd", "usdt"};
    std::size_t i = 0;
    for (auto _ : state) {
        // The queries cycle, so the fifth pass goes from "usdt" back to "u", and the reported time
        // averages four query lengths.
        items.search(queries[i++ % 4]);
        benchmark::DoNotOptimize(items.matches.data());
    }
}
BENCHMARK(BM_SearchKeystrokeOver2000Symbols)->Unit(benchmark::kMicrosecond);

struct PopupPage {
    AnyElement render(Window&, Context<PopupPage>&) {
        return into_any_element(div().size_full().child(quenril::Button("open").label("Open").group_list_popup(
            Corner::TopLeft, [](quenril::menu::PopupMenu menu, Window&, Context<quenril::menu::PopupMenu>&) {
                // Ten sections of one header and 49 rows give 10 * (1 + 49) = 500 entries. The
                // menu is moved through each call and must be assigned back.
                for (int s = 0; s < 10; ++s) {
                    menu = std::move(menu).item(quenril::menu::PopupMenuItem::section(fmt::format("Section {}", s)));
                    for (int r = 0; r < 49; ++r)
                        menu = std::move(menu).item(quenril::menu::PopupMenuItem::item(fmt::format("Row {}", r)));
                }
                return menu;
            })));
    }
};

void BM_OpenGroupListPopupOf500Rows(benchmark::State& state) {
    TestAppContext cx;
    cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
    // The loop closes the popup with escape, which relies on these bindings.
    quenril::bind_popup_menu_keys(cx.app());
    auto [window, view] = cx.open_window<PopupPage>({px(800), px(600)}, [](Context<PopupPage>&) { return PopupPage{}; });
    for (auto _ : state) {
        cx.simulate_click_on(window, "open");  // opens: builds the menu and draws it
        // Closing is left untimed, and must finish before the next click so that every pass starts
        // from a closed menu.
        state.PauseTiming();
        cx.simulate_keystrokes(window, "escape");
        cx.run_until_parked();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenGroupListPopupOf500Rows)->Unit(benchmark::kMicrosecond);

}  // namespace
