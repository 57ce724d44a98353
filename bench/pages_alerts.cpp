// The alerts pane against its 0.3 ms share of the 2 ms dashboard frame, on the headless test
// platform with the fixed-advance fake text system: 200 alerts and 500 trigger history entries,
// of which the lists build only the rows in view; the argument is the pane's height in px (a
// 340 px wide side panel).
//   BM_AlertsPanelFrame         the Alerts tab
//   BM_AlertsPanelHistoryFrame  the History tab
#include <benchmark/benchmark.h>

#include "bench/frame_budget.hpp"
#include "platform/credentials/credentials.hpp"
#include "platform/time/time.hpp"
#include "platform/ui/test_platform.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "src/components/ui/alerts_panel/alerts_panel.hpp"
#include "src/data/bridge/gateway_registry.hpp"
#include "src/data/session_store.hpp"

#include <fmt/format.h>

namespace {

using namespace platform::ui;
using orvane::components::ui::alerts_panel::AlertsPanel;

constexpr double kPanelGoalMs = 0.3;

// Root view of the bench window. It wraps the panel in a full-size div, so the panel takes its
// width and height from the window.
struct Host {
    Entity<AlertsPanel> panel;
    AnyElement render(Window&, Context<Host>&) { return into_any_element(div().size_full().child(panel)); }
};

// Holds the app context, which owns the window, so it must outlive the drawing. Both lists are
// filled whichever tab is asked for; `history` only sets the flag that picks the tab.
struct Bench {
    TestAppContext cx;
    WindowId window;
    Bench(bool history, float height) {
        cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
        auto store = std::make_shared<orvane::data::SessionStore>(
            orvane::data::SessionStore::Options{std::nullopt, std::make_shared<platform::credentials::MemoryKeyring>()});
        // The session lives in memory only: a memory keyring, no folder given to the store, and a
        // memory session store for the gateway below.
        auto client = orvane::data::ApiClient::create("http://127.0.0.1:1", {.store = store});
        client.set_session_in_memory({"user-1", "trader@example.com", "acc", "ref", std::nullopt, std::nullopt, std::nullopt});
        orvane::data::GatewayServices gateway = orvane::data::GatewayServices::system();
        gateway.rest_base_url = [] { return std::string("http://127.0.0.1:1"); };
        gateway.ws_url_variable = [] { return std::optional<std::string>(); };
        gateway.sessions = std::make_shared<orvane::data::MemorySessionStore>();
        orvane::components::ui::alerts_panel::AlertsPanelServices services;
        services.registry = orvane::data::GatewayRegistry::create(gateway);
        auto panel = orvane::components::ui::alerts_panel::create_alerts_panel(cx.app(), client, std::move(services));
        const char* conditions[] = {"above", "below", "crossing", "crossing_up", "less_than"};
        // The rows are written straight into the panel's own fields, so the lists do not depend on
        // an answer from the addresses above.
        panel.update(cx.app(), [&](AlertsPanel& p, Context<AlertsPanel>&) {
            for (int i = 0; i < 200; ++i) {
                orvane::data::Alert a;
                a.id = fmt::format("alert-{}", i);
                a.exchange = "binance";
                a.symbol = i % 2 ? "BTC/USDT" : "ETHUSDT";
                a.condition = conditions[i % 5];
                a.price = 1000.5 + i;
                // The remainders mix the row states: multiples of 3 are disabled (67 of 200) and
                // multiples of 7 carry an expiration (29). Alert 21 has both, alert 7 is enabled
                // with an expiration.
                a.enabled = i % 3 != 0;
                if (i % 7 == 0) a.expiration = "2023-11-01T00:00:00Z";
                p.alerts.push_back(std::move(a));
            }
            // Entries run from newest to oldest, 60 000 ms apart, so entry 499 lies 29 940 000 ms
            // before entry 0. That product still fits an int; a much longer history would need a
            // wider type.
            for (int i = 0; i < 500; ++i)
                p.triggers.history.push_back({fmt::format("log-{}", i), std::nullopt, "bybit", "SOL/USDT", conditions[i % 5],
                                              std::nullopt, 148.37 + i,
                                              platform::time::format_rfc3339(1'700'000'000'000 - i * 60'000)});
            p.loaded = true;
            p.show_history = history;
        });
        window = cx.open_window<Host>({px(340), px(height)}, [&](Context<Host>&) { return Host{panel}; }).first;
    }
};

// Call after `draw_frames`. `ms_per_frame` has to be in the counters before it is read here,
// because looking up a missing counter creates it as 0, which would pass the goal. The comparison
// is strict: exactly 0.3 ms reports 0.
void report_panel_goal(benchmark::State& state) {
    frame_budget::report_2ms_goal(state);
    state.counters["panel_goal_ms"] = kPanelGoalMs;
    state.counters["under_panel_goal"] = state.counters["ms_per_frame"] < kPanelGoalMs ? 1 : 0;
}

void BM_AlertsPanelFrame(benchmark::State& state) {
    // Built before the frames are drawn, so filling the lists and opening the window stay outside
    // the frame loop.
    Bench b(false, static_cast<float>(state.range(0)));
    frame_budget::draw_frames(state, b.cx.window(b.window));
    report_panel_goal(state);
}
BENCHMARK(BM_AlertsPanelFrame)->Arg(560)->Arg(900);

void BM_AlertsPanelHistoryFrame(benchmark::State& state) {
    Bench b(true, static_cast<float>(state.range(0)));
    frame_budget::draw_frames(state, b.cx.window(b.window));
    report_panel_goal(state);
}
BENCHMARK(BM_AlertsPanelHistoryFrame)->Arg(560)->Arg(900);

}  // namespace
