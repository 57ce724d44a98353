/*
 * Checks the functions behind the watchlist's rows without opening a window. Rows are built by
 * hand and handed to the code that forms favourite keys, finds search matches, sorts columns and
 * writes the cell texts. A search goes in stages: the typed text becomes terms, the terms select
 * rows, and the ordering step puts favourites first and cuts the list. Column sorting also reads a
 * trade store, whose live price goes before the one in the row.
 */
#include <gtest/gtest.h>

#include "src/components/ui/market_panels/watchlist_rows.hpp"

#include <cmath>
#include <limits>

namespace {

using namespace orvane::ui;
using orvane::data::SharedTradeStore;
using Column = WatchlistSortColumn;

// The base is the text before the slash; without a slash it is the whole symbol, because substr
// takes the entire string when find returns npos.
WatchlistRow row(std::string symbol, std::string exchange = "binance", double price = 0) {
    WatchlistRow r;
    r.symbol = std::move(symbol);
    r.base = r.symbol.substr(0, r.symbol.find('/'));
    r.exchange = std::move(exchange);
    r.price = price;
    return r;
}

// The exchange is part of the text because the same symbol occurs on several exchanges, and
// symbols alone wouldn't show two such rows in the wrong order.
std::vector<std::string> symbols_of(const std::vector<WatchlistRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.symbol + "@" + r.exchange);
    return out;
}

TEST(FavoriteKeys, KeysContainsAndTheStreamedMarkets) {
    EXPECT_EQ(favorite_key("Binance", "btc/usdt"), "binance:BTC/USDT");
    // A bare symbol is taken as Binance and put in key form. An entry that already names its
    // exchange keeps its text, so "okx:eth/usdt" stays in lower case.
    EXPECT_EQ(normalize_favorite_keys({"btc/usdt", "okx:eth/usdt"}), (FavoriteKeys{"binance:BTC/USDT", "okx:eth/usdt"}));

    struct Case {
        const char* name;
        FavoriteKeys keys;
        const char *exchange, *symbol;
        bool starred;
    };
    // The lookup doesn't normalise the stored text: "BINANCE:btc/usdt" matches a row spelt just
    // so, but not the row whose formed key is "binance:BTC/USDT".
    const Case cases[] = {
        {"by its key", {"bybit:ETH/USDT"}, "Bybit", "eth/usdt", true},
        {"a bare symbol stars Binance", {"BTC/USDT"}, "binance", "BTC/USDT", true},
        {"also Binance in capitals", {"BTC/USDT"}, "BINANCE", "BTC/USDT", true},
        {"but not Bybit", {"BTC/USDT"}, "bybit", "BTC/USDT", false},
        {"the exact text", {"BINANCE:btc/usdt"}, "BINANCE", "btc/usdt", true},
        {"the exact text only", {"BINANCE:btc/usdt"}, "binance", "BTC/USDT", false},
    };
    for (const auto& c : cases) EXPECT_EQ(favorites_contain(c.keys, c.exchange, c.symbol), c.starred) << c.name;

    // Streaming takes a bare symbol on every exchange and always names the formed key.
    const std::vector rows = {row("SOL/USDT", "bybit"), row("sol/usdt", "Bybit"), row("ETH/USDT", "okx"), row("BTC/USDT")};
    // Three of the four rows qualify: both SOL rows have the same market yet stay separate, the
    // bare "ETH/USDT" takes the okx row, and BTC/USDT is no favourite.
    const auto markets = favorite_stream_markets(rows, {"bybit:SOL/USDT", "ETH/USDT"});
    ASSERT_EQ(markets.size(), 3u);
    EXPECT_EQ(markets[0].key, "bybit:SOL/USDT");
    EXPECT_EQ(markets[1].exchange, "Bybit");  // as the row has it
    EXPECT_EQ(markets[1].symbol, "sol/usdt");
    EXPECT_EQ(markets[2].key, "okx:ETH/USDT");
    EXPECT_TRUE(favorite_stream_markets(rows, {}).empty());
}

TEST(WatchlistSearch, EveryTermInSomeFieldFavouritesFirstAtMost80) {
    EXPECT_EQ(watchlist_search_terms("   "), std::vector<std::string>{});
    EXPECT_EQ(watchlist_search_terms("  BTC   usdt "), (std::vector<std::string>{"btc", "usdt"}));

    const std::vector rows = {row("BTC/USDT", "okx"), row("BTC/USDC"), row("ETH/BTC", "bybit"), row("BTC/USDT"),
                              row("ETH/USDT", "binance")};
    // Selection keeps the list's order, so okx still stands before binance here.
    EXPECT_EQ(symbols_of(select_search_matches(rows, watchlist_search_terms("btc usdt"))),
              (std::vector<std::string>{"BTC/USDT@okx", "BTC/USDT@binance"}));
    EXPECT_EQ(select_search_matches(rows, watchlist_search_terms("BINANCE")).size(), 3u);
    EXPECT_EQ(symbols_of(select_search_matches(rows, watchlist_search_terms("bybit eth"))),
              (std::vector<std::string>{"ETH/BTC@bybit"}));  // the terms in different fields

    // Four rows contain "btc". After the favourite they go by symbol, then by exchange, which
    // moves BTC/USDT@binance ahead of the okx row.
    auto matches = select_search_matches(rows, watchlist_search_terms("btc"));
    order_search_matches(matches, {"bybit:ETH/BTC"});
    EXPECT_EQ(symbols_of(matches),
              (std::vector<std::string>{"ETH/BTC@bybit", "BTC/USDC@binance", "BTC/USDT@binance", "BTC/USDT@okx"}));

    std::vector<WatchlistRow> many;
    // Numbers from 1000 to 1199 all have four digits, so text order equals number order. The
    // favourite takes one of the 80 places, and C1000 to C1078 fill the other 79.
    for (int i = 0; i < 200; ++i) many.push_back(row("C" + std::to_string(1000 + i) + "/USDT"));
    many.push_back(row("ZZZ/USDT"));
    order_search_matches(many, {"ZZZ/USDT"});
    ASSERT_EQ(many.size(), 80u);
    EXPECT_EQ(many.front().symbol, "ZZZ/USDT");
    EXPECT_EQ(many.back().symbol, "C1078/USDT");  // the cut ones are last in symbol order
}

TEST(WatchlistOrder, ColumnsDirectionsMissingKeysAndNaN) {
    SharedTradeStore store;
    store.lock()->update_price("LIVE/USDT", 50);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto with = [](WatchlistRow r, std::optional<double> volume, std::optional<double> change = {},
                   std::optional<double> open = {}) {
        r.quote_volume_24h = volume;
        r.change_24h_percent = change;
        r.open_24h = open;
        return r;
    };
    const std::vector rows = {
        with(row("A/USDT", "binance", 10), 300, 1.0),
        with(row("B/USDT", "binance", 105), std::nullopt, std::nullopt, 100),  // change from the open: +5
        with(row("C/USDT", "binance", 0), nan),                               // no price, NaN volume
        with(row("LIVE/USDT", "binance", 1), 100, std::nullopt, 0),          // open 0: no change
        with(row("D/USDT", "binance", 20), 200, nan),
    };
    struct Case {
        Column column;
        bool ascending;
        std::vector<std::string> order;
    };
    // A missing value ranks lowest, so it ends a descending list and opens an ascending one. For
    // Change24h, B has +5 and A has +1; C has no open, LIVE has an open of 0 and D has NaN, so
    // these three tie and keep list order.
    const Case cases[] = {
        {Column::Volume, false, {"A", "D", "LIVE", "B", "C"}},   // missing and NaN last, in list order
        {Column::Volume, true, {"B", "C", "LIVE", "D", "A"}},
        {Column::Price, false, {"B", "LIVE", "D", "A", "C"}},    // the store's 50 beats the row's 1
        {Column::Change24h, false, {"B", "A", "C", "LIVE", "D"}},
        {Column::Asset, false, {"LIVE", "D", "C", "B", "A"}},
        {Column::Asset, true, {"A", "B", "C", "D", "LIVE"}},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case: tied rows keep the order they came in, so a list left over
        // from the case before would change the result.
        auto sorted = rows;
        sort_market_rows(sorted, c.column, c.ascending, store);
        std::vector<std::string> got;
        for (const auto& r : sorted) got.push_back(r.symbol.substr(0, r.symbol.find('/')));
        EXPECT_EQ(got, c.order) << static_cast<int>(c.column) << (c.ascending ? " up" : " down");
        // The comparator agrees with the sort, pair by pair.
        for (std::size_t i = 0; i + 1 < sorted.size(); ++i)
            EXPECT_FALSE(compare_market_rows(sorted[i + 1], sorted[i], c.column, c.ascending, store));
    }
    // No known change is reported as minus infinity, which is what puts such a row behind any real
    // loss.
    EXPECT_EQ(watchlist_row_change_pct(rows[3], store), -std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(watchlist_row_change_pct(rows[1], store), 5.0);
}

TEST(WatchlistRows, ByMarketTheLaterRowStays) {
    auto later = row("BTC/USDT", "binance", 2);
    const auto map = rows_by_market({row("BTC/USDT", "binance", 1), later, row("BTC/USDT", "okx", 3)});
    ASSERT_EQ(map.size(), 2u);
    // The key is exchange, then symbol. The price 2 tells that the later Binance row replaced the
    // first.
    EXPECT_EQ(map.at({"binance", "BTC/USDT"}).price, 2);
}

TEST(WatchlistTexts, PriceChangeAndVolume) {
    // Decimals grow as the price falls: two at 45000.5, three at 1.5, four at 0.5, seven at
    // 0.00123. Volumes in thousands round to whole ones, so 1600 is 1.6 and gives "$2K", while
    // millions keep one decimal and billions two. A change of negative zero still gets the plus
    // sign.
    const std::pair<std::string, std::string> cases[] = {
        {watchlist_price_text(0.00123), "$0.0012300"},
        {watchlist_price_text(45000.5), "$45000.50"},
        {watchlist_price_text(1.5), "$1.500"},
        {watchlist_price_text(0.5), "$0.5000"},
        {watchlist_price_text(0), "—"},
        {watchlist_change_text(0.0), "+0.00%"},
        {watchlist_change_text(-0.4), "-0.40%"},
        {watchlist_change_text(std::nullopt), "—"},
        {watchlist_change_text(-0.0), "+0.00%"},
        {watchlist_volume_text(std::numeric_limits<double>::infinity()), "—"},
        {watchlist_volume_text(999), "$999"},
        {watchlist_volume_text(1600), "$2K"},
        {watchlist_volume_text(2'500'000), "$2.5M"},
        {watchlist_volume_text(1.234e9), "$1.23B"},
        {watchlist_volume_text(std::nullopt), "—"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

}  // namespace
