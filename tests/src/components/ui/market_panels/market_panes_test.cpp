#include "tests/src/components/ui/pane_grid/grid_host.hpp"

#include "platform/time/time.hpp"
#include "platform/ui/window.hpp"
#include "src/components/pane_kinds.hpp"
#include "src/components/ui/market_panels/watchlist_favorites.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "tests/support/gateway_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <thread>

namespace {

using namespace grid_test;
using namespace std::chrono_literals;
using orvane::tools::MarketSim;

// The first line where two scene dumps part, with its number: a whole dump says little.
std::string first_difference(std::string_view a, std::string_view b) {
    std::size_t line = 1, at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) line += a[at++] == '\n';
    const auto line_at = [](std::string_view s, std::size_t from) {
        const std::size_t start =
            s.rfind('\n', from == 0 ? 0 : from - 1) == std::string_view::npos ? 0 : s.rfind('\n', from - 1) + 1;
        return s.substr(start, s.find('\n', from) - start);
    };
    return "line " + std::to_string(line) + ":\n  frames drawn alone: " + std::string(line_at(a, at)) +
           "\n  a whole frame:      " + std::string(line_at(b, at));
}

// The calendar the market double stamps its candles with and the charts' lists roll to: it
// starts a second into the current minute and runs with the steady clock, so no minute candle
// closes while a test runs (a chart reloads its history 1.5 s after a new bar opens, and a test
// cannot tell when that answer has been drawn).
std::function<std::int64_t()> clock_from_a_minute_start() {
    const std::int64_t now = platform::time::now_ms();
    const std::int64_t start = now - now % 60'000 + 1'000;
    return [start, at = std::chrono::steady_clock::now()] {
        return start + std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - at).count();
    };
}

// A dashboard of every pane kind, fed by the market double.
struct MarketPanes : ::testing::Test {
    orvane::testing::TempFolder config;
    orvane::testing::ScopedEnv env{"APPDATA", config.path().c_str()};
    std::function<std::int64_t()> clock = clock_from_a_minute_start();
    std::unique_ptr<MarketSim> sim = *MarketSim::start({.tick_interval = 50ms, .wall_clock_ms = clock});
    GridHost host{std::nullopt, {pui::px(1200), pui::px(800)}};

    void SetUp() override {
        orvane::ui::register_pane_kinds(orvane::ui::pane_module_registry(host.cx.app()));
        host.handles.renderer.update(host.cx.app(), [&](orvane::ui::PaneGridRenderer& r, auto&) {
            r.services = orvane::data::testing::services_for(sim->base_url());
            r.services->wall_clock_ms = clock;
        });
    }
};

// The four market kinds in one dashboard, streaming from the double, as `make run` shows them.
TEST_F(MarketPanes, TheGridHostsEachKindAndListsItsStateForTheAgent) {
    host.install(split("s", Axis::Vertical, 0.5f, split("l", Axis::Horizontal, 0.5f, pane("k", "ticker"), pane("o", "orderbook")),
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

// While the market streams, new trades, books, tickers and candles draw their own panels alone,
// one or several in a frame: no frame draws the grid, the pane headers or the window with them,
// and what the frames drawn alone leave is what a whole frame draws.
TEST_F(MarketPanes, StreamingDataDrawsOnlyThePanelsItChanged) {
    const auto chart = grid_test::config(R"({"exchange":"binance","symbol":"BTC/USDT","interval":"1m"})");
    host.install(split("s", Axis::Vertical, 0.5f,
                       split("l", Axis::Horizontal, 0.5f, pane("k", "ticker"),
                             split("lb", Axis::Horizontal, 0.5f, pane("o", "orderbook"), pane("c", "chart", chart))),
                       split("r", Axis::Horizontal, 0.5f, pane("t", "trades"), pane("w", "watchlist"))));
    auto streaming = [&] {
        const auto s = host.handles.renderer.read(host.cx.app()).market_data_snapshot(host.cx.app());
        for (auto kind : {"order_books", "tape", "charts"}) {
            const auto& panels = *s.find(kind)->as_array();
            if (panels.size() != 1 ||
                *panels[0].as_object()->find("data")->as_object()->find("loading") != platform::json::Value(false))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(orvane::data::testing::gateway::eventually([&] {
        host.cx.advance_clock(100ms);
        return streaming();
    }));
    // Drawn whole once, then only what arrives.
    const pui::Window& window = host.cx.window(host.window);
    host.cx.refresh(host.window);
    host.cx.run_until_parked();
    const auto frames = window.frame_count(), alone = window.frames_drawn_alone();
    ASSERT_TRUE(orvane::data::testing::gateway::eventually([&] {
        host.cx.advance_clock(50ms);
        return window.frame_count() >= frames + 20;
    }));
    EXPECT_EQ(window.frames_drawn_alone() - alone, window.frame_count() - frames);

    sim->set_paused(true);
    // Until what was on its way when the market paused has been drawn: three looks in a row
    // without a frame (on a loaded machine the last frames can take a while to come through).
    std::uint64_t seen = window.frame_count(), quiet = 0;
    ASSERT_TRUE(orvane::data::testing::gateway::eventually(
        [&] {
            std::this_thread::sleep_for(100ms);
            host.cx.advance_clock(250ms);
            quiet = window.frame_count() == seen ? quiet + 1 : 0;
            seen = window.frame_count();
            return quiet >= 3;
        },
        20s));
    const std::string drawn = host.cx.scene_dump(host.window);
    host.cx.refresh(host.window);
    host.cx.run_until_parked();
    const std::string whole = host.cx.scene_dump(host.window);
    EXPECT_TRUE(drawn == whole) << first_difference(drawn, whole);
    orvane::ui::wait_for_favorite_writes();
}

}  // namespace
