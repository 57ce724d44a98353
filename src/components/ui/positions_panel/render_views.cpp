// Sample renders of the positions pane: a wide table and narrow cards over a book with long and
// short positions of both books, a resting limit order and closed trades.

#include "quenril/src/testing/view_registry.hpp"
#include "src/components/ui/positions_panel/positions_panel.hpp"

namespace {

using namespace platform::ui;
using namespace orvane::ui;
using orvane::data::MarketKind;
using orvane::data::OrderSide;
using orvane::data::OrderType;
using orvane::data::TradeMode;

// 2026-05-12 14:32:05 UTC: the orders' times read the same whenever the sample is drawn.
constexpr std::uint64_t kSampleTime = 1'778'596'325;

orvane::data::SharedTradeStore& sample_store() {
    static orvane::data::SharedTradeStore store(std::make_shared<orvane::data::StillClock>(kSampleTime));
    static const bool filled = [] {
        auto s = store.lock();
        s->update_price("BTC/USDT", 64215.5);
        s->update_price("ETH/USDT", 3120.4);
        s->update_price("SOL/USDT", 142.35);
        (void)s->place_order(TradeMode::PAPER, MarketKind::FUTURES, "BTC/USDT", OrderSide::BUY, OrderType::MARKET, 63100, 1000,
                             10);
        (void)s->place_order(TradeMode::LIVE, MarketKind::FUTURES, "ETH/USDT", OrderSide::SELL, OrderType::MARKET, 3080, 400, 20);
        (void)s->place_order(TradeMode::PAPER, MarketKind::SPOT, "SOL/USDT", OrderSide::BUY, OrderType::MARKET, 138.2, 250, 1);
        // A dollar of bitcoin: a size of a few hundred-thousandths, which must not read as zero.
        (void)s->place_order(TradeMode::PAPER, MarketKind::SPOT, "BTC/USDT", OrderSide::BUY, OrderType::MARKET, 64210, 1, 1);
        // A coin under a dollar: its prices keep their figures.
        s->update_price("DOGE/USDT", 0.1251);
        (void)s->place_order(TradeMode::PAPER, MarketKind::SPOT, "DOGE/USDT", OrderSide::BUY, OrderType::MARKET, 0.1234, 50, 1);
        (void)s->place_order(TradeMode::PAPER, MarketKind::FUTURES, "BTC/USDT", OrderSide::BUY, OrderType::LIMIT, 61500, 500, 5);
        auto closing =
            s->place_order(TradeMode::PAPER, MarketKind::MARGIN, "ETH/USDT", OrderSide::BUY, OrderType::MARKET, 3050, 300, 3);
        for (const auto& p : s->positions()) {
            if (p.market_type == MarketKind::MARGIN) {
                (void)s->close_position(p.id, std::nullopt);
                break;
            }
        }
        (void)closing;
        return true;
    }();
    (void)filled;
    return store;
}

orvane::data::SharedTradeStore& empty_store() {
    static orvane::data::SharedTradeStore store(std::make_shared<orvane::data::StillClock>(kSampleTime));
    return store;
}

WindowId open_positions(TestAppContext& cx, Size<Pixels> size, PositionsTab tab,
                        orvane::data::SharedTradeStore& store = sample_store()) {
    auto [window, panel] = quenril::open_in_root<PositionsPanel>(
        cx, size, [&store](PositionsPanel::Cx& pcx) { return PositionsPanel(pcx, store); });
    panel.update(cx.app(), [&](PositionsPanel& p, PositionsPanel::Cx& pcx) {
        p.set_size(size.width.value, size.height.value, pcx);
        p.active_tab = tab;
    });
    cx.run_until_parked();
    return window;
}

const bool positions_panel_views = quenril::register_views({
    {"positions",
     {px(820), px(300)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_positions(cx, size, PositionsTab::Positions); }},
    {"positions-history",
     {px(820), px(300)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_positions(cx, size, PositionsTab::OrderHistory); }},
    {"positions-narrow",
     {px(360), px(420)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_positions(cx, size, PositionsTab::Positions); }},
    // The order cards of a pane a small window leaves: titles keep a gap to their status.
    {"positions-history-narrow",
     {px(285), px(420)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_positions(cx, size, PositionsTab::OrderHistory); }},
    // Cards too narrow for every figure: each keeps its mark (or its order's price and notional),
    // the others giving way whole; each names its market, its leverage and PAPER or LIVE badge
    // giving way first.
    {"positions-cards-tiny",
     {px(240), px(420)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_positions(cx, size, PositionsTab::Positions); }},
    {"positions-history-cards-tiny",
     {px(240), px(420)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_positions(cx, size, PositionsTab::OrderHistory); }},
    // Cards with room for little more than their market's base asset ("BTC") and their button.
    {"positions-cards-slim",
     {px(150), px(420)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_positions(cx, size, PositionsTab::Positions); }},
    // A fresh book in a pane of the width a trade desk column leaves: the empty state's text wraps
    // inside the pane.
    {"positions-empty",
     {px(450), px(420)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_positions(cx, size, PositionsTab::Positions, empty_store()); }},
    // The same in a pane too low for its icon: the title and text keep clear of the tabs.
    {"positions-empty-low",
     {px(200), px(120)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_positions(cx, size, PositionsTab::Positions, empty_store()); }},
});

}  // namespace
