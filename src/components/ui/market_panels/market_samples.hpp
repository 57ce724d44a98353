// Figures of a few markets as a stream would have given them, for the sample renders that show a
// watchlist.
#pragma once

namespace orvane::ui {
class WatchlistPanel;
}

namespace orvane::ui {

// Stars six markets in `panel` (BTC/USDT at `btc_price`) and gives their rows a price, a 24-hour
// change and a 24-hour volume.
void fill_sample_watchlist(orvane::ui::WatchlistPanel& panel, double btc_price = 67912.35);

}  // namespace orvane::ui
