#include "tests/src/components/ui/pane_grid/grid_host.hpp"

#include "platform/runtime/mpsc.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "tests/support/gateway_fixture.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <map>
#include <set>

namespace {

using namespace grid_test;
using namespace orvane::ui;
using orvane::data::testing::gateway::eventually;
using orvane::tools::MarketSim;
using pui::px;

// A panel that shows what it was built for and counts what the grid told it.
struct TestPanel {
    std::string label;
    float width = 0, height = 0;
    // Counts calls of the resize hook only. The size given at creation does not count, so a fresh
    // panel stands at 0.
    int resizes = 0;
    // Stays empty until the module's update hook runs.
    std::string style;
    bool hovered = false;
    pui::AnyElement render(pui::Window&, pui::Context<TestPanel>& cx) {
        // The element fills the pane's body, so the pointer anywhere over the body counts as over
        // the panel.
        return pui::into_any_element(
            pui::div()
                .id("test-panel")
                .size_full()
                .on_hover(cx.listener(
                    [](TestPanel& p, const bool& over, pui::Window&, pui::Context<TestPanel>&) { p.hovered = over; }))
                .child(label));
    }
};

// Shared by all the modules registered here. The label records the market the panel was built for,
// such as "orderbook binance BTC/USDT", so a test can tell from the drawn text which panel a pane
// shows.
pui::AnyView make_panel(const PaneModuleContext& context, pui::App& app) {
    return app.new_entity<TestPanel>([&](pui::Context<TestPanel>&) {
        return TestPanel{context.type + " " + context.exchange + " " + context.symbol, context.width, context.height};
    });
}

// Works only for views made by make_panel, as the downcast expects a TestPanel. The tests use the
// reference for reading; changes go through the hooks and listeners.
TestPanel& panel_of(pui::App& app, const PanelRecord& record) {
    return const_cast<TestPanel&>(record.view.downcast<TestPanel>()->read(app));
}

void register_test_panels(pui::App& app) {
    auto& registry = pane_module_registry(app);
    // The record already holds the new size when the hook is called; the panel copies it from
    // there.
    auto resize = [](PanelRecord& record, pui::App& app) {
        record.view.downcast<TestPanel>()->update(app, [&](TestPanel& p, auto&) {
            p.width = record.width;
            p.height = record.height;
            ++p.resizes;
        });
    };
    // The chart type is left out of the reuse key on purpose: a change of style reaches the living
    // panel through update, while a change of exchange, symbol or timeframe gives a new key and so
    // a new panel.
    registry.add({.name = "chart",
                  .types = {"chart"},
                  .stream = PaneStreamKind::Chart,
                  .reuse_key =
                      [](const PaneModuleContext& c) {
                          // The snapshot hook below reports the third entry, so the order matters:
                          // an interval of "4h" appears there as the chart's data.
                          return std::vector{c.exchange, c.symbol, c.timeframe};
                      },
                  .create = make_panel,
                  .update =
                      [](PanelRecord& record, const PaneModuleContext& c, pui::App& app) {
                          record.view.downcast<TestPanel>()->update(
                              app, [&](TestPanel& p, auto&) { p.style = c.text("type", "candle_solid"); });
                      },
                  .resize = resize,
                  .snapshot_array = "charts",
                  .snapshot_type = "chart",
                  .snapshot = [](const PanelRecord& record, pui::App&) -> platform::json::Value { return record.key[2]; }});
    registry.add({.name = "orderbook",
                  .types = {"orderbook"},
                  .reuse_key =
                      [](const PaneModuleContext& c) {
                          // Only a number replaces the default. The string "50" leaves the key at
                          // "20", the same as the number 20, while the number 50 makes it "50".
                          std::string limit = "20";
                          if (c.config)
                              if (const auto* v = c.config->as_object()->find("limit"); v && v->is_number())
                                  limit = platform::json::to_text(*v);
                          return std::vector{c.exchange, c.symbol, limit};
                      },
                  .create = make_panel,
                  .resize = resize});
    // Both names belong to one module, and without a reuse key nothing in the market or config is
    // compared.
    registry.add({.name = "tape", .types = {"trades", "tape"}, .create = make_panel});
}

struct Bodies : ::testing::Test {
    // Starts without a layout, so no pane asks for a panel before SetUp has registered the modules
    // and handed over the services.
    GridHost host{std::nullopt, {px(1000), px(600)}};
    void SetUp() override {
        register_test_panels(host.cx.app());
        host.handles.renderer.update(host.cx.app(), [&](PaneGridRenderer& r, auto&) { r.services = services; });
    }
    // Null when the pane has no panel, which is how the tests see that one was dropped or never
    // built.
    const PanelRecord* record(std::string_view pane) { return host.handles.renderer.read(host.cx.app()).panel_for(pane); }
    std::optional<pui::EntityId> view_of(std::string_view pane) {
        const auto* r = record(pane);
        return r ? std::optional(r->view.entity_id()) : std::nullopt;
    }
    // A REST address nobody answers on: streams start and fail quietly.
    orvane::data::GatewayServices services = orvane::data::testing::services_for("http://127.0.0.1:9");
};

TEST_F(Bodies, PanelsAreReusedUntilTheirMarketChangesAndPrunedWithTheirPane) {
    host.install(split("s", Axis::Vertical, 0.5f, pane("c", "chart", config(R"({"timeframe":"5m","interval":"15m"})")),
                       split("t", Axis::Horizontal, 0.5f, pane("o", "orderbook", config(R"({"limit":"50"})")),
                             pane("d", "depth", config(R"({"limit":20})")))));
    // Where both are stored, "interval" wins over "timeframe".
    EXPECT_EQ(record("c")->stream->config.timeframe, "15m");
    EXPECT_EQ(record("o")->key, record("d")->key) << "a string limit counts as 20; a stored depth pane is the order book";
    const auto chart = view_of("c");
    const auto book = view_of("o");

    // A style change keeps the panel and tells it; an interval change rebuilds it.
    register_home_view(host.cx.app(), host.handles.home);
    send_home_command(host.cx.app(), UpdateConfig{"c", config(R"({"type":"ohlc"})")});
    // The config changes from a string to a number, but both give the key entry "20", so the book
    // below must be the same entity.
    send_home_command(host.cx.app(), UpdateConfig{"o", config(R"({"limit":20})")});
    // Commands and the redraw they cause must run to the end before the records are read.
    host.cx.run_until_parked();
    EXPECT_EQ(view_of("c"), chart);
    EXPECT_EQ(panel_of(host.cx.app(), *record("c")).style, "ohlc");
    EXPECT_EQ(view_of("o"), book);
    send_home_command(host.cx.app(), UpdateConfig{"c", config(R"({"interval":"1h"})")});
    send_home_command(host.cx.app(), UpdateConfig{"o", config(R"({"limit":50})")});
    host.cx.run_until_parked();
    EXPECT_NE(view_of("c"), chart);
    EXPECT_NE(view_of("o"), book);

    // A pane that changes kind loses its panel at once; letter case does not matter.
    send_home_command(host.cx.app(), SetModuleKind{"o", "ticker"});
    host.cx.run_until_parked();
    // No module is registered for "ticker", so the record goes away and the body falls back to the
    // kind's name.
    EXPECT_FALSE(record("o"));
    EXPECT_EQ(host.cx.text_of(host.window, "pane-body-o"), "ticker");
    send_home_command(host.cx.app(), SetModuleKind{"d", "Tape"});
    host.cx.run_until_parked();
    send_home_command(host.cx.app(), SetModuleKind{"d", "TRADES"});
    host.cx.run_until_parked();
    // Taken after the change to "TRADES", so the comparison below covers both another name of the
    // module and another letter case.
    const auto tape = view_of("d");
    send_home_command(host.cx.app(), SetModuleKind{"d", "tape"});
    host.cx.run_until_parked();
    EXPECT_EQ(view_of("d"), tape);
    send_home_command(host.cx.app(), ClosePane{"d"});
    host.cx.run_until_parked();
    EXPECT_FALSE(record("d"));
}

// The pane ids stay where they are and the contents trade places, so each view must turn up under
// the other id. Looking panels up by pane id alone would rebuild both and lose their state.
TEST_F(Bodies, SwappedPanesKeepTheirLivePanels) {
    host.install(split("s", Axis::Vertical, 0.5f, pane("o", "orderbook"), pane("t", "trades")));
    const auto book = view_of("o");
    const auto tape = view_of("t");
    register_home_view(host.cx.app(), host.handles.home);
    send_home_command(host.cx.app(), SwapPanes{"o", "t"});
    host.cx.run_until_parked();
    EXPECT_EQ(view_of("t"), book);
    EXPECT_EQ(view_of("o"), tape);
    EXPECT_EQ(host.cx.text_of(host.window, "pane-body-t"), "orderbook binance BTC/USDT");
}

// A pane's title dragged onto the chart and dropped there swaps them: the chart, now under the
// other pane and away from the pointer, hears that the pointer left it.
TEST_F(Bodies, APanelSwappedAwayFromUnderThePointerIsNoLongerHovered) {
    host.install(split("s", Axis::Vertical, 0.5f, pane("c", "chart"), pane("o", "orderbook")));
    const auto chart = view_of("c");
    const auto from = host.cx.bounds_of(host.window, "titlebar-o").origin + pui::Point<pui::Pixels>{px(20), px(10)};
    host.cx.simulate_mouse_down(host.window, from);
    // This move starts the drag, so it comes before the drop zone is looked up.
    host.cx.simulate_mouse_move(host.window, from + pui::Point<pui::Pixels>{px(-30), px(30)}, pui::MouseButton::Left);
    const auto drop = host.cx.center_of(host.window, "drop-zone-c-center");
    host.cx.simulate_mouse_move(host.window, drop, pui::MouseButton::Left);
    ASSERT_TRUE(panel_of(host.cx.app(), *record("c")).hovered) << "the chart is under the pointer while the pane is dragged";
    // The pointer does not move again after the release. The hover change has to come from the new
    // layout being drawn under a resting pointer.
    host.cx.simulate_mouse_up(host.window, drop);
    host.cx.run_until_parked();
    // The chart now sits under "o"; the checks below depend on the swap having happened.
    ASSERT_EQ(view_of("o"), chart);
    EXPECT_FALSE(panel_of(host.cx.app(), *record("o")).hovered);
    EXPECT_TRUE(panel_of(host.cx.app(), *record("c")).hovered) << "the order book now under the pointer";
}

TEST_F(Bodies, APanelIsResizedOnlyForHalfAPixel) {
    host.install(pane("o", "orderbook"));
    // The reference is held across the resizes, so the count belongs to this one panel.
    auto& panel = panel_of(host.cx.app(), *record("o"));
    // The grid's box inside its 4 px padding, less the pane's padding and title bar.
    EXPECT_FLOAT_EQ(panel.width, 1000 - 8 - 6);
    // 600 - 8 - 39 gives 553; the width above comes to 986.
    EXPECT_FLOAT_EQ(panel.height, 600 - 8 - 39);
    // Both sides grow by 0.4 px, less than the threshold, so the panel is not told.
    host.cx.platform_window(host.window).resize({px(1000.4f), px(600.4f)});
    host.cx.refresh(host.window);
    host.cx.run_until_parked();
    EXPECT_EQ(panel.resizes, 0);
    // The height is now exactly 0.5 px from the 600 the panel was last told, though only 0.1 px
    // from the previous frame. The call that follows shows that the limit is inclusive and that
    // small steps add up instead of being forgotten.
    host.cx.platform_window(host.window).resize({px(1000.0f), px(600.5f)});
    host.cx.refresh(host.window);
    host.cx.run_until_parked();
    EXPECT_EQ(panel.resizes, 1);
    EXPECT_FLOAT_EQ(panel.height, 600.5f - 8 - 39);
}

TEST_F(Bodies, AnUnregisteredKindShowsItsNameAndTheTitleBarStillWorks) {
    host.install(split("s", Axis::Vertical, 0.5f, pane("h", "HeatMap"), pane("e", "empty")));
    // The name is shown as stored, with its own letter case.
    EXPECT_EQ(host.cx.text_of(host.window, "pane-body-h"), "HeatMap");
    EXPECT_FALSE(record("h"));
    host.cx.simulate_click_on(host.window, "close-h");
    EXPECT_FALSE(host.shows("pane-container-h"));
}

// A panel learns which dashboard it is placed in (the agent pane names it in its requests and
// aims its directives at it): the one whose layout the grid was given last.
TEST_F(Bodies, APanelIsBuiltForTheDashboardWhoseLayoutTheGridShows) {
    std::vector<std::optional<std::string>> built_for;
    pane_module_registry(host.cx.app())
        .add({.name = "probe", .types = {"probe"}, .create = [&](const PaneModuleContext& context, pui::App& app) {
                  // Runs once for each panel built, so the list shows both the dashboard and the
                  // number of builds.
                  built_for.push_back(context.dashboard_id);
                  return make_panel(context, app);
              }});
    for (const char* id : {"Main.orvane.json", "Desk/Scalping.orvane.json"}) {
        // The layout and its dashboard id are applied in one update, so the panel is built with
        // the id already in place.
        orvane::data::update_pane_grid(host.handles.grid, host.cx.app(), [&](orvane::data::PaneGridModel& m) {
            orvane::data::apply_module_json_to_grid(m, config(R"({"kind":"pane","id":"a","data":{"type":"probe"}})"), id);
        });
        host.cx.run_until_parked();
        host.install(pane("e", "empty"));  // the next layout's probe is a new panel
    }
    EXPECT_EQ(built_for, (std::vector<std::optional<std::string>>{"Main.orvane.json", "Desk/Scalping.orvane.json"}));
}

TEST_F(Bodies, TheMarketSnapshotListsEachReportingPanel) {
    // A pane without a panel adds nothing, yet the snapshot still carries every array, empty.
    host.install(pane("x", "HeatMap"));
    EXPECT_EQ(platform::json::to_text(
                  platform::json::Value(host.handles.renderer.read(host.cx.app()).market_data_snapshot(host.cx.app()))),
              R"({"tickers":[],"charts":[],"order_books":[],"tape":[],"news":[],"fear_greed":[]})");
    // The order book module registered here has no snapshot hook, so its array stays empty
    // although the panel is live.
    host.install(split("s", Axis::Vertical, 0.5f, pane("c", "chart", config(R"({"interval":"4h"})")), pane("o", "orderbook")));
    EXPECT_EQ(
        platform::json::to_text(
            platform::json::Value(host.handles.renderer.read(host.cx.app()).market_data_snapshot(host.cx.app()))),
        R"({"tickers":[],"charts":[{"pane_id":"c","type":"chart","data":"4h"}],"order_books":[],"tape":[],"news":[],"fear_greed":[]})");
}

TEST(CachePruning, KeepsOnlyTheKeysStillNeeded) {
    std::map<std::string, int> charts{{"k1", 1}, {"k2", 2}, {"k3", 3}};
    // Only the keys of the second map count. "k2" keeps its own value 2 rather than taking 0, and
    // "k4" is not added.
    prune_agent_chart_views(charts, std::map<std::string, int>{{"k2", 0}, {"k4", 0}});
    EXPECT_EQ(charts, (std::map<std::string, int>{{"k2", 2}}));
    std::map<std::string, int> streams{{"binance:BTC/USDT", 1}};
    prune_watchlist_streams(streams, std::set<std::string>{});
    EXPECT_TRUE(streams.empty());
}

// ---- streams against the market double ----------------------------------------------------

struct Streams : ::testing::Test {
    void SetUp() override {
        // The cache outlives a single test; left filled, it could answer with candles an earlier
        // test had loaded.
        orvane::data::clear_history_cache();
        auto started = MarketSim::start({.tick_interval = std::chrono::milliseconds(20)});
        // A failed start ends SetUp here, before the result is dereferenced, and GoogleTest then
        // skips the test body.
        ASSERT_TRUE(started) << started.error();
        sim = std::move(*started);
        services = orvane::data::testing::services_for(sim->base_url());
        services.trade_store = store;
    }
    orvane::data::SharedTradeStore store;
    // Counts the frames the simulator received that contain the text. It is a plain substring
    // search, so key order and spacing must match what the client sends.
    std::size_t frames_with(std::string_view text) {
        std::size_t n = 0;
        for (const auto& f : sim->client_frames()) n += f.find(text) != std::string::npos;
        return n;
    }
    // Declared before the services, so it is destroyed after them. The streams are locals of the
    // test bodies and end earlier still.
    std::unique_ptr<MarketSim> sim;
    orvane::data::GatewayServices services;
};

TEST_F(Streams, ASecondsChartSubscribesTheTickerOnly) {
    auto stream = start_pane_stream(PaneStreamKind::Chart, "binance", "BTC/USDT", "1s", services);
    // Waits for the ticker subscription first; without that, the count below could run before
    // anything was sent.
    ASSERT_TRUE(eventually([&] { return frames_with(R"("op":"sub","id":"ticker")") > 0; }));
    EXPECT_EQ(frames_with(R"("op":"sub")"), 1u);
    // A seconds chart must not ask for candle history over HTTP either.
    for (const auto& r : sim->requests()) EXPECT_FALSE(r.target.starts_with("/api/v1/ohlcv")) << r.target;
    EXPECT_FALSE(stream->candles->error_text());
}

TEST_F(Streams, AChartWithoutAServiceAddressCarriesTheError) {
    // An address of blanks alone counts as none.
    services.rest_base_url = [] { return std::string("  "); };
    auto stream = start_pane_stream(PaneStreamKind::Chart, "binance", "BTC/USDT", "1m", services);
    // Read without waiting: the error is there as soon as the stream is returned.
    EXPECT_EQ(stream->candles->error_text(), std::optional<std::string>(kNoServiceUrlError));
}

TEST_F(Streams, HistoryLoadersReportFailuresAndEmptyAnswersThroughTheFeed) {
    auto stream = start_pane_stream(PaneStreamKind::Chart, "binance", "BTC/USDT", "1m", services);
    // The first candles must have arrived before failures are set up, so that those hit the
    // history loads and not the start of the stream.
    ASSERT_TRUE(eventually([&] { return stream->candles->candle_count() > 0; }));
    // The loaders write to the stream's own candle feed, which is why errors and counts are read
    // from there.
    const auto loaders = chart_history_loaders(stream->config, stream->candles, services);
    // Starts a load and waits for its completion message, which comes for failed loads as well as
    // good ones. The message itself says nothing of the outcome here; that is read from the feed.
    auto wait_done = [&](std::int64_t until) {
        auto [tx, rx] = platform::runtime::mpsc::channel<HistoryDone>(1);
        loaders.load_history_through(until, std::move(tx));
        return eventually([&] { return rx.try_recv().has_value(); });
    };

    sim->fail_http(500, "boom", 2);
    ASSERT_TRUE(wait_done(1'700'000'000'000));
    // Has to be an assertion that stops the test, since the next line dereferences the text.
    ASSERT_TRUE(stream->candles->error_text());
    EXPECT_NE(*stream->candles->error_text(), "");

    const auto before = stream->candles->candle_count();
    sim->fail_http(200, R"({"klines":[]})", 2);
    // An earlier time than in the first load, so this one reaches further back.
    ASSERT_TRUE(wait_done(1'600'000'000'000));
    // Not an exact match, because live ticks may add candles meanwhile; what matters is that an
    // empty answer removes none.
    EXPECT_GE(stream->candles->candle_count(), before);
}

}  // namespace
