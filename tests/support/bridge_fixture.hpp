// A bridge's outlets with one receiver on each channel and a trade store of its own, for the
// frame and push handlers.
#pragma once

#include "platform/log/capture.hpp"
#include "src/data/bridge/bridge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::data::testing {

struct BridgeFixture {
    // Subscribes every receiver during construction, before a test can handle its first frame or
    // push. Members are initialised in declaration order, so outlets must stay declared above the
    // receivers that subscribe to it.
    explicit BridgeFixture(std::string exchange = "binance", std::string symbol = "BTC/USDT")
        : config(BridgeConfig::make(std::move(exchange), std::move(symbol))),
          outlets(BridgeOutlets::create()),
          ticker(outlets.ticker_tx.subscribe()),
          trades(outlets.trades_tx.subscribe()),
          books(outlets.book_tx.subscribe()),
          candles(outlets.candles_tx.subscribe()) {}

    BridgeTarget target() { return BridgeTarget{config, outlets, store}; }

    // The tables belong to the fixture, so successive frames in one test work on the same ones; a
    // push does not use them.
    std::optional<std::string> frame(std::string_view text) { return GatewayBridge::handle_frame(text, target(), tables); }
    void push(std::string_view text) { GatewayBridge::handle_push(text, target()); }

    // Empties the channel without waiting, so a second call returns only what arrived since the
    // first.
    template <typename T>
    static std::vector<T> drain(broadcast::Receiver<T>& rx) {
        std::vector<T> out;
        while (auto got = rx.try_recv()) out.push_back(std::move(*got));
        return out;
    }
    // The temporary lock lasts until the end of the full expression, so the price is read under
    // it.
    std::optional<double> price(std::string_view symbol) { return store.lock()->last_price(symbol); }

    BridgeConfig config;
    BridgeOutlets outlets;
    SharedTradeStore store;
    FeedTables tables;
    broadcast::Receiver<TickHandle> ticker;
    broadcast::Receiver<TickHandle> trades;
    broadcast::Receiver<BookHandle> books;
    broadcast::Receiver<CandleBatch> candles;
};

// Matches the whole message, not a part: "closed" does not find "closed early".
inline bool logged(const platform::log::Capture& capture, std::string_view text) {
    for (const auto& record : capture.records()) {
        if (record.message == text) return true;
    }
    return false;
}

}  // namespace orvane::data::testing
