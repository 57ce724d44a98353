// The trade desk and the positions panel against the 2 ms goal of a dashboard frame (their own
// goal: 0.3 ms each), on the headless test platform with the fixed-advance fake text system.
//   BM_TradeDeskFrame/w/h       a FUTURES limit desk over a book of 50 open positions, 400 x 600
//                               (one column, every chip row) and 480 x 360 (a pane of a 3 x 4
//                               dashboard, two columns); the credential figures come from the
//                               desk's copy, no file is read
//   BM_PositionsFrame/tab       a 820 x 400 panel over 100 positions and 5 000 orders of history,
//                               on the positions tab (0) and on the history tab (1)
//   BM_PositionsFrameAfterFill  the history tab when the store changed since the last frame, so
//                               the panel copies the book again
#include <benchmark/benchmark.h>

#include "bench/frame_budget.hpp"
#include "platform/credentials/credentials.hpp"
#include "platform/ui/test_platform.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "src/components/ui/positions_panel/positions_panel.hpp"
#include "src/components/ui/trade_desk/execution_panel.hpp"

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using namespace platform::ui;
using namespace orvane::ui;
using orvane::data::MarketKind;
using orvane::data::OrderSide;
using orvane::data::OrderType;
using orvane::data::TradeMode;

void open_positions(orvane::data::TradeStore& store, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string symbol = "C" + std::to_string(i % 25) + "/USDT";
        store.update_price(symbol, 100.0 + i);
        (void)store.place_order(i % 2 ? TradeMode::LIVE : TradeMode::PAPER, MarketKind::FUTURES, symbol,
                                i % 3 ? OrderSide::BUY : OrderSide::SELL, OrderType::MARKET, 100.0 + i, 50, 10);
    }
}

struct Frames {
    TestAppContext cx;
    Frames() {
        quenril::init_component_library(cx.app());
        cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
    }
};

void BM_TradeDeskFrame(benchmark::State& state) {
    DeskOptions options;
    options.width = static_cast<float>(state.range(0));
    options.height = static_cast<float>(state.range(1));
    orvane::data::SharedTradeStore store;
    open_positions(*store.lock(), 50);
    store.lock()->update_price("BTC/USDT", 64215.5);
    const auto folder = std::filesystem::temp_directory_path() / "orvane-bench-desk";
    std::filesystem::create_directories(folder);
    auto credentials = std::make_shared<orvane::data::ApiCredentialStore>(
        orvane::data::ApiCredentialStore::Options{folder, std::make_shared<platform::credentials::MemoryKeyring>()});

    Frames f;
    DeskServices services;
    services.store = store;
    services.credentials = credentials;
    auto [window, desk] =
        f.cx.open_window<ExecutionPanel>(Size<Pixels>{px(options.width), px(options.height)},
                                         [&](ExecutionPanel::Cx& cx) { return ExecutionPanel(options, services, cx); });
    for (int i = 0; i < 5000 && !desk.read(f.cx.app()).credential_figures; ++i) {
        f.cx.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    desk.update(f.cx.app(), [](ExecutionPanel& d, ExecutionPanel::Cx& cx) { d.on_limit_tab(cx); });
    f.cx.run_until_parked();
    frame_budget::draw_frames(state, f.cx.window(window));
    frame_budget::report_2ms_goal(state);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TradeDeskFrame)->Args({400, 600})->Args({480, 360})->Unit(benchmark::kMicrosecond);

struct PositionsBench {
    orvane::data::SharedTradeStore store;
    Frames f;
    WindowId window{};

    explicit PositionsBench(PositionsTab tab) {
        {
            auto s = store.lock();
            // 4 900 orders of trades opened and closed, then 100 open positions (100 orders more).
            for (int i = 0; i < 2450; ++i) {
                auto opened = s->place_order(TradeMode::PAPER, MarketKind::FUTURES, "ETH/USDT", OrderSide::BUY, OrderType::MARKET,
                                             3000, 20, 5);
                if (opened) (void)s->close_position(s->positions().back().id, 3001.0);
            }
            open_positions(*s, 100);
        }
        auto [id, panel] = f.cx.open_window<PositionsPanel>(Size<Pixels>{px(820), px(400)},
                                                            [&](PositionsPanel::Cx& cx) { return PositionsPanel(cx, store); });
        window = id;
        panel.update(f.cx.app(), [&](PositionsPanel& p, PositionsPanel::Cx& cx) {
            p.set_size(820, 400, cx);
            p.active_tab = tab;
        });
        f.cx.run_until_parked();
    }
};

void BM_PositionsFrame(benchmark::State& state) {
    PositionsBench b(state.range(0) == 0 ? PositionsTab::Positions : PositionsTab::OrderHistory);
    frame_budget::draw_frames(state, b.f.cx.window(b.window));
    frame_budget::report_2ms_goal(state);
}
BENCHMARK(BM_PositionsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PositionsFrameAfterFill(benchmark::State& state) {
    PositionsBench b(PositionsTab::OrderHistory);
    auto& w = b.f.cx.window(b.window);
    w.refresh();
    w.draw();
    double price = 100.0;
    const double start = frame_budget::thread_cpu_ms();
    for (auto _ : state) {
        price = price == 100.0 ? 101.0 : 100.0;
        b.store.lock()->update_price("C0/USDT", price);  // a new mark: the revision moves
        w.refresh();
        w.draw();
        benchmark::DoNotOptimize(w.scene().size());
    }
    frame_budget::report_budget(state, start);
    frame_budget::report_2ms_goal(state);
}
BENCHMARK(BM_PositionsFrameAfterFill)->Unit(benchmark::kMicrosecond);

}  // namespace
