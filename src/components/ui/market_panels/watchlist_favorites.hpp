// The watchlist's favourite markets: the set a panel shows and stars with, the copy its stream
// task reads, and the file "watchlist_favorites.json" (a compact JSON array of keys) in which the
// favourites outlive the program.
//
// A panel reads the file once, when it is made, and changes its own set at once on a star press.
// The file is never written from a panel's whole set: every press queues one edit (add a key, or
// remove the texts that starred the market) to the process-wide writer, which applies the edits
// in order on the runtime's blocking pool, each time re-reading the file, changing only those
// texts and writing a temporary file renamed over it. So panels made with one market, or several
// panels, never wipe each other's favourites, and a file that does not parse is moved aside
// ("<name>.corrupt-<unix time>") instead of being overwritten.
//
// Threads: a `WatchlistFavorites` lives on the UI thread; the stream copy is shared with the
// panel's stream task behind its mutex; the writer runs on the blocking pool.
// Log target: orvane::components::ui::watchlist.
#pragma once

#include "src/components/ui/market_panels/watchlist_rows.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::ui {

// The favourites a panel shows when no file exists.
inline constexpr std::string_view kDefaultFavorites[] = {"binance:BTC/USDT", "binance:ETH/USDT", "binance:SOL/USDT"};

// "<configuration directory>/orvane/watchlist_favorites.json"; none without that directory.
std::optional<std::filesystem::path> watchlist_favorites_path();

// The copy of the keys the stream task reads.
struct StreamFavorites {
    std::mutex mutex;
    FavoriteKeys keys;
};

// The market a pane's configuration names.
using WatchlistMarket = std::pair<std::string, std::string>;  // exchange, symbol

class WatchlistFavorites {
public:
    // The file's keys when it exists, with the market's key when one is given; without a file,
    // the market's key alone, else the defaults.
    static WatchlistFavorites load(const std::optional<WatchlistMarket>& market,
                                   std::optional<std::filesystem::path> file = watchlist_favorites_path());
    // The file's distinct strings, exactly as stored; empty when it cannot be read or is not a
    // JSON array of strings (such a file is then set aside by the writer).
    static FavoriteKeys read_file(const std::optional<std::filesystem::path>& file);

    bool contains(std::string_view exchange, std::string_view symbol) const;
    // A star press: changes this set and the stream copy at once and queues the one edit for the
    // file.
    void toggle(std::string_view exchange, std::string_view symbol);

    const FavoriteKeys& keys() const { return keys_; }
    const std::shared_ptr<StreamFavorites>& stream() const { return stream_; }

private:
    WatchlistFavorites(FavoriteKeys keys, FavoriteKeys first_start, std::optional<std::filesystem::path> file);

    FavoriteKeys keys_;
    FavoriteKeys first_start_;  // what the panel shows without a file, and a first press starts from
    std::shared_ptr<StreamFavorites> stream_;
    std::optional<std::filesystem::path> file_;
};

// Waits until the writer has applied every queued edit (tests, shutdown).
void wait_for_favorite_writes();

}  // namespace orvane::ui
