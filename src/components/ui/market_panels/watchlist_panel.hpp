// The watchlist pane: the starred markets as a sortable table (price, 24-hour change and volume),
// and a search over every market of the catalogue whose results star or unstar a market.
//
// Its rows come from the gateway registry's catalogue (walked again as soon as an exchange list
// or an exchange's symbols arrive, and every 5 s while it yields under 20 rows, else every
// 2 min), with live values written in by its stream task and prices read from the trade store;
// the favourites are `WatchlistFavorites`. A repaint task on the UI thread redraws the pane
// every 250 ms; nothing else notifies it.
//
// Threads: the panel lives on the UI thread; the row list is shared with the stream task behind
// its mutex, which a render holds only to copy what it shows.
#pragma once

#include "platform/runtime/join_handle.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/input/state.hpp"
#include "quenril/src/virtual_list.hpp"
#include "src/components/ui/market_panels/watchlist_columns.hpp"
#include "src/components/ui/market_panels/watchlist_favorites.hpp"
#include "src/components/ui/market_panels/watchlist_stream.hpp"
#include "src/data/bridge/gateway_registry.hpp"

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace orvane::ui {

// Where a watchlist's data comes from.
struct WatchlistSources {
    std::shared_ptr<data::GatewayRegistry> registry;  // the catalogue
    data::GatewayServices services;                   // the stream task's bridges and trade store
    std::optional<std::filesystem::path> favorites_file = watchlist_favorites_path();
};

// The rows of the catalogue: every active market of every exchange, in the registry's order.
// A market that `earlier` holds keeps that row with its live values (its price filled from the
// store when it has none); a new one takes the store's price.
std::vector<WatchlistRow> catalog_rows(data::GatewayRegistry& registry, const std::vector<WatchlistRow>& earlier,
                                       const data::SharedTradeStore& store);

class WatchlistPanel {
public:
    WatchlistPanel(std::optional<WatchlistMarket> market, WatchlistSources sources, platform::ui::Context<WatchlistPanel>& cx);

    void set_size(float width, float height);
    void press_sort(WatchlistSortColumn column);
    void toggle_favorite(std::string_view exchange, std::string_view symbol);
    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<WatchlistPanel>& cx);

    const WatchlistFavorites& favorites() const { return favorites_; }
    const std::shared_ptr<SharedWatchlistRows>& rows() const { return rows_; }
    WatchlistSortColumn sort_column() const { return sort_column_; }
    bool sort_ascending() const { return sort_ascending_; }

    // A starred row as the table draws it: its figures formatted and measured once, and again
    // only when the values they show change.
    struct TableRow {
        std::string exchange, symbol, base;  // the market its star unstars, and its base asset
        double price = 0;
        std::optional<double> change, volume;
        std::string badge, price_text, change_text, volume_text;  // the badge: the exchange in upper case
        WatchlistColumnNeeds widths;                              // of this row's texts alone
        bool shows(const WatchlistRow& row, double row_price, std::optional<double> row_change) const {
            return price == row_price && change == row_change && volume == row.quote_volume_24h && symbol == row.symbol &&
                   exchange == row.exchange && base == row.base;
        }
    };

private:
    void refresh_catalog(platform::ui::Window& window);
    bool catalog_refresh_due(platform::ui::TimePoint now) const;
    // The rows changed since the last render, a shown row's price moved in the trade store (which
    // the other panes' feeds of its market move too), or the catalogue is due to be read again.
    bool needs_repaint(platform::ui::TimePoint now) const;
    void ensure_search_input(platform::ui::Window& window, platform::ui::Context<WatchlistPanel>& cx);
    platform::ui::AnyElement search_area(const std::vector<std::string>& terms, platform::ui::Context<WatchlistPanel>& cx);
    platform::ui::Div head(const WatchlistColumns& columns, platform::ui::Context<WatchlistPanel>& cx);
    platform::ui::AnyElement table(platform::ui::Window& window, platform::ui::Context<WatchlistPanel>& cx);

    WatchlistSources sources_;
    WatchlistFavorites favorites_;
    std::shared_ptr<SharedWatchlistRows> rows_;
    platform::runtime::JoinHandle<void> stream_task_;  // dropped with the panel: the stream ends
    std::string search_query_;
    std::optional<platform::ui::Entity<quenril::input::InputState>> search_input_;
    platform::ui::Subscription search_subscription_;
    platform::ui::Task<void> repaint_task_;
    std::optional<platform::ui::TimePoint> last_catalog_refresh_;
    std::uint64_t walked_revision_ = 0;  // the registry's catalogue revision the last walk read
    std::uint64_t drawn_version_ = UINT64_MAX;  // the row list's version the last render read
    // Which rows are starred, by position in the row list: found again only when the catalogue
    // or the favourites change, not on every repaint.
    std::vector<std::size_t> starred_;
    bool starred_stale_ = true;
    std::vector<WatchlistRow> shown_;  // the sorted starred rows of the last render
    std::vector<double> shown_prices_;  // the price each of them was drawn with
    std::shared_ptr<const std::vector<TableRow>> table_rows_;  // as the last render drew them
    WatchlistColumnNeeds table_heads_;  // the header labels' widths
    // What those widths were measured in: the font, the root size and the text system's revision.
    std::tuple<std::string, float, std::uint64_t> table_rows_measured_in_;
    std::shared_ptr<const std::vector<platform::ui::Size<platform::ui::Pixels>>> row_sizes_;
    // The list's offset, kept by the panel: it stays where the trader left it in another window.
    quenril::VirtualListScrollHandle list_scroll_;
    float width_ = 0, height_ = 0;
    WatchlistSortColumn sort_column_ = WatchlistSortColumn::Volume;
    bool sort_ascending_ = false;
};

}  // namespace orvane::ui
