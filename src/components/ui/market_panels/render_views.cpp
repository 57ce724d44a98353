// The market panels' views for tools/render-view, on fixed sample data (no network).
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/mpsc.hpp"
#include "platform/ui/testing/eventually.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/market_panels/market_samples.hpp"
#include "src/components/ui/market_panels/order_book_panel.hpp"
#include "src/components/ui/market_panels/tape_panel.hpp"
#include "src/components/ui/market_panels/ticker_panel.hpp"
#include "src/components/ui/market_panels/watchlist_panel.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
namespace rt = platform::runtime;
using namespace orvane::ui;
namespace data = orvane::data;

// The panel in the theme's font, as the pane grid shows it.
template <typename Panel>
struct PanelFrame {
    Entity<Panel> panel;
    AnyElement render(Window&, Context<PanelFrame>& cx) {
        const auto& theme = quenril::Theme::global(cx);
        return into_any_element(
            div().size_full().font_family(theme.font_family).text_color(theme.colors.foreground).child(panel));
    }
};

template <typename Panel, typename Build>
WindowId open_market_panel(TestAppContext& cx, Size<Pixels> size, Build build) {
    return quenril::open_in_root<PanelFrame<Panel>>(
               cx, size,
               [&](Context<PanelFrame<Panel>>& fcx) { return PanelFrame<Panel>{fcx.template new_entity<Panel>(build)}; })
        .first;
}

// A day and a half of hourly closes drifting up to the live price, `scale` times the BTC/USDT
// figures around 67 000.
std::vector<double> sample_closes(double scale) {
    std::vector<double> closes;
    for (int i = 0; i < 36; ++i) {
        const double t = i / 35.0;
        closes.push_back(scale * (66400.0 + 1500.0 * t + 420.0 * std::sin(t * 9.0) + 140.0 * std::sin(t * 31.0)));
    }
    return closes;
}

// A ticker of `symbol` at `scale` times the BTC/USDT figures, its streams filled by hand before
// its first render.
TickerPanel sample_ticker(Context<TickerPanel>& cx, std::shared_ptr<rt::broadcast::Sender<data::TickHandle>>& keep,
                          const std::string& symbol, double scale) {
    static data::SharedTradeStore store;
    auto [tick_tx, tick_rx] = rt::broadcast::channel<data::TickHandle>(16);
    auto [closes_tx, closes_rx] = rt::mpsc::channel<std::vector<double>>(1);
    (void)closes_tx.try_send(sample_closes(scale));
    auto tick = data::UnifiedTick::make("binance", symbol, scale * 67912.35, 0, data::TradeSide::Unknown, 1'700'000'000'000);
    (void)tick_tx.send(std::make_shared<const data::UnifiedTick>(std::move(tick)));
    keep = std::make_shared<rt::broadcast::Sender<data::TickHandle>>(std::move(tick_tx));
    TickerStreams streams{nullptr, std::move(tick_rx), std::move(closes_rx), {}, "http://127.0.0.1:1", store};
    return TickerPanel("binance", symbol, std::move(streams), cx);
}

WindowId open_ticker_of(TestAppContext& cx, Size<Pixels> size, const std::string& symbol, double scale) {
    static std::shared_ptr<rt::broadcast::Sender<data::TickHandle>> keep;
    return open_market_panel<TickerPanel>(cx, size, [&](Context<TickerPanel>& pcx) {
        auto panel = sample_ticker(pcx, keep, symbol, scale);
        panel.set_size(size.width.value, size.height.value);
        return panel;
    });
}

WindowId open_ticker(TestAppContext& cx, Size<Pixels> size) { return open_ticker_of(cx, size, "BTC/USDT", 1); }

// A market priced under a dollar: the price, its high and its low to six places.
WindowId open_sub_dollar_ticker(TestAppContext& cx, Size<Pixels> size) {
    return open_ticker_of(cx, size, "DOGE/USDT", 0.149137 / 67912.35);
}

// A book around `mid` with levels `step` apart, the best bid and ask `gap` either side of it, and
// uneven depth: two heavy bid levels and one heavy ask level.
data::BookHandle sample_book(double mid, double step, double gap) {
    auto book = std::make_shared<data::OrderBookSnapshot>();
    for (int i = 0; i < 60; ++i) {
        const double wave = 0.35 + 0.3 * std::sin(i * 1.7) * std::sin(i * 0.45);
        book->bids.emplace_back(mid - gap - i * step, std::abs(wave) + (i == 3 ? 2.6 : 0) + (i == 9 ? 2.0 : 0));
        book->asks.emplace_back(mid + gap + i * step, std::abs(wave) * 0.9 + (i == 5 ? 2.3 : 0));
    }
    book->timestamp = 1'700'000'000'000;
    return book;
}

WindowId open_book(TestAppContext& cx, Size<Pixels> size, data::BookHandle sample) {
    static std::optional<rt::broadcast::Sender<data::BookHandle>> tx;
    auto [sender, rx] = rt::broadcast::channel<data::BookHandle>(4);
    data::OrderBookFeed feed(std::move(rx));
    (void)sender.send(std::move(sample));
    tx = std::move(sender);
    // The feed takes the book on the runtime.
    platform::ui::eventually([&] { return feed.latest() != nullptr; });
    return open_market_panel<OrderBookPanel>(cx, size, [&](Context<OrderBookPanel>& pcx) {
        auto panel = OrderBookPanel(feed, nullptr, "binance BTC/USDT", "http://127.0.0.1:1", pcx);
        panel.set_size(size.width.value, size.height.value);
        return panel;
    });
}

// Around 67 912, levels 0.7 apart.
WindowId open_order_book(TestAppContext& cx, Size<Pixels> size) { return open_book(cx, size, sample_book(67912.3, 0.7, 0.1)); }

// A market priced under a dollar, levels 0.000015 apart: prices and spread to six places.
WindowId open_sub_dollar_book(TestAppContext& cx, Size<Pixels> size) {
    return open_book(cx, size, sample_book(0.149137, 0.000015, 0.000015));
}

// A market priced under 0.0001, levels 0.00000001 apart: prices and spread to eight places.
WindowId open_micro_price_book(TestAppContext& cx, Size<Pixels> size) {
    return open_book(cx, size, sample_book(0.000012345, 0.00000001, 0.000000005));
}

// Two minutes of trades swinging by `swing` around `price`, their values those of BTC/USDT around
// 67 900 times `worth`: at 1 mostly small, a few whales and one mega trade.
WindowId open_tape_at(TestAppContext& cx, Size<Pixels> size, double price, double swing, double worth = 1) {
    const double scale = price / 67912.3 / worth;
    static std::optional<rt::broadcast::Sender<data::TickHandle>> tx;
    auto [sender, rx] = rt::broadcast::channel<data::TickHandle>(1024);
    data::TickFeed feed(std::move(rx));
    std::size_t sent = 0;
    for (int i = 0; i < 160; ++i) {
        const double amount = i % 37 == 5 ? 0.92 : i % 23 == 7 ? 0.21 : 0.0015 + 0.012 * std::abs(std::sin(i * 2.3));
        const auto side = i % 11 == 4                ? data::TradeSide::Unknown
                          : std::sin(i * 0.9) > -0.1 ? data::TradeSide::Buy
                                                     : data::TradeSide::Sell;
        auto trade = data::UnifiedTick::make("binance", "BTC/USDT", price + swing * std::sin(i * 0.31), amount / scale, side,
                                             1'700'000'000'000 + i * 750);
        if (sender.send(std::make_shared<const data::UnifiedTick>(std::move(trade)))) ++sent;
    }
    tx = std::move(sender);
    platform::ui::eventually([&] { return feed.tick_count() == sent; });
    return open_market_panel<TapePanel>(cx, size, [&](Context<TapePanel>& pcx) {
        auto panel = TapePanel("binance BTC/USDT Trades", feed, "http://127.0.0.1:1", pcx, [](data::SoundKind) {});
        panel.set_size(size.width.value, size.height.value);
        return panel;
    });
}

WindowId open_tape(TestAppContext& cx, Size<Pixels> size) { return open_tape_at(cx, size, 67912.3, 6); }

// A market priced under 0.0001: neighbouring prices stay apart at eight places.
WindowId open_micro_price_tape(TestAppContext& cx, Size<Pixels> size) {
    return open_tape_at(cx, size, 0.00001234, 0.00000004);
}

// A market priced in millionths traded a few hundred units at a time: many trades are worth
// under a cent and read "<$0.01", not "$0.00".
WindowId open_sub_cent_tape(TestAppContext& cx, Size<Pixels> size) {
    return open_tape_at(cx, size, 0.00001234, 0.00000004, 0.00002);
}

// Six starred markets with live values, over the registry's default catalogue (no service);
// with `coin_margined`, BTC of the coin-margined futures too, whose exchange badge is the longest.
WindowId open_watchlist_of(TestAppContext& cx, Size<Pixels> size, bool coin_margined) {
    static data::SharedTradeStore store;
    auto services = data::GatewayServices::system();
    services.rest_base_url = [] { return std::string(); };
    services.trade_store = store;
    WatchlistSources sources{data::GatewayRegistry::create(services), services, std::nullopt};
    return open_market_panel<WatchlistPanel>(cx, size, [&](Context<WatchlistPanel>& pcx) {
        auto panel = WatchlistPanel(std::nullopt, sources, pcx);
        panel.set_size(size.width.value, size.height.value);
        orvane::ui::fill_sample_watchlist(panel);
        if (coin_margined) {
            panel.toggle_favorite("binancecoinm", "BTC/USDT");
            std::lock_guard lock(panel.rows()->mutex);
            for (auto& row : panel.rows()->rows)
                if (row.exchange == "binancecoinm" && row.symbol == "BTC/USDT") {
                    row.price = 67905.1;
                    row.change_24h_percent = 2.38;
                    row.quote_volume_24h = 4.1e8;
                }
        }
        return panel;
    });
}

WindowId open_watchlist(TestAppContext& cx, Size<Pixels> size) { return open_watchlist_of(cx, size, false); }
WindowId open_watchlist_coin_margined(TestAppContext& cx, Size<Pixels> size) { return open_watchlist_of(cx, size, true); }

void type_search(TestAppContext& cx, WindowId window) {
    cx.simulate_mouse_down(window, {px(100), px(14)});
    cx.simulate_mouse_up(window, {px(100), px(14)});
    cx.simulate_input(window, "btc usdt");
    cx.run_until_parked();
}

const bool market_panels_views = quenril::register_views({
    {"ticker", {px(320), px(200)}, open_ticker},
    {"ticker-compact", {px(320), px(80)}, open_ticker},
    // Under a dollar: the 24-hour high and low keep the places of the price, never "0.15" twice.
    {"ticker-sub-dollar", {px(320), px(200)}, open_sub_dollar_ticker},
    {"orderbook", {px(320), px(420)}, open_order_book},
    {"orderbook-side-by-side", {px(520), px(300)}, open_order_book},
    // Levels a few millionths apart: the spread keeps the places of the prices, never "0.0000".
    {"orderbook-sub-dollar", {px(320), px(420)}, open_sub_dollar_book},
    // Under 0.0001: every level keeps a price of its own, to eight places.
    {"orderbook-micro-price", {px(320), px(420)}, open_micro_price_book},
    {"tape", {px(460), px(380)}, open_tape},
    {"tape-micro-price", {px(460), px(380)}, open_micro_price_tape},
    // Trades worth under a cent read "<$0.01" in VALUE, not "$0.00".
    {"tape-sub-cent", {px(460), px(380)}, open_sub_cent_tape},
    // Too narrow for the time beside the price and value: the time column gives way whole.
    {"tape-narrow", {px(170), px(300)}, open_tape},
    // A sliver of a pane: the filters and the status badge have given way whole, the sound and
    // pause buttons stay.
    {"tape-sliver", {px(90), px(300)}, open_tape},
    // Narrower still: the pause button alone, as soon as it fits inside the header's padding.
    {"tape-thread", {px(48), px(200)}, open_tape},
    {"watchlist", {px(420), px(260)}, open_watchlist},
    // A watchlist pane of an 800 x 600 window: no room for 24H % beside the prices, which stay whole.
    {"watchlist-narrow", {px(170), px(260)}, open_watchlist},
    {"watchlist-search", {px(420), px(300)}, open_watchlist, type_search},
    // The longest exchange badge beside a price: it keeps its gap from the figure or gives way.
    {"watchlist-long-badge", {px(420), px(260)}, open_watchlist_coin_margined},
});

}  // namespace
