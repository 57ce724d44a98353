/*
 * Runs one chart request for about twenty hours of one-minute candles against a simulated market
 * service and checks both the merged result and the requests behind it. The request travels from
 * JSON text through normalize_chart_request into load_chart_candles, which the HTTP runtime drives
 * to completion. Afterwards the simulator's own request log shows whether the window was fetched
 * in pages.
 */
#include "src/data/agent/gateway_candle_source.hpp"

#include "platform/runtime/runtime.hpp"
#include "src/data/bridge/bridge.hpp"
#include "tests/support/gateway_fixture.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace orvane::data::agent {
namespace {

using orvane::tools::MarketSim;

constexpr std::int64_t kMinute = 60'000;

using orvane::data::testing::services_for;

TEST(GatewayChartCandleSource, LoadsAPagedWindowFromTheMarketService) {
    // Candles cached by an earlier test could answer the request without the simulator seeing it,
    // and the request count at the end would then be wrong.
    clear_history_cache();
    auto started = MarketSim::start();
    ASSERT_TRUE(started) << started.error();
    auto sim = std::move(*started);
    GatewayChartCandleSource source(services_for(sim->base_url()));

    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // About 1200 one-minute candles: more than one page.
    const std::int64_t start = now - 1200 * kMinute;
    const std::int64_t end = now - 10 * kMinute;
    auto request = json::from_text<ChartRequest>(
        fmt::format(R"({{"exchange":"binance","symbol":"BTC/USDT","timeframe":"1m","start":{},"end":{}}})", start, end));
    ASSERT_TRUE(request);
    const ChartRequest normalized = normalize_chart_request(*request);
    ASSERT_FALSE(normalized.error) << *normalized.error;

    auto result = platform::runtime::http_runtime().block_on(load_chart_candles(normalized, source, now));
    ASSERT_TRUE(result);
    // Two layers are unwrapped: the outer result of block_on, then the load's own value or error.
    ASSERT_TRUE(*result) << result->error();
    const auto& candles = **result;
    ASSERT_FALSE(candles.empty());
    EXPECT_TRUE(std::ranges::is_sorted(candles, std::ranges::less{}, &OhlcvCandle::timestamp));
    // is_sorted accepts equal neighbours, so repeats at a page seam need this separate check.
    EXPECT_TRUE(std::ranges::adjacent_find(candles, std::ranges::equal_to{}, &OhlcvCandle::timestamp) == candles.end());
    EXPECT_GE(candles.front().timestamp, start);
    EXPECT_LE(candles.back().timestamp, end);
    // The window is covered end to end, not just its newest page.
    EXPECT_LE(candles.front().timestamp, start + kMinute);
    EXPECT_GE(candles.back().timestamp, end - 2 * kMinute);

    std::size_t history_requests = 0;
    for (const auto& seen : sim->requests()) {
        if (!seen.target.starts_with("/api/v1/ohlcv")) continue;
        ++history_requests;
        EXPECT_NE(seen.target.find("timeframe=1m"), std::string::npos) << seen.target;
        EXPECT_NE(seen.target.find("until="), std::string::npos) << seen.target;
    }
    EXPECT_GT(history_requests, 1u);
}

}  // namespace
}  // namespace orvane::data::agent
