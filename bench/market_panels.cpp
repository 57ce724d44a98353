// The market panels against the 2 ms goal of a dashboard frame, each allowed 0.3 ms of it, on the
// headless test platform with the fixed-advance fake text system. A whole frame of a window
// showing only the panel is drawn per iteration, at the size of one pane of a 3 x 4 dashboard on
// a 1920 x 1080 screen (480 x 360).
//   BM_OrderBookFrame   a book of 1 000 levels per side, a new snapshot sent every frame
//   BM_TapeFrame        a tape after 10 000 trades through its feed (500 held, 120 rows)
//   BM_WatchlistFrame   a watchlist of 2 000 catalogue rows with 50 starred
#include <benchmark/benchmark.h>

#include "bench/frame_budget.hpp"
#include "platform/runtime/broadcast.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/testing/eventually.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "src/components/ui/market_panels/order_book_panel.hpp"
#include "src/components/ui/market_panels/tape_panel.hpp"
#include "src/components/ui/market_panels/watchlist_panel.hpp"

#include <cmath>

#include <fmt/format.h>

namespace {

using namespace platform::ui;
namespace rt = platform::runtime;
namespace data = orvane::data;
using namespace orvane::ui;

constexpr double kPanelGoalMs = 0.3;
constexpr float kPaneWidth = 480, kPaneHeight = 360;

void report_panel_goal(benchmark::State& state) {
    frame_budget::report_2ms_goal(state);
    state.counters["panel_goal_ms"] = kPanelGoalMs;
    state.counters["under_panel_goal"] = state.counters["ms_per_frame"] < kPanelGoalMs ? 1 : 0;
}

template <typename Panel, typename Build>
WindowId open_panel(TestAppContext& cx, float w, float h, Build build) {
    cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
    return cx.open_window<Panel>({px(w), px(h)}, build).first;
}

data::BookHandle book_of(std::size_t levels, double shift) {
    auto book = std::make_shared<data::OrderBookSnapshot>();
    book->bids.reserve(levels);
    book->asks.reserve(levels);
    for (std::size_t i = 0; i < levels; ++i) {
        const double q = 0.2 + std::abs(std::sin(static_cast<double>(i) * 1.3 + shift));
        book->bids.emplace_back(67900.0 + shift - 0.1 * static_cast<double>(i), q);
        book->asks.emplace_back(67900.1 + shift + 0.1 * static_cast<double>(i), q);
    }
    return book;
}

void BM_OrderBookFrame(benchmark::State& state) {
    TestAppContext cx;
    auto [tx, rx] = rt::broadcast::channel<data::BookHandle>(64);
    data::OrderBookFeed feed(std::move(rx));
    (void)tx.send(book_of(1000, 0));
    platform::ui::eventually([&] { return feed.latest() != nullptr; });
    auto window = open_panel<OrderBookPanel>(cx, kPaneWidth, kPaneHeight, [&](Context<OrderBookPanel>& pcx) {
        auto panel = OrderBookPanel(feed, nullptr, "binance BTC/USDT", "http://127.0.0.1:1", pcx);
        panel.set_size(kPaneWidth, kPaneHeight);
        return panel;
    });
    // Books made ahead, so the frame pays for the panel and not for making the book.
    std::vector<data::BookHandle> books;
    for (int i = 0; i < 8; ++i) books.push_back(book_of(1000, i * 0.1));
    auto& w = cx.window(window);
    w.refresh();
    w.draw();
    const double start = frame_budget::thread_cpu_ms();
    std::size_t frame = 0;
    for (auto _ : state) {
        (void)tx.send(books[frame++ % books.size()]);
        w.refresh();
        w.draw();
        benchmark::DoNotOptimize(w.scene().size());
    }
    frame_budget::report_budget(state, start);
    report_panel_goal(state);
}
BENCHMARK(BM_OrderBookFrame)->Unit(benchmark::kMicrosecond);

void BM_TapeFrame(benchmark::State& state) {
    TestAppContext cx;
    auto [tx, rx] = rt::broadcast::channel<data::TickHandle>(1024);
    data::TickFeed feed(std::move(rx));
    for (int i = 0; i < 10'000; ++i) {
        const auto side = i % 3 ? data::TradeSide::Buy : data::TradeSide::Sell;
        (void)tx.send(std::make_shared<const data::UnifiedTick>(data::UnifiedTick::make(
            "binance", "BTC/USDT", 67900 + std::sin(i * 0.1) * 5, 0.001 + (i % 97) * 0.002, side, 1'700'000'000'000 + i * 100)));
        // The feed drains on the runtime; keep within the channel's room.
        if (i % 512 == 511) platform::ui::eventually([&] { return feed.tick_count() == static_cast<std::uint64_t>(i + 1); });
    }
    platform::ui::eventually([&] { return feed.tick_count() == 10'000; });
    auto window = open_panel<TapePanel>(cx, kPaneWidth, kPaneHeight, [&](Context<TapePanel>& pcx) {
        auto panel = TapePanel("binance BTC/USDT Trades", feed, "http://127.0.0.1:1", pcx, [](data::SoundKind) {});
        panel.set_size(kPaneWidth, kPaneHeight);
        return panel;
    });
    frame_budget::draw_frames(state, cx.window(window));
    report_panel_goal(state);
}
BENCHMARK(BM_TapeFrame)->Unit(benchmark::kMicrosecond);

void BM_WatchlistFrame(benchmark::State& state) {
    TestAppContext cx;
    static data::SharedTradeStore store;
    auto services = data::GatewayServices::system();
    services.rest_base_url = [] { return std::string(); };
    services.trade_store = store;
    WatchlistSources sources{data::GatewayRegistry::create(services), services, std::nullopt};
    auto window = open_panel<WatchlistPanel>(cx, kPaneWidth, kPaneHeight, [&](Context<WatchlistPanel>& pcx) {
        auto p = WatchlistPanel(std::nullopt, sources, pcx);
        p.set_size(kPaneWidth, kPaneHeight);
        return p;
    });
    // The catalogue was read at the first frame; 2 000 markets with live values take its place
    // (the next read is two minutes away), and 50 of them are starred.
    auto entity = *cx.window(window).root_view().downcast<WatchlistPanel>();
    entity.update(cx.app(), [&](WatchlistPanel& p, auto&) {
        {
            std::lock_guard lock(p.rows()->mutex);
            auto& rows = p.rows()->rows;
            rows.clear();
            for (int i = 0; i < 2000; ++i) {
                WatchlistRow row;
                row.symbol = fmt::format("C{}/USDT", i);
                row.base = fmt::format("C{}", i);
                row.exchange = i % 2 ? "binance" : "okx";
                row.price = 1 + i * 0.37;
                row.change_24h_percent = std::sin(i) * 4;
                row.quote_volume_24h = 1e6 + i * 7919 % 1000 * 1e5;
                rows.push_back(std::move(row));
            }
        }
        for (const auto& key : FavoriteKeys(p.favorites().keys())) {
            const auto colon = key.find(':');
            p.toggle_favorite(key.substr(0, colon), key.substr(colon + 1));
        }
        for (int i = 0; i < 2000; i += 40) p.toggle_favorite(i % 2 ? "binance" : "okx", fmt::format("C{}/USDT", i));
    });
    frame_budget::draw_frames(state, cx.window(window));
    report_panel_goal(state);
}
BENCHMARK(BM_WatchlistFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
