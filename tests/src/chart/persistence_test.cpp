#include "src/chart/persistence.hpp"

#include <gtest/gtest.h>

namespace orvane::chart {
namespace {

TEST(ChartLayoutPath, SafePartsPerMarket) {
    struct Case {
        const char* exchange;
        const char* symbol;
        const char* timeframe;
        const char* path;
    };
    const Case cases[] = {
        {"binance", "BTC/USDT", "1m", "cfg/charts/binance/BTC_USDT/1m.json"},
        {"okx", "ETH-USDT-SWAP", "4h", "cfg/charts/okx/ETH-USDT-SWAP/4h.json"},
        {"bybit", "BTC/USDT:USDT", "1M", "cfg/charts/bybit/BTC_USDT_USDT/1M.json"},
        {"binance", "\xC3\x84" "BC/USDT", "1d", "cfg/charts/binance/_BC_USDT/1d.json"},  // Ä
        {"..", "../..", "/", "cfg/charts/__/_____/_.json"},
        {"", "", "", "cfg/charts/.json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chart_layout_path("cfg", c.exchange, c.symbol, c.timeframe).generic_string(), c.path);
    }
}

}  // namespace
}  // namespace orvane::chart
