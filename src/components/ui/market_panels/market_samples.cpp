/*
 * Stars six fixed markets in a watchlist panel, then writes sample figures into their rows. The
 * fill matches rows by exchange and symbol and adds none, so a market without a row is skipped.
 */
#include "src/components/ui/market_panels/market_samples.hpp"

#include <mutex>

#include "src/components/ui/market_panels/watchlist_panel.hpp"

namespace orvane::ui {

void fill_sample_watchlist(orvane::ui::WatchlistPanel& panel, double btc_price) {
    struct Live {
        const char *exchange, *symbol;
        double price, change, volume;
    };
    const Live live[] = {{"binance", "BTC/USDT", btc_price, 2.41, 1.84e9}, {"binance", "ETH/USDT", 3521.8, -1.12, 9.6e8},
                         {"binance", "SOL/USDT", 171.204, 5.87, 3.1e8},    {"bybit", "XRP/USDT", 0.5231, -0.4, 8.7e7},
                         {"okx", "DOGE/USDT", 0.16342, 0.0, 4.2e7},        {"kucoin", "ADA/USDT", 0.00123, -3.05, 950}};
    // The toggle would unstar a market that is already a favorite, hence the check first; a
    // repeated call leaves the stars as they are.
    for (const auto& l : live)
        if (!panel.favorites().contains(l.exchange, l.symbol)) panel.toggle_favorite(l.exchange, l.symbol);
    // Held to the end of the function, while the shared rows are searched and written.
    std::lock_guard lock(panel.rows()->mutex);
    for (auto& row : panel.rows()->rows)
        for (const auto& l : live)
            if (row.exchange == l.exchange && row.symbol == l.symbol) {
                row.price = l.price;
                row.change_24h_percent = l.change;
                row.quote_volume_24h = l.volume;
            }
}

}  // namespace orvane::ui
