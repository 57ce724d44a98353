/*
 * Checks the order book from its arithmetic up to the drawn panel. The free functions that choose
 * the layout, group levels and write the texts are called directly with hand-made books, no window
 * needed. The view tests go the whole way instead: a book is sent on a broadcast channel, a feed
 * subscribed to it passes it to the panel, and the test reads the drawn scene by element id. There
 * the order matters: open the panel, publish, then pump the clock until a row shows, since a sent
 * book is not on screen at once.
 */
#include "tests/src/components/ui/market_panels/panel_host.hpp"

#include "src/components/ui/market_panels/order_book_panel.hpp"

namespace {

using namespace market_test;
using namespace orvane::ui;
namespace data = orvane::data;
namespace broadcast = platform::runtime::broadcast;

TEST(OrderBookGeometry, RowsPerSideFollowThePaneSize) {
    struct Case {
        float w, h;
        bool side_by_side;
        float row_height;
        std::size_t rows;
    };
    // The columns stand side by side only when the pane is both wide enough and clearly wider than
    // tall. 379x300 has a larger ratio than 400x319 yet stacks, so the width has a floor of its
    // own; 400x320, a ratio of exactly 1.25, stacks too. Stacked sides share the height, so a row
    // pair costs 36 there, against 18 side by side. The count stays within 3 and 35: at 300x2000
    // the division gives 54, cut to 35.
    const Case cases[] = {
        {400, 300, true, 18, 13},   // floor(248 / 18)
        {379, 300, false, 18, 7},   // floor(252 / 36)
        {300, 500, false, 18, 12},  // floor(452 / 36)
        {300, 2000, false, 18, 35},  {300, 60, false, 16, 3},    // max(12, 36) / 32 gives 1, raised to 3
        {400, 319, true, 18, 14},    {400, 320, false, 18, 7}, {400, 40, true, 16, 3},     // a negative quotient counts as 0
        {1000, 3000, false, 18, 35},
    };
    for (const auto& c : cases) {
        const auto g = book_geometry(c.w, c.h);
        EXPECT_EQ(g.side_by_side, c.side_by_side) << c.w << "x" << c.h;
        EXPECT_EQ(g.row_height, c.row_height) << c.w << "x" << c.h;
        EXPECT_EQ(g.rows_per_side, c.rows) << c.w << "x" << c.h;
    }
    // One pixel decides: 219 still gets the narrow quantity column, 220 the wide one.
    EXPECT_EQ(book_geometry(219, 300).quantity_width, 60);
    EXPECT_EQ(book_geometry(219, 300).font_size, 10.5f);
    EXPECT_EQ(book_geometry(220, 300).quantity_width, 80);
}

// Levels come best first, as the book functions expect: a negative step makes bids falling from
// the best price, a positive one asks rising from it.
std::vector<data::BookLevel> levels(std::size_t n, double best, double step, double quantity = 1) {
    std::vector<data::BookLevel> out;
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(best + step * static_cast<double>(i), quantity);
    return out;
}

TEST(OrderBookGrouping, RunsOfTheGroupSizeFromTheBestLevel) {
    // The same vector serves all three calls, so grouping has to replace its contents: appending
    // would make the second size 13, not 10.
    std::vector<BookRow> rows;
    group_book_side(levels(25, 100, 1), 12, 10, rows);
    ASSERT_EQ(rows.size(), 3u);
    // A row carries the price of its first, best level, and its quantity is the sum of its run.
    // The last run may be short: 25 levels in tens leave 5.
    EXPECT_EQ(rows[0].price, 100);
    EXPECT_EQ(rows[1].price, 110);
    EXPECT_EQ(rows[2].price, 120);
    EXPECT_EQ(rows[0].quantity + rows[1].quantity + rows[2].quantity, 25);
    EXPECT_EQ(rows[2].quantity, 5);

    group_book_side(levels(1000, 100, 1), 12, 10, rows);  // min(120, 100) levels
    EXPECT_EQ(rows.size(), 10u);
    group_book_side(levels(1000, 100, 1), 7, 1, rows);
    EXPECT_EQ(rows.size(), 7u);
}

TEST(OrderBookSummary, SpreadImbalanceAndMidTexts) {
    auto book = [](std::vector<data::BookLevel> bids, std::vector<data::BookLevel> asks) {
        data::OrderBookSnapshot b;
        b.bids = std::move(bids);
        b.asks = std::move(asks);
        return b;
    };
    struct Case {
        const char* name;
        data::OrderBookSnapshot book;
        const char *spread, *imbalance, *mid;
        bool bids_lead;
    };
    // Imbalance is the bids' share of both quantities: 3 against 1 gives 3 / 4, or 75%. An even
    // split and an empty book both count as bids leading. With a side missing there is no spread
    // or mid, but the imbalance still reads 100% or 0%.
    const Case cases[] = {
        {"spread under 1: 4 decimals", book({{100, 1}}, {{100.99, 1}}), "Spread: 0.9900", "Imb: 50%", "Mid: 100.4950", true},
        {"spread of 1: 2 decimals", book({{100, 3}}, {{101, 1}}), "Spread: 1.00", "Imb: 75%", "Mid: 100.5000", true},
        {"mid 10000: 1 decimal", book({{9999.5, 1}}, {{10000.5, 3}}), "Spread: 1.00", "Imb: 25%", "Mid: 10000.0", false},
        {"mid 9999.99: 2 decimals", book({{9999.98, 1}}, {{10000, 1}}), "Spread: 0.0200", "Imb: 50%", "Mid: 9999.99", true},
        // Prices under 1 are written to six places, and so is a spread of a few millionths.
        {"prices under 1: spread to their places", book({{0.149122, 1}}, {{0.149152, 1}}), "Spread: 0.000030", "Imb: 50%",
         "Mid: 0.149137", true},
        {"prices under 0.0001: eight places", book({{0.00001234, 1}}, {{0.00001236, 1}}), "Spread: 0.00000002", "Imb: 50%",
         "Mid: 0.00001235", true},
        {"no asks", book({{100, 2}}, {}), "—", "Imb: 100%", "", true},
        {"no bids", book({}, {{100, 2}}), "—", "Imb: 0%", "", false},
        {"nothing", book({}, {}), "—", "Imb: —", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = book_summary(c.book);
        EXPECT_EQ(s.spread, c.spread);
        EXPECT_EQ(s.imbalance, c.imbalance);
        EXPECT_EQ(s.mid, c.mid);
        EXPECT_EQ(s.bids_lead, c.bids_lead);
    }
    // Only the first 10 levels of a side count.
    auto deep = book(levels(10, 100, -1, 1), levels(10, 101, 1, 1));
    // An eleventh bid, large enough to show if it were counted: the share would be 1010 / 1020,
    // about 99%.
    deep.bids.emplace_back(50, 1000);
    EXPECT_EQ(book_summary(deep).imbalance, "Imb: 50%");
}

TEST(OrderBookTexts, PriceAndQuantityDecimals) {
    // The round values sit on the lower edge of their bands, so 1000 already drops to two places
    // and 1 to four. Spreads follow another rule: 0.99 between prices near 100 has four places,
    // not six.
    EXPECT_EQ(book_price_text(10'000), "10000.0");
    EXPECT_EQ(book_price_text(1000), "1000.00");
    EXPECT_EQ(book_price_text(1), "1.0000");
    EXPECT_EQ(book_price_text(0.5), "0.500000");
    // Under 0.0001 six places would give every level of the ladder the same text.
    EXPECT_EQ(book_price_text(0.0001), "0.000100");
    EXPECT_EQ(book_price_text(0.00001234), "0.00001234");
    EXPECT_EQ(book_quantity_text(100), "100.00");
    EXPECT_EQ(book_quantity_text(1), "1.0000");
    EXPECT_EQ(book_quantity_text(0.25), "0.250000");
}

// Members are destroyed in reverse order, so the panel's handle and the sender go before the host
// that owns the app.
struct OrderBookView : ::testing::Test {
    PanelHost host;
    broadcast::Sender<data::BookHandle> tx;
    std::optional<pui::Entity<OrderBookPanel>> panel;

    OrderBookView()
        : tx([] {
              auto [tx, rx] = broadcast::channel<data::BookHandle>(64);
              // A structured binding is not moved implicitly on return, hence the explicit move.
              // The first receiver is dropped here; open() subscribes its own.
              return std::move(tx);
          }()) {}

    // The default base is a loopback address that only has to be non-blank: a blank one puts the
    // panel in its guest state. The size is given to the panel as well as to the window, because
    // the panel lays out its rows from the size it is told.
    void open(float w, float h, std::string base = "http://127.0.0.1:1") {
        data::OrderBookFeed feed(tx.subscribe());
        panel = host.open<OrderBookPanel>(w, h, [&](pui::Context<OrderBookPanel>& cx) {
            auto p = OrderBookPanel(feed, nullptr, "binance BTC/USDT", base, cx);
            p.set_size(w, h);
            return p;
        });
    }
    // Best bid 100 and best ask 100.5 make a spread of 0.5, and the quantities 2 and 3 tell the
    // sides apart in row texts.
    data::BookHandle publish(std::size_t depth) {
        auto book = std::make_shared<data::OrderBookSnapshot>();
        book->bids = levels(depth, 100, -0.5, 2);
        book->asks = levels(depth, 100.5, 0.5, 3);
        book->timestamp = 1'700'000'000'123;
        data::BookHandle handle = book;
        (void)tx.send(handle);
        return handle;
    }
    std::uint32_t group() { return panel->read(host.cx.app()).group_size(); }
};

TEST_F(OrderBookView, WaitsThenLaysTheLadderSideBySideOrStacked) {
    open(400, 300);
    EXPECT_NE(host.text("orderbook-panel").find("Waiting for order book…"), std::string::npos);
    const auto waiting = panel->read(host.cx.app()).snapshot_json();
    EXPECT_EQ(platform::json::to_text(waiting), R"({"bids":null,"asks":null,"timestamp_ms":null,"loading":true})");

    publish(40);
    ASSERT_TRUE(host.pump_until([&] { return host.shows("bid-0"); }));
    EXPECT_TRUE(host.shows("bid-12"));
    EXPECT_FALSE(host.shows("bid-13"));
    EXPECT_TRUE(host.shows("ask-12"));
    EXPECT_EQ(host.text("bid-0"), "100.0000 2.0000");
    EXPECT_EQ(host.text("ask-0"), "100.5000 3.0000");
    EXPECT_EQ(host.text("orderbook-spread"), "Spread: 0.5000");
    // Side by side: the summary bar lies above both columns.
    EXPECT_LT(host.cx.bounds_of(host.window, "orderbook-summary").origin.y.value,
              host.cx.bounds_of(host.window, "bid-0").origin.y.value);

    // Both sizes have to change: set_size picks the stacked layout with 7 rows a side, floor(252 /
    // 36), and the resize below gives the window the same room and lets the redraw finish before
    // the scene is read.
    panel->update(host.cx.app(), [](OrderBookPanel& p, pui::Context<OrderBookPanel>& cx) {
        p.set_size(379, 300);
        cx.notify();
    });
    host.resize(379, 300);
    EXPECT_TRUE(host.shows("bid-6"));
    EXPECT_FALSE(host.shows("bid-7"));
    // Stacked: asks farthest first, the best ask (ask-6) just above the summary bar.
    EXPECT_EQ(host.text("ask-6"), "100.5000 3.0000");
    const float summary_y = host.cx.bounds_of(host.window, "orderbook-summary").origin.y.value;
    EXPECT_LT(host.cx.bounds_of(host.window, "ask-6").origin.y.value, summary_y);
    EXPECT_GT(host.cx.bounds_of(host.window, "bid-0").origin.y.value, summary_y);

    const auto json = platform::json::to_text(panel->read(host.cx.app()).snapshot_json());
    EXPECT_NE(json.find(R"("timestamp_ms":1700000000123,"loading":false})"), std::string::npos);
    // The state lists 20 of the 40 published bids, though only 7 are drawn: its depth does not
    // follow the pane.
    EXPECT_EQ(panel->read(host.cx.app()).snapshot_json().as_object()->find("bids")->as_array()->size(), 20u);
}

TEST_F(OrderBookView, TheGroupButtonCyclesOnALeftPressOnly) {
    open(400, 300);
    publish(25);
    ASSERT_TRUE(host.pump_until([&] { return host.shows("bid-0"); }));
    EXPECT_EQ(host.text("orderbook-group-size"), "1x");
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        host.cx.simulate_mouse_down_on(host.window, "orderbook-group-size");
        host.cx.simulate_mouse_up_on(host.window, "orderbook-group-size");
        seen.push_back(host.text("orderbook-group-size"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"2x", "5x", "10x", "1x"}));
    // The size is back at 1x after four presses, so a right press that cycled would show as 2.
    host.cx.simulate_mouse_down_on(host.window, "orderbook-group-size", {}, pui::MouseButton::Right);
    EXPECT_EQ(group(), 1u);

    for (int i = 0; i < 3; ++i) host.cx.simulate_click_on(host.window, "orderbook-group-size");
    EXPECT_EQ(group(), 10u);
    EXPECT_TRUE(host.shows("bid-2"));  // 25 levels: rows of 10, 10 and 5
    EXPECT_FALSE(host.shows("bid-3"));
    EXPECT_EQ(host.text("bid-2"), "90.0000 10.0000");  // five levels of 2 from 100 - 10 * 0.5
}

TEST_F(OrderBookView, AGuestSeesWhyThereIsNoBook) {
    // Nothing is published: the single space as base is enough to replace the waiting text with
    // the guest message.
    open(300, 350, " ");
    EXPECT_NE(host.text("orderbook-panel").find("No data fetched"), std::string::npos);
    EXPECT_NE(host.text("orderbook-panel").find("Guest session: configure API URL in Settings to stream order book"),
              std::string::npos);
}

}  // namespace
