/*
 * Checks the choices behind a market pane: market kind, exchange and symbol lists, the patch for
 * an exchange change, and the badge in the title bar. All but the last test call the helpers
 * directly, with null as the first argument where one is taken, so the answers come from
 * fallbacks. The last one draws two panes and reads the badge from their title bars.
 */
#include "tests/src/components/ui/pane_grid/grid_host.hpp"

#include "src/components/ui/pane_grid/market_choice.hpp"

namespace {

using namespace grid_test;
using namespace orvane::ui;
using orvane::data::MarketKind;
using pui::px;

TEST(MarketChoice, MarketKindOfAPane) {
    const struct {
        const char* config;
        const char* exchange;
        // The exchange has the last word over the config: binanceusdm gives futures even for
        // "spot", and kraken turns "futures" into spot. A config that is not an object counts as
        // having no market type.
        MarketKind kind;
    } cases[] = {
        {R"({"market_type":"Perpetual"})", "bybit", MarketKind::FUTURES},
        {R"({"market_type":"futures"})", "kraken", MarketKind::SPOT},  // kraken offers spot and margin
        {R"({"market_type":"margin"})", "okx", MarketKind::MARGIN},
        {R"({"market_type":""})", "binanceusdm", MarketKind::FUTURES},
        {R"({"market_type":"spot"})", "binanceusdm", MarketKind::FUTURES},
        {"[]", "binance", MarketKind::SPOT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pane_market_kind(nullptr, config(c.config), c.exchange, "BTC/USDT"), c.kind) << c.config << " " << c.exchange;
}

TEST(MarketChoice, ExchangeChangeAndFallbackLists) {
    // The patch keeps the exchange's spelling as given, while the market type is found regardless
    // of case.
    EXPECT_EQ(platform::json::to_text(exchange_change_patch(nullptr, "BinanceUSDM")),
              R"({"exchange":"BinanceUSDM","symbol":"BTC/USDT","market_type":"futures"})");
    EXPECT_EQ(platform::json::to_text(exchange_change_patch(nullptr, "binance")),
              R"({"exchange":"binance","symbol":"BTC/USDT","market_type":"spot"})");
    EXPECT_EQ(exchange_choices(nullptr).back(), "gate");
    // Surrounding spaces and capitals in the exchange name do not prevent the match.
    EXPECT_EQ(symbols_for_market(nullptr, " GateIO ", MarketKind::MARGIN).size(), 7u);
}

TEST(MarketChoice, BadgeAssetsIconsAndColours) {
    // The symbol is cut at /, - or _, lowercased, and loses what follows a colon. Without a
    // separator the whole text is the base and there is no quote.
    const std::pair<const char*, BadgeAssets> symbols[] = {
        {"BTC/USDT:USDT", {"btc", "usdt"}},     {"BTC-USDT", {"btc", "usdt"}}, {"BTC_USDT", {"btc", "usdt"}},
        {"BTCUSDT", {"btcusdt", std::nullopt}}, {"", {"", std::nullopt}},
    };
    for (const auto& [symbol, assets] : symbols) EXPECT_EQ(badge_assets(symbol), assets) << symbol;
    EXPECT_EQ(exchange_icon_name("binanceusdm"), "binance");
    EXPECT_EQ(exchange_icon_name("HTX"), "htx");
    // The colour lookup does not fold binanceusdm into binance as the icon lookup does, so it gets
    // this grey.
    EXPECT_EQ(exchange_color("binanceusdm"), pui::rgb(0x888888));
    EXPECT_EQ(exchange_color("Gate"), pui::rgb(0x2354E6));
    EXPECT_EQ(coin_color("eth"), pui::rgb(0x627EEA));
}

TEST(MarketChoice, TitleBarsOfMarketBoundPanesShowTheBadge) {
    GridHost host(split("s", Axis::Vertical, 0.5f, pane("t", "ticker", config(R"({"exchange":"okx","symbol":"ETHUSDT"})")),
                        pane("tr", "Trades")));
    // ETHUSDT has no separator, so the badge shows one letter each for exchange and base and no
    // quote icon. The base icon starts 12 px after the exchange icon.
    EXPECT_EQ(host.cx.text_of(host.window, "titlebar-t"), "O E");
    EXPECT_FLOAT_EQ(
        host.cx.bounds_of(host.window, "base-icon-t").origin.x.value - host.cx.bounds_of(host.window, "ex-icon-t").origin.x.value,
        12.0f);
    EXPECT_FALSE(host.shows("quote-icon-t"));
    // Without any config the pane still gets a full badge, quote included.
    EXPECT_EQ(host.cx.text_of(host.window, "titlebar-tr"), "B B U TRADES");
}

}  // namespace
