#include "tests/src/components/ui/pane_grid/grid_host.hpp"

#include "tools/market-sim/market_sim.hpp"
#include "src/components/pane_kinds.hpp"
#include "src/components/ui/market_panels/watchlist_favorites.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "tests/support/gateway_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace grid_test;
using namespace std::chrono_literals;
using orvane::tools::MarketSim;

// The four market kinds in one dashboard, streaming from the double, as `make run` shows them.
TEST(MarketPanes, TheGridHostsEachKindAndListsItsStateForTheAgent) {
    orvane::testing::TempFolder config;
    orvane::testing::ScopedEnv env("APPDATA", config.path().c_str());
    auto sim = *MarketSim::start({.tick_interval = 50ms});
    GridHost host(std::nullopt, {pui::px(1200), pui::px(800)});
    orvane::ui::register_pane_kinds(orvane::ui::pane_module_registry(host.cx.app()));
    host.handles.renderer.update(host.cx.app(), [&](orvane::ui::PaneGridRenderer& r, auto&) {
        r.services = orvane::data::testing::services_for(sim->base_url());
    });
    host.install(split("s", Axis::Vertical, 0.5f,
                       split("l", Axis::Horizontal, 0.5f, pane("k", "ticker"), pane("o", "orderbook")),
                       split("r", Axis::Horizontal, 0.5f, pane("t", "trades"), pane("w", "watchlist"))));
    for (auto id : {"ticker-panel", "orderbook-panel", "tape-panel", "watchlist-panel"}) EXPECT_TRUE(host.shows(id)) << id;

    auto snapshot = [&] { return host.handles.renderer.read(host.cx.app()).market_data_snapshot(host.cx.app()); };
    const bool streamed = orvane::data::testing::gateway::eventually([&] {
        host.cx.advance_clock(100ms);
        const auto s = snapshot();
        const auto& books = *s.find("order_books")->as_array();
        const auto& tapes = *s.find("tape")->as_array();
        return books.size() == 1 && tapes.size() == 1 &&
               *books[0].as_object()->find("data")->as_object()->find("loading") == platform::json::Value(false) &&
               *tapes[0].as_object()->find("data")->as_object()->find("loading") == platform::json::Value(false);
    });
    ASSERT_TRUE(streamed);
    const auto s = snapshot();
    const auto& ticker = *s.find("tickers")->as_array()->at(0).as_object();
    EXPECT_EQ(*ticker.find("pane_id")->as_string(), "k");
    EXPECT_EQ(*ticker.find("type")->as_string(), "tick");
    EXPECT_EQ(*s.find("order_books")->as_array()->at(0).as_object()->find("type")->as_string(), "orderbook");
    EXPECT_EQ(*s.find("tape")->as_array()->at(0).as_object()->find("type")->as_string(), "tape");
    orvane::ui::wait_for_favorite_writes();
}

}  // namespace
