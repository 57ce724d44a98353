// The watchlist's rows and the rules over them: favourite keys, which rows are starred or
// streamed, the search test and its order, the table's sort keys and order, the rows keyed by
// market, and the texts of a row's price, change and volume. Pure functions (the price lookup
// reads the trade store under its lock); any thread.
#pragma once

#include "src/data/trade_store.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::ui {

// One market of the catalogue with the live values its ticker sent.
struct WatchlistRow {
    std::string symbol;    // "BTC/USDT"
    std::string base;      // the catalogue's `base`, else `baseAsset`
    std::string exchange;  // as the catalogue lists it
    double price = 0;      // 0 when none
    std::optional<double> open_24h;
    std::optional<double> change_24h_percent;
    std::optional<double> quote_volume_24h;
};

enum class WatchlistSortColumn : std::uint8_t { Asset = 0, Price = 1, Change24h = 2, Volume = 3 };

using FavoriteKeys = std::set<std::string, std::less<>>;

// "binance:BTC/USDT": the exchange in lower case, a colon, the symbol in upper case.
std::string favorite_key(std::string_view exchange, std::string_view symbol);
// Keys as an older file wrote them: a key without a colon is a Binance symbol and becomes that
// market's favourite key; a key with one stays exactly as written.
FavoriteKeys normalize_favorite_keys(const std::vector<std::string>& keys);
// Whether the set stars the market: its favourite key, "{exchange}:{symbol}" as given, or, for
// Binance (any case), the bare symbol.
bool favorites_contain(const FavoriteKeys& keys, std::string_view exchange, std::string_view symbol);

// A market the watchlist streams: its key, and the row's exchange and symbol as the row has them.
struct FavoriteMarket {
    std::string key;
    std::string exchange;
    std::string symbol;
};
// The rows whose favourite key the set holds, or whose bare symbol it holds (on every exchange),
// in row order.
std::vector<FavoriteMarket> favorite_stream_markets(const std::vector<WatchlistRow>& rows, const FavoriteKeys& keys);

// The search terms of a query: trimmed, lower-cased, split at white space.
std::vector<std::string> watchlist_search_terms(std::string_view query);
// Every term occurs in the lower-cased symbol, base or exchange.
bool watchlist_row_matches_query(const WatchlistRow& row, const std::vector<std::string>& terms);
// Copies of the matching rows, in row order.
std::vector<WatchlistRow> select_search_matches(const std::vector<WatchlistRow>& rows, const std::vector<std::string>& terms);
// Favourites first, then by symbol, then by exchange (byte order).
bool compare_watchlist_matches(const WatchlistRow& a, const WatchlistRow& b, const FavoriteKeys& keys);
// The matches in that order, the first 80.
void order_search_matches(std::vector<WatchlistRow>& matches, const FavoriteKeys& keys);

// Copies of the starred rows, in row order.
std::vector<WatchlistRow> select_starred_rows(const std::vector<WatchlistRow>& rows, const FavoriteKeys& keys);

// The row's price: the store's last price for its symbol when above 0, else its own.
double watchlist_row_price(const WatchlistRow& row, const data::SharedTradeStore& store);
// The change to show and sort by: the ticker's own, else from the open and the price; none
// without both above 0.
std::optional<double> watchlist_row_change(const WatchlistRow& row, double price);
// The change for ordering: a missing change is -inf.
double watchlist_row_change_pct(const WatchlistRow& row, const data::SharedTradeStore& store);
// Whether `a` sorts before `b`. Numeric keys that are missing or not a number count as -inf, so
// the order is strict and weak.
bool compare_market_rows(const WatchlistRow& a, const WatchlistRow& b, WatchlistSortColumn column, bool ascending,
                         const data::SharedTradeStore& store);
// A stable sort by `compare_market_rows`, each row's key read once.
void sort_market_rows(std::vector<WatchlistRow>& rows, WatchlistSortColumn column, bool ascending,
                      const data::SharedTradeStore& store);

// The rows by (exchange, symbol); of two rows of one market the later one stays.
std::map<std::pair<std::string, std::string>, WatchlistRow> rows_by_market(const std::vector<WatchlistRow>& rows);

// "$45000.50", "$1.500", "$0.1234", "$0.0012300", "—" for 0 or less.
std::string watchlist_price_text(double price);
// "+1.25%", "-0.40%", "—".
std::string watchlist_change_text(std::optional<double> change);
// "$1.23B", "$2.5M", "$2K", "$999", "—".
std::string watchlist_volume_text(std::optional<double> volume);

}  // namespace orvane::ui
