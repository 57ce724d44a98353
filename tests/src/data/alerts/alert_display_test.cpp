/*
 * Checks the text that alerts show: prices with thousands separators, symbols split into base and
 * quote, and the labelled lines built for a chart. The first three tests are tables of input and
 * expected text, where each row stands for one rule or limit. The last one passes a list of alerts
 * through build_alert_lines and compares whole lines, including order, colour and the active flag.
 */
#include "src/data/alerts/alert_display.hpp"
#include "src/data/alerts/alert_conditions.hpp"
#include "src/data/alerts/alert_lines.hpp"

#include "platform/time/time.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvane::data {
namespace {

// Grouping has to follow rounding: 999.99995 rounds up to 1000 and must then gain its comma.
// Trailing zeros are dropped, 1234567.89 loses its fraction while 65432.1 keeps it, and infinities
// and NaN give a dash.
TEST(AlertDisplay, FormatAlertPrice) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {65000, "65,000"},
        {65432.1, "65,432.1"},
        {1234567.89, "1,234,568"},
        {1.5, "1.5"},
        {0.000123, "0.000123"},
        {0, "0"},
        {-1234.5, "-1,234.5"},
        {1000000, "1,000,000"},
        {999999.999, "1,000,000"},
        {1000, "1,000"},
        {999.99995, "1,000"},
        {0.5, "0.5"},
        {0.00000001, "0.00000001"},
        {inf, "—"},
        {-inf, "—"},
        {std::numeric_limits<double>::quiet_NaN(), "—"},
        {123, "123"},
        {-5, "-5"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_alert_price(c.value), c.text) << c.value;
}

// A slash decides first, and the first one wins, so "A/B/C" gives "A" and "B/C". Without a slash a
// known quote is cut from the end, case-sensitively, and must leave a base: "ETHBUSD" ends in
// BUSD, but "BUSD" itself would leave nothing, so the shorter USD is cut and "B" remains.
TEST(AlertDisplay, SplitDisplaySymbol) {
    const struct {
        const char* symbol;
        const char* base;
        const char* quote;
    } cases[] = {
        {"BTC/USDT", "BTC", "USDT"}, {"BTCUSDT", "BTC", "USDT"},  {"ETHBTC", "ETH", "BTC"}, {"BUSD", "B", "USD"},
        {"USDT", "USDT", ""},        {"SOL/USDC", "SOL", "USDC"}, {"XRPUSD", "XRP", "USD"}, {"DOGE", "DOGE", ""},
        {"/USDT", "", "USDT"},       {"BTC/", "BTC", ""},         {"A/B/C", "A", "B/C"},    {"btcusdt", "btcusdt", ""},
        {"ETHBUSD", "ETH", "BUSD"},  {"USD", "USD", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_display_symbol(c.symbol), (std::pair<std::string, std::string>{c.base, c.quote})) << c.symbol;
    }
}

TEST(AlertLines, FormatChartPrice) {
    const struct {
        double price;
        std::optional<PricePrecision> precision;
        const char* text;
    } cases[] = {
        {65000, std::nullopt, "65000.00"},
        {5, std::nullopt, "5.0000"},
        {0.05, std::nullopt, "0.050000"},
        {0.005, std::nullopt, "0.00500000"},
        {-2500, std::nullopt, "-2500.00"},
        {1.5, PricePrecision{20, std::nullopt}, "1.500000000000"},
        {1.5, PricePrecision{1, 0.001}, "1.5"},
        {1.5, PricePrecision{std::nullopt, 0.001}, "1.500"},
        {1.25, PricePrecision{std::nullopt, 0.5}, "1.2"},  // halves to even
        {7, PricePrecision{std::nullopt, 1.0}, "7"},
        {7, PricePrecision{std::nullopt, 1e-13}, "7"},
        {7, PricePrecision{std::nullopt, -0.01}, "7.0000"},
        {7, PricePrecision{std::nullopt, std::nullopt}, "7.0000"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_chart_price(c.price, c.precision), c.text) << c.text;
}

TEST(AlertLines, DirectionColourExpiryAndActivity) {
    // Three different reds, so that a line given the wrong direction's colour fails the
    // comparison.
    const AlertLineColors colors{{0.1f, 0, 0, 1}, {0.2f, 0, 0, 1}, {0.3f, 0, 0, 1}};
    // Both times are taken from the clock, so the expired and the pending case stay true whenever
    // the test runs.
    const std::string past = platform::time::format_rfc3339(platform::time::now_ms() - 60'000);
    const std::string future = platform::time::format_rfc3339(platform::time::now_ms() + 3'600'000);
    auto alert = [](std::string id, std::string condition, std::optional<std::string> original, bool enabled,
                    std::optional<std::string> expiration) {
        Alert a;
        a.id = std::move(id);
        a.condition = std::move(condition);
        a.originalCondition = std::move(original);
        a.price = 65000;
        a.enabled = enabled;
        a.expiration = std::move(expiration);
        return a;
    };
    // Each alert shows one rule: a stored original condition wins over "crossing", a passed expiry
    // drops the line, a paused alert is still drawn but inactive, and an unreadable expiry does
    // not count as expired. "Above" with a capital is no known direction and comes out neutral.
    const std::vector<Alert> alerts = {
        alert("up", "crossing", "above", true, std::nullopt),       alert("neutral", "crossing", "", true, std::nullopt),
        alert("expired", "below", std::nullopt, true, past),        alert("paused", "below", std::nullopt, false, future),
        alert("bad-date", "Above", std::nullopt, true, "tomorrow"),
    };
    // Five alerts give four lines, still in list order.
    const auto lines = build_alert_lines(alerts, colors, std::nullopt);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (AlertLine{"↗ 65000.00", "up", 65000, colors.up, true}));
    EXPECT_EQ(lines[1], (AlertLine{"⇄ 65000.00", "neutral", 65000, colors.neutral, true}));
    EXPECT_EQ(lines[2], (AlertLine{"↘ 65000.00", "paused", 65000, colors.down, false}));
    EXPECT_EQ(lines[3], (AlertLine{"⇄ 65000.00", "bad-date", 65000, colors.neutral, true}));
}

}  // namespace
}  // namespace orvane::data
