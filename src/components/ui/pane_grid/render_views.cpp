// The dashboard as a trader keeps it, for tools/render-view: the panes of the seeded workspace
// (the chart, the tape, the watchlist) with an order book, a PAPER trade desk and the positions,
// every one the program's own panel made by the grid, fed with fixed market data (the hourly
// sample market, its trades, its book and its ticker) and a filled paper position. No service is
// asked: the data goes into the very feeds the panes' streams fill, and the sample waits until
// every panel holds it.
//
// "dashboard" is 1280 x 800 in the appearance asked for; "dashboard-dark" is 1920 x 1080 in the
// dark theme whatever the appearance; "dashboard-narrow" puts the panes in cells of an 800 x 600
// window. "pane-picker" is a dashboard of empty panes, one in each look of the module picker
// (cards, tiles, the single button) and a sliver; drawn smaller, each pane takes the look its
// size allows.
#include "platform/ui/testing/eventually.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "src/components/pages/home.hpp"
#include "src/components/ui/market_panels/market_samples.hpp"
#include "src/components/ui/market_panels/watchlist_panel.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"
#include "src/data/pane_layout/pane_grid.hpp"
#include "src/data/trade_store.hpp"
#include "src/samples/chart_samples.hpp"
#include "src/samples/sample_config.hpp"

#include <cmath>
#include <thread>

namespace {

using namespace platform::ui;
namespace data = orvane::data;
using data::Axis;
using data::PaneNode;

constexpr std::size_t kBars = 10000;
constexpr std::int64_t kNowMs =
    orvane::samples::sample_start_ms + static_cast<std::int64_t>(kBars - 1) * orvane::samples::sample_step_ms + 1'800'000;

PaneNode pane(std::string id, std::string type, std::string_view config) {
    return PaneNode{PaneNode::Pane{std::move(id), {std::move(type), *platform::json::from_text<platform::json::Value>(config)}}};
}

PaneNode split(std::string id, Axis axis, float ratio, PaneNode a, PaneNode b) {
    return PaneNode{PaneNode::Split{std::move(id), axis, ratio, std::make_unique<PaneNode>(std::move(a)),
                                    std::make_unique<PaneNode>(std::move(b))}};
}

// The seeded workspace's chart, tape and watchlist on binance BTC/USDT, with the book beside the
// chart, the positions under it and the trade desk over the tape.
PaneNode dashboard_tree() {
    constexpr std::string_view market = R"({"exchange":"binance","symbol":"BTC/USDT"})";
    return split(
        "columns", Axis::Vertical, 0.76f,
        split(
            "left", Axis::Horizontal, 0.64f,
            split("top", Axis::Vertical, 0.74f,
                  pane("chart", "chart", R"({"exchange":"binance","symbol":"BTC/USDT","interval":"1h","type":"candle_solid"})"),
                  pane("book", "orderbook", market)),
            split("bottom", Axis::Vertical, 0.6f, pane("positions", "positions", "{}"), pane("watchlist", "watchlist", market))),
        split("right", Axis::Horizontal, 0.58f,
              pane("desk", "execution", R"({"exchange":"binance","symbol":"BTC/USDT","live_mode":false})"),
              pane("tape", "trades", market)));
}

// The panes as cells of a small window, as a dashboard of every pane gives them: the chart and a
// desk each about 190 px wide beside the book, over the tape and the watchlist. The desk is a
// PAPER one: a LIVE desk's balance answer comes from the program's credential store, whose
// keyring may take any time to answer, so the sample would not draw the same every time.
PaneNode narrow_dashboard_tree() {
    constexpr std::string_view market = R"({"exchange":"binance","symbol":"BTC/USDT"})";
    return split(
        "rows", Axis::Horizontal, 0.55f,
        split("cells", Axis::Vertical, 0.24f,
              pane("chart", "chart", R"({"exchange":"binance","symbol":"BTC/USDT","interval":"15m","type":"candle_solid"})"),
              split("cells-2", Axis::Vertical, 0.33f,
                    pane("desk", "execution", R"({"exchange":"binance","symbol":"BTC/USDT","live_mode":false})"),
                    pane("book", "orderbook", market))),
        split("bottom", Axis::Vertical, 0.5f, pane("tape", "trades", market), pane("watchlist", "watchlist", market)));
}

// The program's book, fresh: one filled paper long on the market a little under the price.
void fill_book(double price) {
    auto store = data::TradeStore::global().lock();
    // The store's calendar stands at the sample's hour, so that what it stamps reads the same every time.
    *store = data::TradeStore(std::make_shared<data::StillClock>(static_cast<std::uint64_t>(kNowMs / 1000)));
    const double entry = std::round(price * 0.994 * 10) / 10;
    store->update_price("BTC/USDT", entry);
    (void)store->place_order(data::TradeMode::PAPER, data::MarketKind::FUTURES, "BTC/USDT", data::OrderSide::BUY,
                             data::OrderType::MARKET, entry, 1000, 10);
    store->update_price("BTC/USDT", price);
}

data::TickHandle tick(double price, double amount, data::TradeSide side, std::int64_t at) {
    return std::make_shared<const data::UnifiedTick>(data::UnifiedTick::make("binance", "BTC/USDT", price, amount, side, at));
}

data::BookHandle book_around(double price) {
    auto book = std::make_shared<data::OrderBookSnapshot>();
    book->exchange = "binance";
    book->symbol = "BTC/USDT";
    for (int i = 0; i < 40; ++i) {
        const double depth = 0.3 + 0.25 * std::abs(std::sin(i * 1.3)) + (i == 4 ? 2.1 : 0) + (i == 11 ? 1.4 : 0);
        book->bids.emplace_back(std::round((price - 0.5 - i * 1.5) * 10) / 10, depth);
        book->asks.emplace_back(std::round((price + 0.5 + i * 1.5) * 10) / 10, depth * 0.85 + (i == 7 ? 1.8 : 0));
    }
    book->timestamp = kNowMs;
    return book;
}

const orvane::ui::PanelRecord* record(const orvane::ui::PaneGridRenderer& grid, std::string_view pane_id) {
    const auto found = grid.panels->find(std::string(pane_id));
    return found == grid.panels->end() ? nullptr : &found->second;
}

// Hands the market to every pane's stream: the candles to the chart's feed, the trades, the book
// and the ticker through the bridge's own channels, as its frames deliver them.
bool feed_market(TestAppContext& cx, const Entity<orvane::ui::PaneGridRenderer>& renderer,
                 std::vector<data::OhlcvCandle> candles) {
    const auto& grid = renderer.read(cx.app());
    const auto* chart = record(grid, "chart");
    const auto* book = record(grid, "book");
    const auto* tape = record(grid, "tape");
    const auto* desk = record(grid, "desk");
    if (!chart || !book || !tape || !desk || !chart->stream || !book->stream || !tape->stream || !desk->stream) return false;
    const double price = candles.back().close;
    chart->stream->candles->merge_history(std::move(candles));
    std::size_t trades = 0;
    for (int i = 0; i < 120; ++i) {
        const double amount = i % 29 == 3 ? 0.84 : i % 17 == 5 ? 0.19 : 0.002 + 0.011 * std::abs(std::sin(i * 2.1));
        const auto side = std::sin(i * 0.7) > -0.15 ? data::TradeSide::Buy : data::TradeSide::Sell;
        trades += tape->stream->bridge.trades_tx().send(
                      tick(std::round((price + 4 * std::sin(i * 0.37)) * 10) / 10, amount, side, kNowMs - (120 - i) * 900))
                      ? 1
                      : 0;
    }
    (void)book->stream->bridge.outlets().book_tx.send(book_around(price));
    (void)desk->stream->bridge.outlets().ticker_tx.send(tick(price, 0, data::TradeSide::Unknown, kNowMs));
    // The feeds take what they are sent on the runtime.
    return platform::ui::eventually(
        [&] {
            return tape->stream->ticks->tick_count() == trades && book->stream->book->latest() &&
                   desk->stream->ticks->tick_count() > 0;
        },
        std::chrono::seconds(10));
}

// The watchlist's rows with the values a stream would have given them.
void fill_watchlist(TestAppContext& cx, const Entity<orvane::ui::PaneGridRenderer>& renderer, double price) {
    const auto* watchlist = record(renderer.read(cx.app()), "watchlist");
    const auto panel = watchlist ? watchlist->view.downcast<orvane::ui::WatchlistPanel>() : std::nullopt;
    if (!panel) return;
    panel->update(cx.app(), [&](orvane::ui::WatchlistPanel& p, Context<orvane::ui::WatchlistPanel>& pcx) {
        orvane::ui::fill_sample_watchlist(p, price);
        pcx.notify();
    });
}

struct PaneGridDashboard {
    Entity<orvane::ui::HomePage> home;
    AnyElement render(Window&, Context<PaneGridDashboard>&) { return into_any_element(home); }
};

std::vector<data::OhlcvCandle> market_candles() {
    std::vector<data::OhlcvCandle> candles;
    const auto sample = orvane::samples::sample_candles(kBars);
    for (const auto& c : *sample) candles.push_back({c.time, c.open, c.high, c.low, c.close, c.volume});
    return candles;
}

WindowId open_market_dashboard(TestAppContext& cx, Size<Pixels> size, bool dark, PaneNode tree = dashboard_tree()) {
    orvane::samples::use_sample_config_folder();
    auto candles = market_candles();
    const double price = candles.back().close;
    // Before the panes are made: each reads the book as it starts.
    fill_book(price);
    orvane::samples::init_chart_sample(cx, kBars);
    if (dark) cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
    auto handles = orvane::ui::new_pane_grid_renderer(cx.app());
    handles.renderer.update(cx.app(), [](orvane::ui::PaneGridRenderer& r, auto&) {
        // No service: the streams start and wait, and the market comes from the sample.
        auto services = data::GatewayServices::system();
        services.rest_base_url = [] { return std::string(); };
        services.ws_url_variable = [] { return std::optional<std::string>(); };
        services.sessions = std::make_shared<data::MemorySessionStore>();
        services.reconnect_delay = std::chrono::hours(1);
        // The sample's own time: the chart draws the same on any date.
        services.wall_clock_ms = [] { return kNowMs; };
        r.services = services;
    });
    data::update_pane_grid(handles.grid, cx.app(), [&](data::PaneGridModel& m) {
        m.set_layout(std::move(tree));
        m.set_focused_pane("chart");
    });
    const WindowId window = quenril::open_in_root<PaneGridDashboard>(cx, size, [&](Context<PaneGridDashboard>&) {
                                return PaneGridDashboard{handles.home};
                            }).first;
    if (feed_market(cx, handles.renderer, std::move(candles))) fill_watchlist(cx, handles.renderer, price);
    // The panels look at their feeds on the clock (the slowest every 250 ms): one second on, every
    // one has drawn what it was given.
    cx.advance_clock(std::chrono::seconds(1));
    cx.run_until_parked();
    return window;
}

// Empty panes: a large one (cards), a middle-sized one (tiles), a small one (the button) and a
// sliver beside it.
WindowId open_empty_panes(TestAppContext& cx, Size<Pixels> size) {
    auto handles = orvane::ui::new_pane_grid_renderer(cx.app());
    auto empty = [](std::string id) { return PaneNode{PaneNode::Pane{std::move(id), {}}}; };
    data::update_pane_grid(handles.grid, cx.app(), [&](data::PaneGridModel& m) {
        m.set_layout(split("columns", Axis::Vertical, 0.55f, empty("cards"),
                           split("right", Axis::Horizontal, 0.55f, empty("tiles"),
                                 split("bottom", Axis::Vertical, 0.8f, empty("button"), empty("sliver")))));
    });
    return quenril::open_in_root<PaneGridDashboard>(cx, size, [&](Context<PaneGridDashboard>&) {
               return PaneGridDashboard{handles.home};
           }).first;
}

const bool pane_grid_views = quenril::register_views({
    {"dashboard",
     {px(1280), px(800)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_market_dashboard(cx, size, false); }},
    {"dashboard-dark",
     {px(1920), px(1080)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_market_dashboard(cx, size, true); }},
    {"dashboard-narrow",
     {px(800), px(600)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_market_dashboard(cx, size, false, narrow_dashboard_tree()); }},
    {"pane-picker", {px(1100), px(640)}, open_empty_panes},
    // Drawn smaller: the sliver's button keeps the first letter of each word, cut with "…"; a
    // sliver narrower still leaves the words out rather than show a bare "…".
    {"pane-picker-small", {px(560), px(360)}, open_empty_panes},
});

}  // namespace
