// The order-book pane: the level-2 ladder of one market, asks above and bids below (side by side
// on wide short panes), each level with price, quantity and a depth bar, and between them a
// summary bar with spread, bid/ask imbalance, the group-size button and the mid price.
//
// The pane grid starts the book-only bridge and hands the feed in; the panel keeps no copy of the
// book: every render reads the feed's latest snapshot. A poll task on the UI thread repaints the
// pane every 100 ms when another snapshot was published (identity, not content).
//
// Threads: UI thread only; the feed is filled on the runtime.
#pragma once

#include "platform/json/json.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "src/data/feed_watch.hpp"
#include "src/data/orderbook_feed.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane::ui {

// One row of the ladder: the price of its best level and the summed quantity of its run.
struct BookRow {
    double price = 0;
    double quantity = 0;
};

// What the pane size decides.
struct BookGeometry {
    bool side_by_side = false;  // width >= 380 and height < 320
    float row_height = 18;      // 16 below a height of 240
    float quantity_width = 80;  // 60 below a width of 220
    float font_size = 11.5f;    // 10.5 below a width of 220
    std::size_t rows_per_side = 3;
};
BookGeometry book_geometry(float width, float height);

// The rows of one side: the first min(rows x group, 100) levels, in runs of `group` from the best.
void group_book_side(const std::vector<data::BookLevel>& levels, std::size_t rows, std::uint32_t group,
                     std::vector<BookRow>& out);

// The summary bar's texts, from the raw book.
struct BookSummary {
    std::string spread;     // "Spread: 0.5000" (at least the places of the prices), "—" when a side is empty
    std::string imbalance;  // "Imb: 62%", "Imb: —"
    bool bids_lead = true;  // bid sum >= ask sum
    std::string mid;        // "Mid: 67000.5", empty when a side is empty
};
BookSummary book_summary(const data::OrderBookSnapshot& book);

std::string book_price_text(double price);
// The places book_price_text writes `price` with: 1 from 10000, 2 from 1000, 4 from 1, 6 from
// 0.0001, else 8.
int book_price_decimals(double price);
std::string book_quantity_text(double quantity);
// 1, 2, 5, 10, then 1 again (any other value too).
std::uint32_t next_group_size(std::uint32_t group);

class OrderBookPanel {
public:
    OrderBookPanel(data::OrderBookFeed feed, std::shared_ptr<void> feed_task, std::string label, std::string rest_base,
                   platform::ui::Context<OrderBookPanel>& cx);

    void set_size(float width, float height);
    void cycle_group_size() { group_size_ = next_group_size(group_size_); }
    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<OrderBookPanel>& cx);
    platform::json::Value snapshot_json() const;

    std::uint32_t group_size() const { return group_size_; }
    const std::string& label() const { return label_; }

private:
    platform::ui::AnyElement ladder(const data::OrderBookSnapshot& book, const BookGeometry& g,
                                    platform::ui::Context<OrderBookPanel>& cx);
    platform::ui::AnyElement summary_bar(const data::OrderBookSnapshot& book, platform::ui::Context<OrderBookPanel>& cx) const;

    std::string label_;
    std::string rest_base_;  // decides the waiting texts
    data::OrderBookFeed feed_;
    std::shared_ptr<void> feed_task_;  // keeps the pane's stream alive with the panel
    data::OrderBookFeedView watch_;
    platform::ui::Task<void> poll_task_;
    // Reused by every render: the grouped rows of each side.
    std::vector<BookRow> ask_rows_, bid_rows_;
    float width_ = 300, height_ = 350;
    std::uint32_t group_size_ = 1;
};

}  // namespace orvane::ui
