// Every record written by its writer reads back to itself, from text (compact and pretty) and
// from a parsed value, and writes the same text again.
#include "src/data/alerts/alert_records.hpp"
#include "src/data/auth_records.hpp"
#include "src/data/auth_records_json.hpp"
#include "src/data/bridge/gateway_frames.hpp"
#include "src/data/market_records.hpp"
#include "src/data/market_records_json.hpp"
#include "src/data/settings/settings_data.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace json = platform::json;
using namespace orvane::data;

namespace {

template <typename T>
void expect_round_trip(const T& record, std::string_view name) {
    // A failed ASSERT returns from this helper only: the rest of this record's checks are skipped,
    // but the calling test goes on to its next record. Records holding a NaN do not belong here,
    // since NaN never equals itself.
    for (const auto style : {json::Style::compact, json::Style::pretty}) {
        const std::string text = json::to_text(record, style);
        auto back = json::from_text<T>(text);
        ASSERT_TRUE(back.has_value()) << name << ": " << back.error().to_string() << "\n" << text;
        EXPECT_EQ(*back, record) << name << "\n" << text;
        EXPECT_EQ(json::to_text(*back, style), text) << name;
    }
    // This road builds the tree straight from the record with no text in between, so it tests the
    // value reader apart from number printing and escaping.
    auto from_value = json::from_value<T>(json::to_value(record));
    ASSERT_TRUE(from_value.has_value()) << name << ": " << from_value.error().to_string();
    EXPECT_EQ(*from_value, record) << name;
}

TEST(RecordRoundTrips, MarketData) {
    // Candle times in milliseconds: a seconds value would come back scaled, by design.
    expect_round_trip(OhlcvCandle{1700000000000, 65000.5, 65100, 64900.25, 65050, 0.001}, "candle");
    // A time of -1 must stay -1, as only positive values are scaled. The prices are in no sensible
    // order, which the reader does not check.
    expect_round_trip(OhlcvCandle{-1, 0, -0.5, 1e-300, 1e300, 0}, "candle, odd values");
    // 0.1 + 0.2 is 0.30000000000000004 as a double; a writer that printed fewer digits would read
    // back as a different number.
    expect_round_trip(GatewayTrade{"t-1", 1700000000123, "buy", 0.1 + 0.2, 3, 0.9}, "trade");
    expect_round_trip(GatewayTrade{}, "empty trade");
    // The extremes must travel as integers: the largest unsigned value fits neither a signed
    // 64-bit type nor a double exactly, and the smallest signed one has no positive counterpart to
    // negate.
    expect_round_trip(
        GatewayOrderBook{
            {{100.5, 2}, {100, 1}}, {}, 5, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max()},
        "book");
    expect_round_trip(GatewayOrderBook{}, "empty book");
    expect_round_trip(PrecisionInfo{2, -3, 0.01}, "precision");
    // The record itself keeps an inactive symbol, which the list parser would drop. Precision has
    // only its middle field set, so absent values must survive inside a nested record too.
    SymbolInfo symbol{"BTC/USDT:USDT",
                      "BTC",
                      "USDT:USDT",
                      "BTC",
                      std::nullopt,
                      "swap",
                      false,
                      PrecisionInfo{std::nullopt, 4, std::nullopt},
                      0.1,
                      2,
                      std::nullopt};
    expect_round_trip(symbol, "symbol");
    expect_round_trip(ExchangeInfo{"okx", "okx", "OKX"}, "exchange");
}

TEST(RecordRoundTrips, SettingsSessionsAndAlerts) {
    SettingsData settings;
    settings.currentDashboard = "Main \"desk\"";
    settings.darkMode = "dark";
    settings.serverUrl = "https://example.test";
    settings.linkDashboardTabs = false;
    // The largest 32-bit unsigned value, which would turn negative if it passed through a signed
    // 32-bit type.
    settings.maxFPS = 4294967295u;
    settings.dataRetentionDays = 0;
    // The extra keys go in out of alphabetical order and one holds nested data. The second writing
    // must match the first exactly, so their order has to be stable.
    settings.additional.insert("zeta", json::parse(R"({"b":[1,2.5,"x"],"a":null})").value());
    settings.additional.insert("alpha", true);
    expect_round_trip(settings, "settings");
    expect_round_trip(SettingsData::defaults(), "default settings");
    expect_round_trip(UserSettings{"s1", "u1", settings}, "user settings");
    expect_round_trip(UserSettings{std::nullopt, "u1", {}}, "user settings without id");

    // The name holds a non-ASCII letter and a newline; JSON requires the newline to be escaped
    // inside a string.
    expect_round_trip(AuthSession{"u1", "a@b.c", "acc", "ref", -1, "Zoë\n", "https://a/b.png"}, "session");
    expect_round_trip(AuthSession{"u1", "a@b.c", "acc", "ref", std::nullopt, std::nullopt, std::nullopt},
                      "session without extras");

    // The fields not set here stay at their defaults and must come back the same as well.
    Alert alert;
    alert.id = "a1";
    alert.exchange = "binance";
    alert.symbol = "BTC/USDT";
    alert.price = 65000;
    alert.created_at = "2024-01-01T00:00:00Z";
    expect_round_trip(alert, "alert");
    AlertLog log;
    log.id = "l1";
    log.alertId = "a1";
    log.price = 1.5;
    log.triggered_at = "2024";
    expect_round_trip(log, "alert log");
    expect_round_trip(AlertRuleRequest{"binance", "BTC/USDT", "above", "above", 65000, true, "once", "2025", std::nullopt, true,
                                       true, false, true, "https://hook", true, "Thin", "Once"},
                      "alert rule");
}

}  // namespace
