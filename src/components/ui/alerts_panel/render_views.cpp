// The alerts pane for tools/render-view: a signed-in desk with live, paused and expired alerts
// and a trigger history, its editor, and the signed-out card, on a fixed clock and no service.
#include "platform/credentials/credentials.hpp"
#include "platform/time/time.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "src/components/ui/alerts_panel/alerts_panel.hpp"
#include "src/data/bridge/gateway_registry.hpp"
#include "src/data/session_store.hpp"

#include <memory>

namespace {

using namespace platform::ui;
using orvane::components::ui::alerts_panel::AlertsPanel;
using orvane::components::ui::alerts_panel::AlertsPanelServices;
using orvane::data::Alert;
using orvane::data::AlertLog;

// The render tool's wall clock: 2023-11-14 22:13:20 UTC.
constexpr std::int64_t kNow = 1'700'000'000'000;

// Each call makes its own store and client, so the signed-in session of one view does not reach
// the signed-out one.
orvane::data::ApiClient alerts_client(bool signed_in) {
    auto store = std::make_shared<orvane::data::SessionStore>(
        orvane::data::SessionStore::Options{std::nullopt, std::make_shared<platform::credentials::MemoryKeyring>()});
    // The loopback address keeps requests on this machine, and port 1 normally has no listener, so
    // a picture does not depend on live data.
    auto client = orvane::data::ApiClient::create("http://127.0.0.1:1", {.store = store});
    if (signed_in)
        client.set_session_in_memory({"user-1", "trader@example.com", "acc", "ref", std::nullopt, "Sim Trader", std::nullopt});
    return client;
}

// Gives the fields the samples share; the caller changes the trigger mode or expiration afterwards
// where a row needs another state.
Alert sample_alert(std::string id, std::string symbol, std::string condition, double price, bool enabled) {
    Alert a;
    a.id = std::move(id);
    a.exchange = "binance";
    a.symbol = std::move(symbol);
    a.condition = std::move(condition);
    a.price = price;
    a.enabled = enabled;
    a.triggerMode = "once";
    return a;
}

// The time is counted back from the fixed clock in milliseconds: 42 seconds ago becomes 22:12:38
// UTC.
AlertLog sample_log(std::string id, std::string symbol, std::string condition, double price, std::int64_t seconds_ago) {
    return AlertLog{std::move(id),        std::nullopt, "bybit", std::move(symbol),
                    std::move(condition), std::nullopt, price,   platform::time::format_rfc3339(kNow - seconds_ago * 1000)};
}

// The panel is created before the window, so this root just holds its handle and stretches it over
// the window.
struct AlertsSample {
    Entity<AlertsPanel> panel;
    AnyElement render(Window&, Context<AlertsSample>&) { return into_any_element(div().size_full().child(panel)); }
};

// The panel is filled before the window opens, so the first frame already has the sample state.
WindowId open_alerts(TestAppContext& cx, Size<Pixels> size, bool signed_in, bool history) {
    AlertsPanelServices services;
    orvane::data::GatewayServices gateway = orvane::data::GatewayServices::system();
    // Starts from the system services and replaces the endpoints and the session store; this must
    // be done before `create` receives the struct.
    gateway.rest_base_url = [] { return std::string("http://127.0.0.1:1"); };
    gateway.ws_url_variable = [] { return std::optional<std::string>(); };
    gateway.sessions = std::make_shared<orvane::data::MemorySessionStore>();
    services.registry = orvane::data::GatewayRegistry::create(gateway);
    services.sound = [](orvane::data::SoundKind) {};
    // The same price answers for all symbols, which keeps the pictures repeatable.
    services.mark_price = [](std::string_view) { return std::optional<double>(64215.5); };
    auto panel =
        orvane::components::ui::alerts_panel::create_alerts_panel(cx.app(), alerts_client(signed_in), std::move(services));
    panel.update(cx.app(), [&](AlertsPanel& p, Context<AlertsPanel>&) {
        // Set ahead of the signed-out return, so both kinds of view count as loaded; signed out,
        // no sample alerts or history are added.
        p.loaded = true;
        if (!signed_in) return;
        Alert repeat = sample_alert("a2", "ETH/USDT", "crossing_up", 3104.82, true);
        repeat.triggerMode = "every_time";
        Alert expired = sample_alert("a4", "XRP/USDT", "below", 0.5231, true);
        // Nearly two weeks before the fixed clock, so the alert is past its end although it is
        // still enabled.
        expired.expiration = "2023-11-01T00:00:00Z";
        // The rows differ on purpose: one is disabled, one is expired, and the last has a symbol
        // without a slash and the `less_than` spelling.
        p.alerts = {sample_alert("a1", "BTC/USDT", "above", 65000, true), std::move(repeat),
                    sample_alert("a3", "SOL/USDT", "crossing", 148.37, false), std::move(expired),
                    sample_alert("a5", "DOGEUSDT", "less_than", 0.1284, true)};
        p.triggers.history = {
            sample_log("l1", "BTC/USDT", "above", 65012.4, 42), sample_log("l2", "ETH/USDT", "crossing_down", 3098.1, 740),
            sample_log("l3", "SOL/USDT", "crossing", 150.02, 3 * 3600), sample_log("l4", "BTC/USDT", "below", 61250, 2 * 86400)};
        // This is the newest entry of the history above, so none is later than the last one seen.
        p.triggers.last_seen_log_id = "l1";
        p.show_history = history;
    });
    return quenril::open_in_root<AlertsSample>(cx, size, [&](Context<AlertsSample>&) { return AlertsSample{panel}; }).first;
}

// The constant is there for its initialiser, which registers the views during static
// initialisation. In each entry the first function opens the window, and the optional second one
// clicks in it before the picture.
const bool alerts_panel_views = quenril::register_views({
    {"alerts",
     {px(340), px(560)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_alerts(cx, size, true, false); },
     [](TestAppContext& cx, WindowId window) { cx.simulate_click_on(window, "delete-a3"); }},
    {"alerts-history",
     {px(340), px(560)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_alerts(cx, size, true, true); }},
    {"alerts-editor",
     {px(340), px(640)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_alerts(cx, size, true, false); },
     [](TestAppContext& cx, WindowId window) {
         // The order matters: the editor has to be open before its condition and save buttons can
         // be clicked.
         cx.simulate_click_on(window, "alerts-new");
         cx.simulate_click_on(window, "alert-condition-crossing_up");
         cx.simulate_click_on(window, "alerts-editor-save");  // no price yet: the error box shows
     }},
    {"alerts-signed-out",
     {px(340), px(560)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_alerts(cx, size, false, false); }},
});

}  // namespace
