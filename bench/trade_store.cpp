// The trade store under load: orders entered into a book, and price updates applied to a book
// holding many open limit orders.
//
// Compared with: the straightforward design that walks the whole order history on every
// changed price (linear in the history); here a price that fills nothing costs two ordered
// lookups in the open orders of its symbol.
#include "src/data/trade_store.hpp"

#include <benchmark/benchmark.h>

namespace {

using orvane::data::MarketKind;
using orvane::data::OrderSide;
using orvane::data::OrderType;
using orvane::data::TradeMode;
using orvane::data::TradeStore;

// 100 000 orders entered into one book: market and limit orders on ten symbols.
void BM_EnterOrders(benchmark::State& state) {
    const char* symbols[] = {"BTC/USDT",  "ETH/USDT", "SOL/USDT", "XRP/USDT", "ADA/USDT",
                             "DOGE/USDT", "BNB/USDT", "TRX/USDT", "DOT/USDT", "LTC/USDT"};
    for (auto _ : state) {
        state.PauseTiming();
        TradeStore store;
        for (int s = 0; s < 10; ++s) store.update_price(symbols[s], 100.0 + s);
        state.ResumeTiming();
        for (int i = 0; i < 100'000; ++i) {
            const OrderType order_type = i % 2 == 0 ? OrderType::LIMIT : OrderType::MARKET;
            const double price = order_type == OrderType::LIMIT ? 50.0 + (i % 40) : 100.0;
            auto order = store.place_order(TradeMode::PAPER, MarketKind::FUTURES, symbols[i % 10],
                                           i % 3 == 0 ? OrderSide::SELL : OrderSide::BUY, order_type, price, 0.5, 5);
            benchmark::DoNotOptimize(order);
        }
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_EnterOrders)->Unit(benchmark::kMillisecond);

// 1 000 000 price updates on a book with 1 000 open limit orders of the updated symbol, far
// enough from the walk that none fills: the steady state of a live market.
void BM_PriceUpdatesWithOpenOrders(benchmark::State& state) {
    TradeStore store;
    store.update_price("BTC/USDT", 100.0);
    for (int i = 0; i < 1000; ++i) {
        const bool below = i % 2 == 0;
        auto order =
            store.place_order(TradeMode::PAPER, MarketKind::FUTURES, "BTC/USDT", below ? OrderSide::BUY : OrderSide::SELL,
                              OrderType::LIMIT, below ? 50.0 - i * 0.01 : 150.0 + i * 0.01, 1.0, 2);
        benchmark::DoNotOptimize(order);
    }
    for (auto _ : state) {
        for (int i = 0; i < 1'000'000; ++i) store.update_price("BTC/USDT", 100.0 + (i % 1000) * 0.01);
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_PriceUpdatesWithOpenOrders)->Unit(benchmark::kMillisecond);

}  // namespace
