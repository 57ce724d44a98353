/*
 * Checks the ticker pane from its sums and texts up to a live window. The plain tests call the
 * figure and text functions with fixed input. The fixture's tests open a panel in a test host
 * whose streams talk to a market double: ticks and closes flow into the panel, prices also into
 * the shared trade store. The drawn text is then compared with what those same figure and text
 * functions give. Since data arrives in its own time, live tests pump the host until a condition
 * holds before they read anything.
 */
#include "tests/src/components/ui/market_panels/panel_host.hpp"

#include "platform/runtime/runtime.hpp"
#include "src/components/ui/market_panels/ticker_panel.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <cmath>
#include <limits>
#include <numeric>

namespace {

using namespace market_test;
using namespace orvane::ui;
using orvane::tools::MarketSim;

// Rising closes one apart make the expected base easy to work out: ramp(24, 100) is 100 to 123,
// and ramp(300) is 1 to 300.
std::vector<double> ramp(int n, double from = 1) {
    std::vector<double> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), from);
    return v;
}

TEST(TickerFigures, ChangeIsAgainstThe24thLastCloseAndRangeOverTheLast24) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> closes;
        double price;
        double change;
        bool up;
        double high, low;
    };
    // The price counts in the range along with the closes. With 300 closes the 24th-last is 277,
    // so a price of 554 is (554 - 277) / 277 = 100 % up, the low is 277 and the high is the price
    // itself. With 24 closes from 100 to 123, a price of 50 becomes the low.
    const Case cases[] = {
        {"no closes: 0 and the price twice", {}, 50, 0, true, 50, 50},
        {"fewer than 24: the oldest", {100, 120, 90}, 110, 10, true, 120, 90},
        {"exactly 24: the first", ramp(24, 100), 50, -50, false, 123, 50},
        {"300 closes: the 24th-last, range of the last 24", ramp(300), 554, 100, true, 554, 277},
        {"a base of 0 gives 0, up", {0, 5}, 10, 0, true, 10, 0},
        {"a negative base gives 0", {-3}, 10, 0, true, 10, -3},
        {"a NaN base gives 0; NaN is left out of the range", {nan, 100, nan}, 90, 0, true, 100, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = ticker_figures(c.closes, c.price);
        // The percentage comes out of a division and gets a tolerance; high and low are picked
        // from the input unchanged, so they must match exactly.
        EXPECT_NEAR(f.change_percent, c.change, 1e-9);
        EXPECT_EQ(f.up, c.up);
        EXPECT_EQ(f.high, c.high);
        EXPECT_EQ(f.low, c.low);
    }
}

TEST(TickerTexts, PriceDecimalsChangeAndSymbol) {
    // Decimals grow as the price shrinks, and each limit belongs to the step above it: two from
    // 1000, four from 1, six from 0.0001, eight below that.
    const std::pair<double, const char*> prices[] = {
        {1000, "1000.00"}, {999.5, "999.5000"}, {1, "1.0000"}, {0.0001, "0.000100"}, {0.00009, "0.00009000"}};
    for (const auto& [price, text] : prices) EXPECT_EQ(ticker_price_text(price), text) << price;
    // The range has fewer steps than the price: two decimals from 1 upwards, so 1 reads 1.00 here
    // and 1.0000 as a price. Below 1 it has the same places as the price.
    const std::pair<double, const char*> range[] = {{67912.345, "67912.35"}, {1, "1.00"}, {0.99, "0.990000"}, {0.00009, "0.00009000"}};
    for (const auto& [value, text] : range) EXPECT_EQ(ticker_range_figure(value), text) << value;
    // The arrow agrees with the up flag, and a change of zero carries a plus sign.
    EXPECT_EQ(ticker_change_text({0, true, 0, 0}), "▲ +0.00%");
    EXPECT_EQ(ticker_change_text({-0.4, false, 0, 0}), "▼ -0.40%");
    // A dash is dropped and the letters are raised, while a slash stays in the symbol.
    EXPECT_EQ(ticker_symbol_text("btc-usdt"), "BTCUSDT");
    EXPECT_EQ(ticker_symbol_text("BTC/USDT"), "BTC/USDT");
}

// The double and the store are made before the window and go after it: the panel's streams end
// while what they talk to is still there.
struct TickerLive : ::testing::Test {
    std::unique_ptr<MarketSim> sim = *MarketSim::start({.tick_interval = 50ms});
    orvane::data::SharedTradeStore store;
    // Members are initialised in the order they are declared, so this may use sim and store, which
    // stand above it. The services share the test's store: a price put in through one is seen
    // through the other.
    orvane::data::GatewayServices services = [&] {
        auto s = orvane::data::testing::services_for(sim->base_url());
        s.trade_store = store;
        s.reconnect_delay = 50ms;
        return s;
    }();
    // A refresh period of a day keeps timed fetches out of a test, so a second history request can
    // only be a retry. The short retry pauses keep the failing case quick.
    TickerHistoryTiming timing{.refresh = std::chrono::hours(24), .retry_initial = 50ms, .retry_max = 200ms};
    PanelHost host;

    // The history cache outlives a single test; without this, closes fetched by an earlier test
    // could stand in for a request that the present one expects.
    void SetUp() override { orvane::data::clear_history_cache(); }

    // Reads the services member at the time of the call, so a test that wants other services must
    // replace them before it opens the panel.
    pui::Entity<TickerPanel> open(std::string symbol, float w = 300, float h = 180) {
        auto panel = host.open<TickerPanel>(w, h, [&](pui::Context<TickerPanel>& cx) {
            return TickerPanel("binance", symbol, start_ticker_streams("binance", symbol, services, timing), cx);
        });
        panel.update(host.cx.app(), [&](TickerPanel& p, auto&) { p.set_size(w, h); });
        return panel;
    }
    const TickerPanel& read(const pui::Entity<TickerPanel>& p) { return p.read(host.cx.app()); }
    std::size_t history_requests() {
        std::size_t n = 0;
        // The comparison adds 1 for a history request and 0 for anything else.
        for (const auto& r : sim->requests()) n += r.target.find("/api/v1/ohlcv") != std::string::npos;
        return n;
    }
};

TEST_F(TickerLive, WaitsThenShowsThePriceChangeAndFeedsTheTradeStore) {
    auto panel = open("BTC/USDT");
    // Nothing has been pumped yet, so this is the panel before its first tick.
    EXPECT_NE(host.text("ticker-panel").find("Waiting for connection..."), std::string::npos);
    EXPECT_NE(host.text("ticker-panel").find("Streaming ticker"), std::string::npos);

    // Ticks and closes come separately and in either order, so both are awaited. With 24 closes
    // the change has its full base.
    ASSERT_TRUE(host.pump_until([&] { return !read(panel).loading() && read(panel).history().size() >= 24; }));
    host.cx.run_until_parked();
    const auto& p = read(panel);
    // The double's prices are not known beforehand, so the expected texts are worked out from the
    // tick the panel holds.
    const double price = p.current_tick()->price;
    EXPECT_EQ(store.lock()->last_price("BTC/USDT"), price);
    EXPECT_EQ(host.text("ticker-price"), ticker_price_text(price));
    EXPECT_EQ(host.text("ticker-change"), ticker_change_text(ticker_figures(p.history(), price)));
    EXPECT_EQ(host.text("ticker-symbol"), "BTC/USDT");
    EXPECT_EQ(host.text("ticker-exchange"), "BINANCE");
    EXPECT_TRUE(host.shows("ticker-range"));

    const auto json = p.snapshot_json();
    const auto& object = *json.as_object();
    EXPECT_EQ(*object.find("exchange")->as_string(), "binance");
    // The snapshot carries at most 120 closes: a history of 300 would give 120, one of 50 all 50.
    EXPECT_EQ(object.find("recent_closes")->as_array()->size(), std::min<std::size_t>(120, p.history().size()));
    EXPECT_EQ(*object.find("loading"), platform::json::Value(false));
}

TEST_F(TickerLive, AFailedHistoryFetchIsTriedAgainSoon) {
    sim->fail_http(500, "down", 3);
    auto panel = open("ETH/USDT");
    // Three failures and their pauses: a loaded machine may take its time, the bound is no timing.
    ASSERT_TRUE(host.pump_until([&] { return !read(panel).history().empty(); }, 30s));
    // Two is the least a retry can show: one request that failed and one that brought the closes.
    EXPECT_GE(history_requests(), 2u);
}

TEST_F(TickerLive, TheHistoryTaskEndsWithoutFetchingOnceThePanelIsGone) {
    // The receiving end is moved into an inner scope and destroyed there, so the channel is
    // already closed when the task starts.
    auto [tx, rx] = platform::runtime::mpsc::channel<std::vector<double>>(1);
    { auto gone = std::move(rx); }
    auto config = orvane::data::BridgeConfig::make("binance", "BTC/USDT", services);
    // The task is run to its end right here. If it went on after finding the channel closed, it
    // would sleep until the next refresh, a day away, and this call would not return.
    ASSERT_TRUE(platform::runtime::http_runtime().block_on(
        orvane::data::refresh_history_closes(config, services, std::move(tx), timing)));
    EXPECT_EQ(history_requests(), 0u);
}

TEST_F(TickerLive, ATradeStorePriceShowsAtOnceAndSizesPickTheLayout) {
    // The price must be in the store before the panel is opened: no stream will bring one later,
    // so this is what ends the loading state.
    store.lock()->update_price("SOL/USDT", 142.5);
    // A service that never answers: a paused double still sends each subscription its snapshot and
    // answers the history, and either, coming in between two looks, replaced the store's price.
    services = orvane::data::testing::services_for("http://127.0.0.1:9");
    // The new services come with their own settings, so the test's store has to be put in again.
    services.trade_store = store;
    auto panel = open("SOL/USDT", 300, 90);
    // Changes the size the panel is told, not the window's. The layout is picked from the former,
    // which is why a 300 by 90 window can be used for every size here.
    auto set_size = [&](float w, float h) {
        panel.update(host.cx.app(), [&](TickerPanel& p, pui::Context<TickerPanel>& cx) {
            p.set_size(w, h);
            cx.notify();
        });
        host.cx.run_until_parked();
    };
    set_size(300, 90);
    EXPECT_FALSE(read(panel).loading());
    EXPECT_EQ(host.text("ticker-price"), "142.5000");
    // Without closes there is no base to compare with, which gives 0 and an upward arrow.
    EXPECT_EQ(host.text("ticker-change"), "▲ +0.00%");

    set_size(300, 94.9f);
    EXPECT_FALSE(host.shows("ticker-exchange"));  // compact below 95
    // The height moves by half a pixel from 94.9, just enough for the panel to take the new size.
    set_size(300, 95.4f);
    EXPECT_TRUE(host.shows("ticker-exchange"));
    EXPECT_FALSE(host.shows("ticker-range"));  // needs 170 x 240
    set_size(240, 170);
    EXPECT_TRUE(host.shows("ticker-range"));
    // With no closes the price is both ends of the range.
    EXPECT_EQ(host.text("ticker-range"), "24h H: 142.50 24h L: 142.50");

    set_size(240.4f, 169.6f);  // under half a pixel both ways
    EXPECT_EQ(read(panel).width(), 240);
    // Exactly half a pixel is enough to count as a new size. 240.5 has an exact float value, so it
    // can be compared with equality.
    set_size(240.5f, 170);
    EXPECT_EQ(read(panel).width(), 240.5f);
}

// A market priced under a dollar: two decimals would give its range as 0.15 and 0.15.
TEST_F(TickerLive, ARangeUnderADollarKeepsThePlacesOfThePrice) {
    store.lock()->update_price("DOGE/USDT", 0.149345);
    services = orvane::data::testing::services_for("http://127.0.0.1:9");  // no ticks or closes come
    services.trade_store = store;
    open("DOGE/USDT", 240, 170);
    host.cx.run_until_parked();
    EXPECT_EQ(host.text("ticker-range"), "24h H: 0.149345 24h L: 0.149345");
}

TEST(TickerGuest, WithoutAServiceAddressSaysNoDataFetched) {
    PanelHost host;
    // An address of blanks counts as none. The panel says so at once, without any pumping.
    auto services = orvane::data::testing::services_for("  ");
    orvane::data::SharedTradeStore store;
    services.trade_store = store;
    host.open<TickerPanel>(300, 180, [&](pui::Context<TickerPanel>& cx) {
        return TickerPanel("binance", "XRP/USDT", start_ticker_streams("binance", "XRP/USDT", services), cx);
    });
    EXPECT_NE(host.text("ticker-panel").find("No data fetched"), std::string::npos);
    EXPECT_NE(host.text("ticker-panel").find("Guest session: configure API URL in Settings"), std::string::npos);
}

}  // namespace
