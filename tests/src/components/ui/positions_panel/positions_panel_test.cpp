#include "src/components/ui/positions_panel/positions_panel.hpp"

#include "platform/ui/test_platform.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "tests/src/components/ui/trade_desk/desk_host.hpp"
#include "tests/support/panel_window.hpp"
#include "tests/support/scene_checker.hpp"

#include <gmock/gmock.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string_view>
#include <vector>

namespace {

namespace pui = platform::ui;
using namespace orvane::ui;
using orvane::data::MarketKind;
using orvane::data::OrderSide;
using orvane::data::OrderType;
using orvane::data::TradeMode;

// The panel alone in a window, over its own trade store.
struct PanelHost {
    orvane::data::SharedTradeStore store;
    pui::TestAppContext cx;
    pui::WindowId window{};
    std::optional<pui::Entity<PositionsPanel>> panel;

    explicit PanelHost(float width, float height = 400) {
        quenril::init_component_library(cx.app());
        cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
        auto [id, view] =
            cx.open_window<PositionsPanel>(pui::Size<pui::Pixels>{pui::px(width > 0 ? width : 600), pui::px(height)},
                                           [&](PositionsPanel::Cx& pcx) { return PositionsPanel(pcx, store); });
        window = id;
        panel = view;
        view.update(cx.app(), [&](PositionsPanel& p, PositionsPanel::Cx& pcx) { p.set_size(width, height, pcx); });
        cx.run_until_parked();
    }
    void place(OrderSide side, double price, double margin, std::string symbol = "BTC/USDT", OrderType type = OrderType::MARKET) {
        auto placed = store.lock()->place_order(TradeMode::PAPER, MarketKind::FUTURES, symbol, side, type, price, margin, 10);
        ASSERT_TRUE(placed) << placed.error();
    }
    std::string shown() { return cx.text_of(window, "positions-panel"); }
};

TEST(PositionsPanel, OrderTimesAreUtc) {
    const std::pair<std::uint64_t, std::string_view> cases[] = {
        {0, "--:--:--"}, {3661, "01:01:01"}, {1700000000, "22:13:20"}, {~0ULL, "--:--:--"}};
    for (const auto& [t, text] : cases) EXPECT_EQ(format_order_time(t), text) << t;
}

TEST(PositionsPanel, WidthChoosesTablesOrCardsAndLabels) {
    struct Case {
        float width;
        std::string_view list, clear, tab;
    };
    const Case cases[] = {{499, "history-narrow-scroll", "Clear", "POSITIONS"},
                          {500, "history-wide-scroll", "Clear History", "POSITIONS"},
                          {339, "history-narrow-scroll", "Clear", "POS"},
                          {340, "history-narrow-scroll", "Clear", "POSITIONS"},
                          {0, "history-wide-scroll", "Clear History", "POSITIONS"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        PanelHost h(c.width);
        h.place(OrderSide::BUY, 100, 50);
        h.cx.advance_clock(std::chrono::milliseconds(100));
        EXPECT_TRUE(h.cx.text_of(h.window, "tab-positions").starts_with(std::string(c.tab) + " 1"));
        h.cx.simulate_click_on(h.window, "tab-history");
        EXPECT_EQ(h.cx.text_of(h.window, "clear-orders-btn"), c.clear);
        (void)h.cx.bounds_of(h.window, c.list);  // ends the test when the list is not there
    }
}

TEST(PositionsPanel, TotalsCloseAndClear) {
    PanelHost h(600);
    EXPECT_NE(h.shown().find("NO OPEN POSITIONS"), std::string::npos);
    h.place(OrderSide::BUY, 100, 40);  // 4 BTC long at 100
    h.store.lock()->update_price("BTC/USDT", 105);
    h.cx.advance_clock(std::chrono::milliseconds(100));
    const auto id = h.store.lock()->positions().front().id;
    const auto row = h.cx.text_of(h.window, "desk-pos-" + id);
    EXPECT_NE(row.find("+20.00 +50.0%"), std::string::npos) << row;
    EXPECT_NE(h.shown().find("TOTAL (1 positions) MRG: $40.0 +20.00"), std::string::npos);

    h.cx.simulate_click_on(h.window, "btn-close-" + id);
    EXPECT_TRUE(h.store.lock()->positions().empty());
    EXPECT_DOUBLE_EQ(h.store.lock()->cash(TradeMode::PAPER), 100000.0 + 20.0) << "closed at the store's last price";

    // An open limit order reserves its margin; clearing the history gives it back.
    h.place(OrderSide::BUY, 90, 300, "BTC/USDT", OrderType::LIMIT);
    EXPECT_DOUBLE_EQ(h.store.lock()->cash(TradeMode::PAPER), 100020.0 - 300.0);
    h.cx.simulate_click_on(h.window, "tab-history");
    h.cx.advance_clock(std::chrono::milliseconds(100));
    h.cx.simulate_click_on(h.window, "clear-orders-btn");
    EXPECT_TRUE(h.store.lock()->orders().empty());
    EXPECT_DOUBLE_EQ(h.store.lock()->cash(TradeMode::PAPER), 100020.0);
    EXPECT_NE(h.shown().find("NO ORDER HISTORY"), std::string::npos);
}

// A position bought for a dollar is a few hundred-thousandths of a bitcoin, and a coin under a
// dollar is priced in cents' fractions: both read as such in the table and in the cards, on both
// tabs, never as a size of "0.0000" or an order price of "$0.12".
TEST(PositionsPanel, SmallFiguresKeepTheirDigits) {
    for (const float width : {900.0f, 300.0f}) {
        SCOPED_TRACE(width);
        PanelHost h(width);
        h.place(OrderSide::BUY, 65789, 0.1);  // 0.0000152 BTC at 10x
        h.place(OrderSide::BUY, 0.1234, 10, "DOGE/USDT");
        h.cx.advance_clock(std::chrono::milliseconds(100));
        EXPECT_NE(h.shown().find("0.000015"), std::string::npos) << h.shown();
        EXPECT_NE(h.shown().find("0.123400"), std::string::npos) << "the entry price" << h.shown();
        h.cx.simulate_click_on(h.window, "tab-history");
        h.cx.advance_clock(std::chrono::milliseconds(100));
        EXPECT_NE(h.shown().find("0.000015"), std::string::npos) << h.shown();
        EXPECT_NE(h.shown().find("$0.123400"), std::string::npos) << "the order's price" << h.shown();
    }
}

// The empty state of either tab keeps clear of the tabs in a pane of any size: where it has no
// room for all of it, its icon gives way, then its text; the title stays while it has a line.
TEST(PositionsPanel, TheEmptyStateKeepsClearOfTheTabs) {
    struct Case {
        float width, height;
        bool icon, text;
    } const cases[] = {{450, 420, true, true}, {300, 150, true, true}, {200, 120, false, true}, {200, 60, false, false}};
    for (const Case& c : cases) {
        for (const char* tab : {"tab-positions", "tab-history"}) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " " << tab);
            PanelHost h(c.width, c.height);
            h.cx.simulate_click_on(h.window, tab);
            const auto header = h.cx.bounds_of(h.window, "positions-header");
            EXPECT_EQ(orvane::testing::shows(h.cx, h.window, "positions-empty-icon"), c.icon);
            EXPECT_EQ(orvane::testing::shows(h.cx, h.window, "positions-empty-text"), c.text);
            for (const char* part : {"positions-empty-icon", "positions-empty-title", "positions-empty-text"}) {
                if (!orvane::testing::shows(h.cx, h.window, part)) continue;
                const auto b = h.cx.bounds_of(h.window, part);
                EXPECT_GE(b.origin.y.value, header.origin.y.value + header.size.height.value) << part << " runs into the tabs";
                EXPECT_LE(b.origin.y.value + b.size.height.value, c.height) << part << " runs out of the pane";
            }
            EXPECT_TRUE(orvane::testing::shows(h.cx, h.window, "positions-empty-title"));
            EXPECT_THAT(orvane::testing::check_scene(h.cx, h.window), ::testing::IsEmpty());
        }
    }
}

// In a narrow pane the footer's counts give way to the total instead of running into it.
TEST(PositionsPanel, TheFooterTotalKeepsItsRoomWhenNarrow) {
    PanelHost h(260);
    for (int i = 0; i < 3; ++i) h.place(OrderSide::BUY, 100, 1650);
    h.store.lock()->update_price("BTC/USDT", 101);
    h.cx.advance_clock(std::chrono::milliseconds(100));
    const auto counts = h.cx.bounds_of(h.window, "positions-footer-counts");
    const auto total = h.cx.bounds_of(h.window, "positions-footer-total");
    EXPECT_LE(counts.origin.x.value + counts.size.width.value, total.origin.x.value);
    EXPECT_LE(total.origin.x.value + total.size.width.value, 260);
}

// A loss that rounds to no cents reads, and is coloured, as zero: no "-0.00" on screen.
TEST(PositionsPanel, PnlTexts) {
    struct Case {
        double pnl;
        std::string_view text;
        bool gain;
    };
    const Case cases[] = {{20, "+20.00", true},        {-20, "-20.00", false},    {0.0, "+0.00", true},
                          {-0.0, "+0.00", true},       {-0.004, "+0.00", true},   {0.004, "+0.00", true},
                          {-0.005001, "-0.01", false}, {std::nan(""), "—", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(positions_pnl_text(c.pnl), c.text) << c.pnl;
        EXPECT_EQ(positions_pnl_is_gain(c.pnl), c.gain) << c.pnl;
    }
}

// In a narrow header the label gives way before the total, which is shown whole.
TEST(PositionsPanel, TheHeaderTotalIsShownWholeOrNotAtAll) {
    const std::pair<float, std::string_view> cases[] = {{200, "+495.00"}, {260, "UNREALIZED: +495.00"}};
    for (const auto& [width, text] : cases) {
        PanelHost h(width);
        for (int i = 0; i < 3; ++i) h.place(OrderSide::BUY, 100, 1650);  // 165 BTC each
        h.store.lock()->update_price("BTC/USDT", 101);
        h.cx.advance_clock(std::chrono::milliseconds(100));
        EXPECT_EQ(h.cx.text_of(h.window, "positions-header-totals"), text) << width;
        const auto total = h.cx.bounds_of(h.window, "positions-header-pnl");
        const auto tabs = h.cx.bounds_of(h.window, "tab-history");
        EXPECT_GE(total.origin.x.value, tabs.origin.x.value + tabs.size.width.value) << width;
        EXPECT_LE(total.origin.x.value + total.size.width.value, width) << width;
    }
}

// A wide table too narrow for every column drops the ones that may give way, lowest first, so
// that its P&L or notional and its buttons stay whole.
TEST(PositionsPanel, ColumnsGiveWayInANarrowTable) {
    struct Case {
        float width;
        std::vector<std::string_view> positions, orders;
    };
    const std::vector<Case> cases = {
        {0,
         {"SYMBOL", "SIDE", "SIZE", "ENTRY", "MARK", "UNREALIZED P&L", "ACTION"},
         {"TIME", "SIDE", "SYMBOL", "TYPE", "PRICE", "QTY", "NOTIONAL", "STATUS"}},
        {900,
         {"SYMBOL", "SIDE", "SIZE", "ENTRY", "MARK", "UNREALIZED P&L", "ACTION"},
         {"TIME", "SIDE", "SYMBOL", "TYPE", "PRICE", "QTY", "NOTIONAL", "STATUS"}},
        {700,
         {"SYMBOL", "SIDE", "SIZE", "MARK", "UNREALIZED P&L", "ACTION"},
         {"SIDE", "SYMBOL", "TYPE", "PRICE", "QTY", "NOTIONAL", "STATUS"}},
        {520, {"SYMBOL", "SIDE", "UNREALIZED P&L", "ACTION"}, {"SIDE", "SYMBOL", "PRICE", "NOTIONAL", "STATUS"}},
    };
    auto titles = [](std::span<const TableColumn> columns, std::uint32_t shown) {
        std::vector<std::string_view> out;
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (shown >> i & 1u) out.push_back(columns[i].title);
        return out;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titles(kPositionColumns, shown_columns(kPositionColumns, c.width)), c.positions) << c.width;
        EXPECT_EQ(titles(kOrderColumns, shown_columns(kOrderColumns, c.width)), c.orders) << c.width;
    }
    // At 520 px the row shows its P&L and its Close button whole, inside the pane.
    PanelHost h(520);
    h.place(OrderSide::BUY, 100, 40);
    h.store.lock()->update_price("BTC/USDT", 105);
    h.cx.advance_clock(std::chrono::milliseconds(100));
    const auto id = h.store.lock()->positions().front().id;
    EXPECT_EQ(h.cx.text_of(h.window, "desk-pos-" + id), "PAPER BTC/USDT 10x LONG +20.00 +50.0% Close");
    const auto close = h.cx.bounds_of(h.window, "btn-close-" + id);
    EXPECT_LE((close.origin.x + close.size.width).value, 520);
}

// A narrow card's figures give way whole in the order the table's columns do: a position keeps
// its mark longest, then its size, then its entry (its margin goes first); an order keeps its
// notional and price, then its quantity (its time goes first). No figure is ever cut.
TEST(PositionsPanel, ACardKeepsItsMostImportantFiguresWhole) {
    struct Case {
        float width;
        std::vector<std::string_view> position, order;  // the figures shown, in order
    };
    const Case cases[] = {
        {480,
         {"Entry: $64250.50 ·", "Mark: $64500.00", "0.0156", "(Mrg $100)", "UNREALIZED:", "+3.88", "+3.9% ROE"},
         {"@ $64250.50", "· Qty 0.0156", "$1000.00"}},
        {300,
         {"Entry: $64250.50 ·", "Mark: $64500.00", "0.0156", "UNREALIZED:", "+3.88", "+3.9% ROE"},
         {"@ $64250.50", "· Qty 0.0156", "$1000.00"}},
        {240, {"Mark: $64500.00", "0.0156", "UNREALIZED:", "+3.88", "+3.9% ROE"}, {"@ $64250.50", "$1000.00"}},
        {150, {"Mark: $64500.00", "+3.88", "+3.9% ROE"}, {"$1000.00"}},
    };
    const std::vector<std::string_view> all_position = {"Entry: $64250.50 ·", "Mark: $64500.00", "0.0156", "(Mrg $100)",
                                                        "UNREALIZED:", "+3.88", "+3.9% ROE"};
    const std::vector<std::string_view> all_order = {"@ $64250.50", "· Qty 0.0156", "$1000.00"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        PanelHost h(c.width);
        h.place(OrderSide::BUY, 64250.5, 100);
        h.store.lock()->update_price("BTC/USDT", 64500);
        h.cx.advance_clock(std::chrono::milliseconds(100));
        auto shown = [&](std::string_view list, const std::vector<std::string_view>& figures) {
            const std::string text = h.cx.text_of(h.window, list);
            std::vector<std::string_view> out;
            for (const auto figure : figures)
                if (text.find(figure) != std::string::npos) out.push_back(figure);
            return out;
        };
        EXPECT_EQ(shown("positions-narrow-scroll", all_position), c.position)
            << h.cx.text_of(h.window, "positions-narrow-scroll");
        h.cx.simulate_click_on(h.window, "tab-history");
        h.cx.advance_clock(std::chrono::milliseconds(100));
        EXPECT_EQ(shown("history-narrow-scroll", all_order), c.order) << h.cx.text_of(h.window, "history-narrow-scroll");
    }
}

TEST(PositionsPanel, ADeskOrderShowsWithinATenthOfASecond) {
    desk_test::DeskHost desk;
    desk.open({});
    desk.set_price(50000);
    desk.cx.advance_clock(std::chrono::milliseconds(100));  // the desk shows the price before the press
    auto [window, view] =
        desk.cx.open_window<PositionsPanel>(pui::Size<pui::Pixels>{pui::px(600), pui::px(300)},
                                            [&](PositionsPanel::Cx& pcx) { return PositionsPanel(pcx, desk.store); });
    desk.cx.simulate_click_on(window, "tab-history");
    desk.press("submit-buy-btn");
    desk.cx.advance_clock(std::chrono::milliseconds(100));
    const auto order = desk.store.lock()->orders().front();
    EXPECT_NE(desk.cx.text_of(window, "ord-row-" + order.id).find("FILLED"), std::string::npos);
    (void)view;
}

}  // namespace

// A card names its market at every width: its first line's parts give way whole (the leverage
// or the order type, then the symbol's quote, the PAPER badge, the side) and its base asset
// stays, cut with "…" only where even it has no room; the button stays whole and keeps its gap.
// The base and the quote are two texts ("BTC /USDT" as read back).
TEST(PositionsPanel, ACardNamesItsMarketAtEveryWidth) {
    struct Case {
        float width;
        std::string_view symbol, position, order;  // the first lines as read back
    };
    const Case cases[] = {
        {480, "BTC/USDT", "PAPER LONG BTC /USDT 10x Close", "PAPER BUY BTC /USDT LMT Cancel"},
        {240, "BTC/USDT", "PAPER LONG BTC /USDT Close", "PAPER BUY BTC /USDT Cancel"},
        {240, "DOGE/USDT:USDT", "PAPER LONG DOGE Close", "PAPER BUY DOGE Cancel"},
        {200, "BTC/USDT", "PAPER LONG BTC Close", "PAPER BUY BTC Cancel"},
        {150, "BTC/USDT", "LONG BTC Close", "BUY BTC Cancel"},
        {150, "1000SATS/USDT", "1000SATS Close", "1000SATS Cancel"},
        {120, "1000SATS/USDT", "1000S… Close", "1000… Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} px, {}", c.width, c.symbol));
        PanelHost h(c.width);
        h.place(OrderSide::BUY, 100, 50, std::string(c.symbol));
        h.place(OrderSide::BUY, 90, 50, std::string(c.symbol), OrderType::LIMIT);
        h.cx.advance_clock(std::chrono::milliseconds(100));
        const std::string position = h.store.lock()->positions().front().id;
        const std::string order = h.store.lock()->orders().front().id;
        auto check = [&](const std::string& line, const std::string& symbol, const std::string& button, std::string_view text) {
            EXPECT_EQ(h.cx.text_of(h.window, line), text);
            const auto a = h.cx.bounds_of(h.window, symbol);
            const auto b = h.cx.bounds_of(h.window, button);
            const auto l = h.cx.bounds_of(h.window, line);
            EXPECT_GE(b.origin.x.value - (a.origin.x.value + a.size.width.value), 6.0f);
            EXPECT_LE(b.origin.x.value + b.size.width.value, l.origin.x.value + l.size.width.value + 0.01f);
        };
        check("pos-card-title-" + position, "pos-card-symbol-" + position, "btn-card-close-" + position, c.position);
        h.cx.simulate_click_on(h.window, "tab-history");
        check("ord-card-title-" + order, "ord-card-symbol-" + order, "btn-card-cancel-ord-" + order, c.order);
    }
}
