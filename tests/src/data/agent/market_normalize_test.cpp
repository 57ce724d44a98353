/*
 * Pins the normalizers for market symbols, exchange ids and timeframes with tables of input and
 * expected output. Each test walks its table and prints the failing input.
 */
#include "src/data/agent/market_normalize.hpp"

#include <gtest/gtest.h>

namespace orvane::data::agent {
namespace {

struct Case {
    const char* in;
    const char* out;
};

TEST(NormalizeMarketSymbol, Table) {
    // A known quote at the end splits an unseparated symbol, but a bare USDT stays whole because
    // no base would be left. Every dash becomes a slash, so BTC-USDT-SWAP gets three parts.
    const Case cases[] = {
        {" btcusdt ", "BTC/USDT"},
        {"ethbtc", "ETH/BTC"},
        {"1000PEPEUSDT", "1000PEPE/USDT"},
        {"btc_usdt", "BTC/USDT"},
        {"BTC-USDT", "BTC/USDT"},
        {"eth/usdt", "ETH/USDT"},
        {"BTC-USDT-SWAP", "BTC/USDT/SWAP"},
        {"BUSD", "B/USD"},
        {"USDCUSDT", "USDC/USDT"},
        {"USDTBTC", "USDT/BTC"},
        {"USDT", "USDT"},
        {"USDC", "USDC"},
        {"BTC", "BTC"},
        {"PEPE", "PEPE"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_market_symbol(c.in), c.out) << c.in;
}

TEST(NormalizeExchangeId, Table) {
    // Blank input falls back to binance, and an unknown id passes through.
    const Case cases[] = {
        {"Binance Futures", "binanceusdm"},
        {"binance-usdm", "binanceusdm"},
        {"BINANCE_USDM", "binanceusdm"},
        {"   ", "binance"},
        {"", "binance"},
        {"Binance", "binance"},
        {"binance coinm", "binancecoinm"},
        {"Kucoin Futures", "kucoinfutures"},
        {"nosuchplace", "nosuchplace"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_exchange_id(c.in), c.out) << c.in;
}

TEST(NormalizeTimeframe, Table) {
    // 15M keeps its capital, since 1M is a month, while 1H is lowered to 1h. 60, 240 and 1440 read
    // as minutes, whereas 15 gets an h. A count that is negative, broken by a space or too large
    // becomes 1 with its unit kept, as in -5m to 1m.
    const Case cases[] = {
        {"", "1h"},       {"15m", "15m"},  {"15M", "15M"},   {"1H", "1h"},           {"4h", "4h"},
        {"daily", "1d"},  {"DAY", "1d"},   {"d", "1d"},      {"1440", "1d"},         {"W", "1w"},
        {"weekly", "1w"}, {"month", "1M"}, {"1mo", "1M"},    {"1MO", "1M"},          {"3mo", "3M"},
        {"5min", "5m"},   {"30s", "30s"},  {"30S", "30s"},   {"2hr", "2h"},          {"15", "15h"},
        {"120", "120h"},  {"60", "1h"},    {"240", "4h"},    {"60M", "1h"},          {"1day", "1h"},
        {"1week", "1h"},  {"5MIN", "5h"},  {"2hours", "2h"}, {"abc", "1h"},          {"-5m", "1m"},
        {"15 m", "1m"},   {"+3d", "3d"},   {"0m", "0m"},     {"99999999999m", "1m"}, {"5\xCE\xBC", "5h"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_timeframe(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace orvane::data::agent
