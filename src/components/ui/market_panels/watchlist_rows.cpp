/*
 * Decides which catalogue rows the watchlist shows, streams or finds, and in what order and
 * wording. Favourite markets are looked up through one normalised key, so the starred, searched
 * and streamed selections start from the same spelling. A row's price comes from the trade store
 * before its own value, and that price feeds both the derived 24-hour change and the numeric sort
 * keys. The functions keep no state between calls; the trade store is the one shared object they
 * read.
 */
#include "src/components/ui/market_panels/watchlist_rows.hpp"

#include "platform/text/ascii.hpp"
#include "platform/text/figure_text.hpp"
#include "platform/text/unicode.hpp"
#include "src/components/ui/market_panels/market_panel_parts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::ui {

namespace {

constexpr std::size_t kMaxSearchResults = 80;
// Negative infinity keeps comparisons consistent: a NaN key would compare false with everything
// and break the ordering std::stable_sort requires.
constexpr double kMissing = -std::numeric_limits<double>::infinity();

// A number that is missing or not a number sorts as the lowest value.
double sort_number(std::optional<double> v) { return v && !std::isnan(*v) ? *v : kMissing; }

// The key of a row in a numeric column; the asset column compares symbols instead.
double numeric_key(const WatchlistRow& row, WatchlistSortColumn column, const data::SharedTradeStore& store) {
    switch (column) {
        case WatchlistSortColumn::Price: return sort_number(watchlist_row_price(row, store));
        case WatchlistSortColumn::Change24h: return watchlist_row_change_pct(row, store);
        case WatchlistSortColumn::Volume: return sort_number(row.quote_volume_24h);
        case WatchlistSortColumn::Asset: break;
    }
    // Reached for the asset column. Both callers test numeric_column first, so this 0 does not
    // become a key.
    return 0;
}

bool numeric_column(WatchlistSortColumn column) {
    return column == WatchlistSortColumn::Price || column == WatchlistSortColumn::Change24h ||
           column == WatchlistSortColumn::Volume;
}

// Descending swaps the operands instead of negating the result, so two equal keys are before each
// other in neither direction, as a strict order needs. Missing values therefore come first when
// ascending and last when descending.
bool key_before(double a, double b, bool ascending) { return ascending ? a < b : b < a; }
bool symbol_before(std::string_view a, std::string_view b, bool ascending) { return ascending ? a < b : b < a; }

}  // namespace

std::string favorite_key(std::string_view exchange, std::string_view symbol) {
    return fmt::format("{}:{}", platform::text::to_lower(exchange), platform::text::to_upper(symbol));
}

FavoriteKeys normalize_favorite_keys(const std::vector<std::string>& keys) {
    FavoriteKeys out;
    // The output is a set, so "BTC/USDT" and "binance:BTC/USDT" in one list end as a single entry.
    for (const auto& key : keys) out.insert(key.find(':') == std::string::npos ? favorite_key("binance", key) : key);
    return out;
}

bool favorites_contain(const FavoriteKeys& keys, std::string_view exchange, std::string_view symbol) {
    if (keys.contains(favorite_key(exchange, symbol))) return true;
    // Catches keys stored with their own casing: "Binance:btc/usdt" is not the normalised key, but
    // it matches a row spelled exactly that way.
    if (keys.contains(fmt::format("{}:{}", exchange, symbol))) return true;
    return platform::text::equals_ignoring_ascii_case(exchange, "binance") && keys.contains(symbol);
}

std::vector<FavoriteMarket> favorite_stream_markets(const std::vector<WatchlistRow>& rows, const FavoriteKeys& keys) {
    std::vector<FavoriteMarket> out;
    if (keys.empty()) return out;
    for (const auto& row : rows) {
        auto key = favorite_key(row.exchange, row.symbol);
        if (keys.contains(key) || keys.contains(row.symbol)) out.push_back({std::move(key), row.exchange, row.symbol});
    }
    return out;
}

std::vector<std::string> watchlist_search_terms(std::string_view query) {
    const std::string lower = platform::text::to_lower(platform::text::trim(query));
    std::vector<std::string> terms;
    std::size_t i = 0;
    while (i < lower.size()) {
        while (i < lower.size() && platform::text::is_ascii_space(lower[i])) ++i;
        std::size_t end = i;
        while (end < lower.size() && !platform::text::is_ascii_space(lower[end])) ++end;
        // Runs of spaces yield no empty terms: "BTC  bin" gives "btc" and "bin".
        if (end > i) terms.emplace_back(lower, i, end - i);
        i = end;
    }
    return terms;
}

bool watchlist_row_matches_query(const WatchlistRow& row, const std::vector<std::string>& terms) {
    if (terms.empty()) return true;
    const std::string symbol = platform::text::to_lower(row.symbol);
    const std::string base = platform::text::to_lower(row.base);
    const std::string exchange = platform::text::to_lower(row.exchange);
    // All terms must match, but each may hit a different field: "btc bin" finds BTC/USDT on
    // binance. Terms must arrive in lower case, since only the row's fields are folded here.
    for (const auto& term : terms) {
        if (symbol.find(term) == std::string::npos && base.find(term) == std::string::npos &&
            exchange.find(term) == std::string::npos)
            return false;
    }
    return true;
}

std::vector<WatchlistRow> select_search_matches(const std::vector<WatchlistRow>& rows, const std::vector<std::string>& terms) {
    std::vector<WatchlistRow> out;
    for (const auto& row : rows)
        if (watchlist_row_matches_query(row, terms)) out.push_back(row);
    return out;
}

bool compare_watchlist_matches(const WatchlistRow& a, const WatchlistRow& b, const FavoriteKeys& keys) {
    const bool fa = favorites_contain(keys, a.exchange, a.symbol);
    const bool fb = favorites_contain(keys, b.exchange, b.symbol);
    if (fa != fb) return fa;
    if (a.symbol != b.symbol) return a.symbol < b.symbol;
    return a.exchange < b.exchange;
}

void order_search_matches(std::vector<WatchlistRow>& matches, const FavoriteKeys& keys) {
    std::stable_sort(matches.begin(), matches.end(),
                     [&](const WatchlistRow& a, const WatchlistRow& b) { return compare_watchlist_matches(a, b, keys); });
    // Cut after sorting, so a starred match late in the catalogue moves up before the limit
    // applies. Of 100 matches, the last 20 in sorted order go.
    if (matches.size() > kMaxSearchResults) matches.resize(kMaxSearchResults);
}

std::vector<WatchlistRow> select_starred_rows(const std::vector<WatchlistRow>& rows, const FavoriteKeys& keys) {
    std::vector<WatchlistRow> out;
    for (const auto& row : rows)
        if (favorites_contain(keys, row.exchange, row.symbol)) out.push_back(row);
    return out;
}

double watchlist_row_price(const WatchlistRow& row, const data::SharedTradeStore& store) {
    return data::trade_store_price_lookup(store, row.symbol, row.price);
}

std::optional<double> watchlist_row_change(const WatchlistRow& row, double price) {
    if (row.change_24h_percent) return row.change_24h_percent;
    // An open of 40000 and a price of 41000 give 2.5. The test on the open also prevents a
    // division by zero.
    if (row.open_24h && *row.open_24h > 0 && price > 0) return (price - *row.open_24h) / *row.open_24h * 100.0;
    return std::nullopt;
}

double watchlist_row_change_pct(const WatchlistRow& row, const data::SharedTradeStore& store) {
    if (row.change_24h_percent) return sort_number(row.change_24h_percent);
    // Without a usable open the change cannot be derived, so the store is not asked for a price.
    // The negated test also rejects a NaN open.
    if (!row.open_24h || !(*row.open_24h > 0)) return kMissing;
    return sort_number(watchlist_row_change(row, watchlist_row_price(row, store)));
}

bool compare_market_rows(const WatchlistRow& a, const WatchlistRow& b, WatchlistSortColumn column, bool ascending,
                         const data::SharedTradeStore& store) {
    if (!numeric_column(column)) return symbol_before(a.symbol, b.symbol, ascending);
    return key_before(numeric_key(a, column, store), numeric_key(b, column, store), ascending);
}

void sort_market_rows(std::vector<WatchlistRow>& rows, WatchlistSortColumn column, bool ascending,
                      const data::SharedTradeStore& store) {
    if (!numeric_column(column)) {
        std::stable_sort(rows.begin(), rows.end(), [&](const WatchlistRow& a, const WatchlistRow& b) {
            return compare_market_rows(a, b, column, ascending, store);
        });
        return;
    }
    // Keys read once per row: a price that moves during the sort cannot break its order.
    std::vector<std::pair<double, std::size_t>> keyed;
    keyed.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) keyed.emplace_back(numeric_key(rows[i], column, store), i);
    // The index takes no part in the comparison; stability alone keeps rows with equal keys in
    // their earlier order, in both directions.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const auto& a, const auto& b) { return key_before(a.first, b.first, ascending); });
    std::vector<WatchlistRow> sorted;
    sorted.reserve(rows.size());
    for (const auto& [key, i] : keyed) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

std::map<std::pair<std::string, std::string>, WatchlistRow> rows_by_market(const std::vector<WatchlistRow>& rows) {
    std::map<std::pair<std::string, std::string>, WatchlistRow> out;
    for (const auto& row : rows) out.insert_or_assign({row.exchange, row.symbol}, row);
    return out;
}

std::string watchlist_price_text(double price) {
    // Written as a negation so that NaN also gets the dash.
    if (!(price > 0)) return "—";
    // The first bound the price reaches sets its decimals: 45000.5 takes 2, 1.5 takes 3, 0.1234
    // takes 4, and anything below 0.01 takes 7.
    return "$" + fixed_by_magnitude(price, {{1000, 2}, {1, 3}, {0.01, 4}}, 7);
}

std::string watchlist_change_text(std::optional<double> change) {
    if (!change) return "—";
    return platform::text::figure_text("{}%", *change, 2, {.sign = platform::text::Sign::Plus});
}

std::string watchlist_volume_text(std::optional<double> volume) {
    if (!volume) return "—";
    const double v = *volume;
    using platform::text::figure_text;
    // Bounds are inclusive and tested from the largest down: 2500000 fails 1e9, passes 1e6 and is
    // shown as 2.5 with an M. A volume of 0 is a known figure, so it reaches the last line instead
    // of the dash.
    if (v >= 1e9) return figure_text("${}B", v / 1e9, 2);
    if (v >= 1e6) return figure_text("${}M", v / 1e6, 1);
    if (v >= 1e3) return figure_text("${}K", v / 1e3, 0);
    return figure_text("${}", v, 0);
}

}  // namespace orvane::ui
