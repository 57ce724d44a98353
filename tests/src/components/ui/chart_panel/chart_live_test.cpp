// A chart pane of the dashboard against the local market double: the pane grid starts its stream
// and history loaders, the chart panel draws what arrives.
#include "tests/src/components/ui/pane_grid/grid_host.hpp"

#include "platform/log/capture.hpp"
#include "platform/time/time.hpp"
#include "platform/ui/window.hpp"
#include "src/components/ui/chart_panel/chart_pane_kind.hpp"
#include "src/components/ui/chart_panel/chart_panel.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"
#include "src/data/alerts/alert_lines.hpp"
#include "tests/support/gateway_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/market-sim/market_sim.hpp"

namespace {

using namespace grid_test;
using namespace std::chrono_literals;
using orvane::data::testing::gateway::eventually;
using orvane::tools::MarketSim;
using orvane::ui::ChartPanel;
using pui::px;

struct LiveChart : ::testing::Test {
    orvane::testing::TempFolder config{"chart-live"};
    orvane::testing::ScopedEnv env{"APPDATA", config.path().c_str()};
    std::unique_ptr<MarketSim> sim;
    std::optional<GridHost> host;
    // The calendar of the double and the charts' candle lists; empty: the system clock.
    std::function<std::int64_t()> wall_clock;
    std::chrono::milliseconds unsettled_after_close{0};  // the double's

    void SetUp() override {
        orvane::data::clear_history_cache();
        auto started = MarketSim::start(
            {.tick_interval = 20ms, .wall_clock_ms = wall_clock, .unsettled_after_close = unsettled_after_close});
        ASSERT_TRUE(started) << started.error();
        sim = std::move(*started);
        host.emplace(std::nullopt, pui::Size<pui::Pixels>{px(1000), px(600)});
        orvane::ui::register_chart_pane(orvane::ui::pane_module_registry(host->cx.app()));
        host->handles.renderer.update(host->cx.app(), [&](orvane::ui::PaneGridRenderer& r, auto&) {
            r.services = orvane::data::testing::services_for(sim->base_url());
            r.services->wall_clock_ms = wall_clock;
            adjust(*r.services);
        });
        host->install(layout());
    }
    // What a fixture changes in the services before the pane starts.
    virtual void adjust(orvane::data::GatewayServices&) {}
    virtual grid_test::PaneNode layout() { return chart("c"); }
    static grid_test::PaneNode chart(std::string id) {
        return pane(std::move(id), "chart", config_of(R"({"exchange":"binance","symbol":"BTC/USDT","interval":"1m"})"));
    }
    static platform::json::Value config_of(std::string_view text) { return grid_test::config(text); }

    pui::Entity<ChartPanel> panel() {
        return *host->handles.renderer.read(host->cx.app()).panel_for("c")->view.downcast<ChartPanel>();
    }
    const ChartPanel& read() { return panel().read(host->cx.app()); }
    // Lets virtual time pass in the repaint task's steps until `condition` holds.
    template <typename F>
    bool within(F condition) {
        return eventually([&] {
            host->cx.advance_clock(250ms);
            return condition();
        });
    }
};

TEST_F(LiveChart, CandlesStreamInRepaintWithinAQuarterSecondAndPageHistory) {
    ASSERT_TRUE(within([&] { return host->shows("main_legend_row"); }));
    EXPECT_EQ(read().symbol, "BTC/USDT");

    // A new kline is on screen after one tick of the repaint task.
    auto shown_close = [&] {
        const auto close = read().candle_feed->candles().back().close;
        return host->cx.text_of(host->window, "main_legend_row").find(orvane::data::format_chart_price(close, std::nullopt)) !=
               std::string::npos;
    };
    sim->set_paused(true);
    std::this_thread::sleep_for(100ms);
    host->cx.advance_clock(250ms);
    EXPECT_TRUE(shown_close());
    const auto seen = read().candle_feed->last_update_ms();
    sim->set_paused(false);
    ASSERT_TRUE(eventually([&] { return read().candle_feed->last_update_ms() != seen; }));
    sim->set_paused(true);
    std::this_thread::sleep_for(100ms);
    host->cx.advance_clock(250ms);
    EXPECT_TRUE(shown_close());
    sim->set_paused(false);

    // The agent's snapshot carries at most 120 candles of the pane.
    const auto snapshot = host->handles.renderer.read(host->cx.app()).market_data_snapshot(host->cx.app());
    const auto& charts = *snapshot.find("charts")->as_array();
    ASSERT_EQ(charts.size(), 1u);
    const auto text = platform::json::to_text(charts[0]);
    EXPECT_NE(text.find(R"("loading":false)"), std::string::npos) << text.substr(0, 200);

    // Scrolling to the oldest candle pages older history in, keeping the bars in view.
    const auto oldest = read().candle_feed->candles().front().timestamp;
    panel().update(host->cx.app(), [](ChartPanel& p, ChartPanel::Cx& cx) {
        p.chart_state.follow_live = false;
        p.chart_state.offset = 0;
        cx.notify();
    });
    ASSERT_TRUE(within([&] { return read().oldest_bar_ts < oldest; }));
    EXPECT_GT(read().chart_state.offset, 0.0);
    bool asked_before_oldest = false;
    for (const auto& r : sim->requests()) asked_before_oldest |= r.target.find(std::to_string(oldest - 1)) != std::string::npos;
    EXPECT_TRUE(asked_before_oldest) << "the page ends 1 ms before the oldest candle";
}

// While the market is still, the clock's second moves only the chart's countdown: the chart pane
// is drawn alone, not the grid and headers around it.
TEST_F(LiveChart, TheCountdownTicksWithThePaneDrawnAlone) {
    ASSERT_TRUE(within([&] { return host->shows("main_legend_row"); }));
    sim->set_paused(true);
    std::this_thread::sleep_for(100ms);
    host->cx.advance_clock(250ms);
    const pui::Window& window = host->cx.window(host->window);
    const auto alone = window.frames_drawn_alone();
    EXPECT_TRUE(within([&] { return window.frames_drawn_alone() > alone; }));
}

TEST_F(LiveChart, TheDrawingsMenuArmsAToolAndFocusesTheChart) {
    ASSERT_TRUE(within([&] { return host->shows("main_legend_row"); }));
    host->cx.simulate_click_on(host->window, "chart-drawings-c");
    ASSERT_TRUE(host->shows("popup-menu"));
    host->cx.simulate_click_on(host->window, "popup-menu/items/2");  // "Trendline"
    EXPECT_EQ(read().armed_tool, orvane::klinechart::DrawingTool::Trendline);
    EXPECT_TRUE(host->cx.text_of(host->window, "chart-drawings-c").find("Trend") != std::string::npos);
    host->cx.simulate_keystrokes(host->window, "escape");
    EXPECT_FALSE(read().armed_tool) << "the chart has the keyboard";

    host->cx.simulate_click_on(host->window, "chart-view-c");
    host->cx.simulate_click_on(host->window, "popup-menu/items/0");  // "Horizontal grid (G)"
    EXPECT_TRUE(read().show_grid);
}

// A dashboard of three minute charts of one market, on a calendar a test moves into the next
// minute.
struct ChartsOfOneMarket : LiveChart {
    // Shared with the double's threads and the bridges' tasks, which may outlive the fixture.
    struct Calendar {
        std::atomic<std::int64_t> jumped{0};
        std::atomic<std::int64_t> stopped_at{0};  // when set, the time it shows
        std::int64_t second_one = 0;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

        std::int64_t now() const {
            if (const std::int64_t stopped = stopped_at.load()) return stopped;
            const auto elapsed = std::chrono::steady_clock::now() - started;
            return second_one + jumped.load() + std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
        }
    };
    std::shared_ptr<Calendar> calendar = std::make_shared<Calendar>();

    ChartsOfOneMarket() {
        const std::int64_t now = platform::time::unix_now_ms();
        calendar->second_one = now - now % 60'000 + 1'000;  // no bar opens until the test moves it
        wall_clock = [calendar = calendar] { return calendar->now(); };
        // A page asked for in a bar's first moments holds the closed bar before its last word.
        unsettled_after_close = orvane::data::kBarSettleDelay;
    }
    // A bridge that loses the double is back at once.
    void adjust(orvane::data::GatewayServices& services) override { services.reconnect_delay = 50ms; }
    grid_test::PaneNode layout() override {
        return split("s", Axis::Vertical, 0.5f, chart("a"), split("r", Axis::Horizontal, 0.5f, chart("b"), chart("c")));
    }
    const ChartPanel& chart_panel(std::string_view id) {
        return host->handles.renderer.read(host->cx.app()).panel_for(id)->view.downcast<ChartPanel>()->read(host->cx.app());
    }
    // Every chart has its first page and no older page on its way, every bridge its first
    // session (one that a dropped connection ends, and so a refetch follows), and the double
    // records the market's minute bars (from the first kline subscription on).
    bool loaded() {
        if (sim->open_connections() != 3 || sim->candles("binance", "BTC/USDT", "1m").empty()) return false;
        for (auto id : {"a", "b", "c"}) {
            if (!host->handles.renderer.read(host->cx.app()).panel_for(id)) return false;
            const ChartPanel& chart = chart_panel(id);
            if (chart.candle_feed->candle_count() == 0 || chart.oldest_bar_ts == 0 || chart.history_loading) return false;
        }
        return orvane::data::history_waiters() == 0;
    }
    // The bar that closed when `open` opened, as the chart's feed holds it (a zero candle when
    // it holds none).
    orvane::data::OhlcvCandle bar_before(std::string_view id, std::int64_t open) {
        const auto candles = chart_panel(id).candle_feed->candles();
        for (auto c = candles.rbegin(); c != candles.rend(); ++c)
            if (c->timestamp == open - 60'000) return *c;
        return {};
    }
    // The double's bar that closed when `open` opened, as it settled it.
    orvane::data::OhlcvCandle final_bar_before(std::int64_t open) const {
        for (const auto& candle : sim->candles("binance", "BTC/USDT", "1m"))
            if (candle.timestamp == open - 60'000) return candle;
        return {};
    }
    // How many times the bridges have published their newest page again.
    static std::size_t refetched(const platform::log::Capture& capture) {
        const auto records = capture.records();
        return std::count_if(records.begin(), records.end(),
                             [](const auto& r) { return r.message.ends_with("recent candles fetched again"); });
    }
    // Pages without an end time: a narrow chart also pages older history in.
    std::size_t latest_page_requests() const {
        std::size_t n = 0;
        for (const auto& r : sim->requests())
            n += r.target.starts_with("/api/v1/ohlcv") && r.target.find("&until=") == std::string::npos ? 1 : 0;
        return n;
    }
    // Where the `n`th of them (from 0) stands among every request the double saw.
    std::size_t latest_page_request(std::size_t n) const {
        const auto requests = sim->requests();
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const auto& r = requests[i];
            if (r.target.starts_with("/api/v1/ohlcv") && r.target.find("&until=") == std::string::npos && n-- == 0) return i;
        }
        return requests.size();
    }
};

// Each chart asks for the latest page again when a bar opens: the three ask the service once.
TEST_F(ChartsOfOneMarket, ABarOpeningSendsOneHistoryRequest) {
    ASSERT_TRUE(within([&] { return loaded(); }));
    EXPECT_EQ(latest_page_requests(), 1u) << "the three first pages";
    sim->hold_http(true);
    calendar->jumped += 60'000;
    ASSERT_TRUE(within([&] { return orvane::data::history_waiters() == 3; }));
    sim->hold_http(false);
    ASSERT_TRUE(eventually([&] { return orvane::data::history_waiters() == 0; }));
    EXPECT_EQ(latest_page_requests(), 2u);
}

// The double drops every connection as a bar opens: each bridge asks for the newest page again
// as it reconnects, before the service has settled the bar that closed, and the three share one
// request, answered with the closed bar not yet final. The charts' reload when they see the bar
// takes no part in it but asks once more, once the bar has settled. The bridges' page comes last,
// and every chart still ends with the closed bar as the double reported it.
TEST_F(ChartsOfOneMarket, AReloadAfterAReconnectionAsTheBarOpensAsksAgain) {
    ASSERT_TRUE(within([&] { return loaded(); }));
    ASSERT_EQ(latest_page_requests(), 1u);
    platform::log::Capture capture;
    sim->hold_http(true);
    const std::int64_t open = calendar->now() / 60'000 * 60'000 + 60'000;
    calendar->stopped_at = open + 100;
    sim->drop_connections();
    // No frame is drawn while the bridges come back, so no chart has seen the bar yet.
    ASSERT_TRUE(eventually([&] { return orvane::data::history_waiters() == 3; }));
    EXPECT_TRUE(eventually([&] { return latest_page_requests() == 2; })) << "the bridges' refetches: " << latest_page_requests();
    calendar->stopped_at = open + orvane::data::kBarSettleDelay.count();
    ASSERT_TRUE(within([&] { return orvane::data::history_waiters() == 6; }));
    EXPECT_TRUE(eventually([&] { return latest_page_requests() == 3; })) << "the charts' reloads: " << latest_page_requests();
    sim->release_http(latest_page_request(2));
    ASSERT_TRUE(eventually([&] { return orvane::data::history_waiters() == 3; }));
    sim->release_http(latest_page_request(1));
    ASSERT_TRUE(eventually([&] { return orvane::data::history_waiters() == 0; }));
    sim->hold_http(false);
    EXPECT_EQ(latest_page_requests(), 3u);
    // The bridges have published their page again.
    ASSERT_TRUE(eventually([&] { return refetched(capture) == 3; }));

    std::optional<orvane::data::OhlcvCandle> closed;
    for (const auto& candle : sim->candles("binance", "BTC/USDT", "1m"))
        if (candle.timestamp == open - 60'000) closed = candle;
    ASSERT_TRUE(closed);
    for (auto id : {"a", "b", "c"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(within([&] { return chart_panel(id).newest_bar_ts == open; }));
        const auto candles = chart_panel(id).candle_feed->candles();
        ASSERT_GE(candles.size(), 2u);
        const auto& last_closed = candles[candles.size() - 2];
        EXPECT_EQ(last_closed.timestamp, closed->timestamp);
        EXPECT_DOUBLE_EQ(last_closed.open, closed->open);
        EXPECT_DOUBLE_EQ(last_closed.high, closed->high);
        EXPECT_DOUBLE_EQ(last_closed.low, closed->low);
        EXPECT_DOUBLE_EQ(last_closed.close, closed->close);
    }
}

// The bridges reconnect as a bar opens and their early page, with the closed bar not yet final,
// reaches the charts first; the charts' reload once the bar has settled brings its final values.
// The bridges' page handed on again after that (each replays it to every subscriber, as a late
// task would publish it) is older than the reload's, and every chart keeps the final bar.
TEST_F(ChartsOfOneMarket, TheFinalBarOutlivesTheBridgesEarlierPage) {
    ASSERT_TRUE(within([&] { return loaded(); }));
    ASSERT_EQ(latest_page_requests(), 1u);
    platform::log::Capture capture;
    sim->hold_http(true);
    const std::int64_t open = calendar->now() / 60'000 * 60'000 + 60'000;
    calendar->stopped_at = open + 100;
    sim->drop_connections();
    ASSERT_TRUE(eventually([&] { return orvane::data::history_waiters() == 3; }));
    ASSERT_TRUE(eventually([&] { return latest_page_requests() == 2; })) << "the bridges' refetches: " << latest_page_requests();
    sim->release_http(latest_page_request(1));
    ASSERT_TRUE(eventually([&] { return refetched(capture) == 3; }));
    const auto final_bar = final_bar_before(open);
    ASSERT_EQ(final_bar.timestamp, open - 60'000);
    for (auto id : {"a", "b", "c"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(eventually([&] { return bar_before(id, open).timestamp == final_bar.timestamp; }));
        EXPECT_NE(bar_before(id, open), final_bar) << "the early page is on the chart";
    }

    calendar->stopped_at = open + orvane::data::kBarSettleDelay.count();
    ASSERT_TRUE(within([&] { return orvane::data::history_waiters() == 3; }));
    ASSERT_TRUE(eventually([&] { return latest_page_requests() == 3; })) << "the charts' reloads: " << latest_page_requests();
    sim->release_http(latest_page_request(2));
    ASSERT_TRUE(eventually([&] { return orvane::data::history_waiters() == 0; }));
    sim->hold_http(false);
    for (auto id : {"a", "b", "c"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(eventually([&] { return bar_before(id, open) == final_bar; }));
    }

    for (auto id : {"a", "b", "c"}) {
        SCOPED_TRACE(id);
        const auto& stream = host->handles.renderer.read(host->cx.app()).panel_for(id)->stream;
        (void)stream->bridge.subscribe_candles();
        // A kline after the replay with a volume no trade gives: once it shows, the feed has
        // taken the replay.
        auto kline = chart_panel(id).candle_feed->candles().back();
        kline.volume = 1e12;
        (void)stream->bridge.outlets().candles_tx.send(
            std::make_shared<const orvane::data::CandleList>(orvane::data::CandleList{{kline}}));
        ASSERT_TRUE(eventually([&] { return chart_panel(id).candle_feed->candles().back().volume == 1e12; }));
        EXPECT_EQ(bar_before(id, open), final_bar);
    }
}

// The service answers history with an error and the stream cannot be reached: the pane says so
// with the fetch's text instead of loading for ever.
struct UnreachableChart : LiveChart {
    void adjust(orvane::data::GatewayServices& services) override {
        sim->fail_http(500, R"({"message":"down"})", 1000);
        services.ws_url_variable = [] { return std::optional<std::string>("ws://127.0.0.1:9/ws"); };
    }
};

TEST_F(UnreachableChart, AFailedFirstHistoryShowsTheConnectionError) {
    ASSERT_TRUE(within([&] { return host->cx.text_of(host->window, "chart_status_title") == "CONNECTION ERROR"; }))
        << host->cx.text_of(host->window, "chart_status_title");
    EXPECT_EQ(host->cx.text_of(host->window, "chart_status_detail"),
              "OHLCV history fetch failed: HTTP 500 Internal Server Error: down");
}

}  // namespace
