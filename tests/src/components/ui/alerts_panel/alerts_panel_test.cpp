/*
 * Drives an alerts panel in a test window against a simulated account service and checks what it
 * paints, what it keeps in its fields and what the service ends up holding. A typical test signs
 * in, seeds the service, opens the panel and refreshes it, then acts through clicks, direct
 * updates or the test clock. Sync rounds come due when a test advances that clock, while the
 * service's answers arrive in their own time, so tests wait for a state instead of assuming it.
 * The last two tests need no window: they check the row texts and alert states as plain functions
 * of a time.
 */
#include "src/components/ui/alerts_panel/alerts_panel.hpp"

#include "platform/ui/testing/eventually.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/alerts_panel/alert_row_texts.hpp"
#include "src/components/ui/text_fields.hpp"
#include "src/data/alerts/shared_alerts.hpp"
#include "src/data/bridge/gateway_registry.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"
#include "tests/support/account_fixture.hpp"
#include "tests/support/gateway_fixture.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace orvane::components::ui::alerts_panel {
namespace {

namespace pui = platform::ui;
using data::Alert;
using data::SharedAlerts;
using pui::px;

// The panel as the main view's side panel holds it, with the sign-in requests it heard.
struct AlertsHost {
    pui::Entity<AlertsPanel> panel;
    int sign_in_requests = 0;
    pui::Subscription subscription;

    // p is moved into the member before the body runs, so the subscription has to name panel, not
    // p.
    AlertsHost(pui::Entity<AlertsPanel> p, pui::Context<AlertsHost>& cx) : panel(std::move(p)) {
        subscription = cx.subscribe<AlertsSignInRequested>(
            panel, [](AlertsHost& host, const pui::Entity<AlertsPanel>&, const AlertsSignInRequested&,
                      pui::Context<AlertsHost>&) { ++host.sign_in_requests; });
    }
    pui::AnyElement render(pui::Window&, pui::Context<AlertsHost>&) { return pui::into_any_element(panel); }
};

// Order matters: sign_in and the seeding of the service come before open and refresh when a test
// wants them in the first load. What is seeded later reaches the panel through a later refresh or
// sync round.
class AlertsPanelTest : public data::testing::AccountTest {
protected:
    // The base set-up goes first. The access token issued here, "acc", has to be the one sign_in
    // puts in the session. The client was built with a placeholder address as a member, so it is
    // pointed at the simulated service here.
    void SetUp() override {
        AccountTest::SetUp();
        sim.issue_tokens("user-1", "acc", "ref");
        api.set_base_url(sim.base_url());
    }
    void sign_in() { api.set_session_in_memory(session("acc")); }

    // The sound and mark price services call back into the fixture: sounds are recorded, not
    // played, and mark is read at the moment of the call, so a test can change the price after the
    // panel is open. Sets window and host, which the helpers below depend on.
    void open() {
        AlertsPanelServices services;
        services.registry = data::GatewayRegistry::create(data::testing::services_for("http://127.0.0.1:1"));
        services.sound = [this](data::SoundKind kind) { sounds.push_back(kind); };
        services.mark_price = [this](std::string_view) { return mark; };
        auto panel = create_alerts_panel(cx.app(), api, std::move(services));
        auto [w, h] = widgets_test::open_in_root<AlertsHost>(
            cx, pui::WindowOptions{.bounds = pui::Bounds<pui::Pixels>{{}, {px(340), px(640)}}},
            [&](pui::Context<AlertsHost>& hcx) { return AlertsHost(panel, hcx); });
        window = w;
        host = h;
    }
    // Reads through host, which is empty until open has run, so open must come first.
    pui::Entity<AlertsPanel> panel_entity() { return host->read(cx.app()).panel; }
    const AlertsPanel& panel() { return panel_entity().read(cx.app()); }
    // Runs f on the panel and then lets queued work finish. Inside f a test sees the state before
    // any such work; after update returns, it sees what the work made of it.
    template <typename F>
    void update(F f) {
        panel_entity().update(cx.app(), [&](AlertsPanel& p, pui::Context<AlertsPanel>& pcx) { f(p, pcx); });
        cx.run_until_parked();
    }
    // A failed wait ends this helper and not the calling test, since a fatal assertion returns
    // from the function it stands in.
    void refresh() {
        update([](AlertsPanel& p, auto& pcx) { p.refresh(pcx); });
        ASSERT_TRUE(settles([&] { return !panel().loading; }));
    }
    // Runs the queued work before each look at the condition, so an answer that has arrived is
    // handled first. The condition may be called many times and should change nothing. The test
    // clock is not moved here: a wait for a sync round needs advance_clock before it.
    bool settles(auto condition) {
        return platform::ui::eventually([&] {
            cx.run_until_parked();
            return condition();
        });
    }
    // Stores the alert in the service directly, past the panel, which learns of it at its next
    // load. The returned id is also the tail of the row's element names, such as "alert-row-" and
    // "toggle-".
    std::string add_alert(std::string symbol, double price, bool enabled = true) {
        Alert a;
        a.exchange = "binance";
        a.symbol = std::move(symbol);
        a.condition = "above";
        a.price = price;
        a.enabled = enabled;
        a.playSound = true;
        return sim.alerts().add_alert("user-1", a);
    }
    std::size_t notifications() {
        return quenril::Root::read(cx.window(window), cx.app()).notification_list().read(cx.app()).notifications().size();
    }

    // Declared before cx and so destroyed after it.
    data::ApiClient api = client_at("http://127.0.0.1:1");
    pui::TestAppContext cx;
    pui::WindowId window{};
    // Empty until open. Declared after cx, so the entity handle is released while the context
    // still exists.
    std::optional<pui::Entity<AlertsHost>> host;
    std::vector<data::SoundKind> sounds;
    // Empty stands for no known mark price, and the editor then offers none.
    std::optional<double> mark;
};

TEST_F(AlertsPanelTest, SignedOutShowsTheSignInCardAndSyncsNothing) {
    open();
    EXPECT_EQ(cx.text_of(window, "alerts-sync-badge"), "SIGNED OUT");
    EXPECT_NE(cx.text_of(window, "alerts-signed-out").find("Alerts live in your account"), std::string::npos);
    cx.simulate_click_on(window, "alerts-sign-in");
    EXPECT_EQ(host->read(cx.app()).sign_in_requests, 1);

    // Signed out, a refresh counts as loaded at once: the check below has no wait, and no request
    // is made.
    update([](AlertsPanel& p, auto& pcx) { p.refresh(pcx); });
    EXPECT_TRUE(panel().loaded);
    // Two periods, so that a sync round would have come due if one were scheduled. The request
    // list covers the whole test, the opening included.
    cx.advance_clock(kAlertsSyncPeriod * 2);
    cx.run_until_parked();
    EXPECT_TRUE(sim.requests().empty());
}

// Alerts and history are fetched apart and one can fail without the other: the 401 leaves the
// alert list empty and sets the error, yet the one firing still gets into the history.
TEST_F(AlertsPanelTest, ARefreshWhoseAlertsAnswer401ShowsSessionExpiredAndTakesTheHistory) {
    sign_in();
    const std::string id = add_alert("BTC/USDT", 65000);
    sim.alerts().fire("user-1", id);
    open();
    sim.fail_next("/api/alerts", 401, R"({"error":"Unauthorized"})", "application/json");
    refresh();
    EXPECT_EQ(panel().error, "Session expired. Sign in again.");
    EXPECT_EQ(panel().history().size(), 1u);
    EXPECT_TRUE(panel().alerts.empty());
    EXPECT_EQ(cx.text_of(window, "alerts-error-text"), "Session expired. Sign in again.");
    EXPECT_EQ(cx.text_of(window, "alerts-sync-badge"), "SYNC ERROR");

    // The set failure was used up by the first fetch, so the retry gets the real list and clears
    // the error.
    cx.simulate_click_on(window, "alerts-retry");
    ASSERT_TRUE(settles([&] { return !panel().loading; }));
    EXPECT_EQ(cx.text_of(window, "alerts-sync-badge"), "LIVE SYNC");
    EXPECT_EQ(panel().alerts.size(), 1u);
}

TEST_F(AlertsPanelTest, AFailingBackgroundSyncChangesNothing) {
    sign_in();
    add_alert("BTC/USDT", 65000);
    open();
    refresh();
    // A copy, not a reference: it keeps the list as it was before the failing round.
    const auto alerts = panel().alerts;
    const int fetches = sim.count("GET", "/api/alerts");
    sim.fail_next("/api/alerts", 500, "boom");
    sim.fail_next("/api/alerts/logs", 500, "boom");
    // Makes the service's list differ from the panel's. Without it, a round that wrongly took new
    // data would look the same as one that changed nothing.
    add_alert("ETH/USDT", 3000);
    cx.advance_clock(kAlertsSyncPeriod);
    // The count shows that the round did ask, and background_busy that it has ended. The flag
    // alone could be false before the round began.
    ASSERT_TRUE(settles([&] { return sim.count("GET", "/api/alerts") == fetches + 1 && !panel().background_busy; }));
    EXPECT_EQ(panel().alerts, alerts);
    EXPECT_FALSE(panel().error);
    EXPECT_EQ(cx.text_of(window, "alerts-sync-badge"), "LIVE SYNC");

    // The next round takes the new alert.
    cx.advance_clock(kAlertsSyncPeriod);
    ASSERT_TRUE(settles([&] { return panel().alerts.size() == 2; }));
}

// The firings found by the first load are taken as known and stay silent. The five that follow
// tick once each, and their notifications need two frames, three and then two.
TEST_F(AlertsPanelTest, NewFiringsTickAndAreAnnouncedThreePerFrame) {
    sign_in();
    const std::string id = add_alert("BTC/USDT", 65000);
    sim.alerts().fire("user-1", id);
    sim.alerts().fire("user-1", id);
    open();
    refresh();
    EXPECT_EQ(panel().history().size(), 2u);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(notifications(), 0u);

    for (int i = 0; i < 5; ++i) sim.alerts().fire("user-1", id);
    cx.advance_clock(kAlertsSyncPeriod);
    ASSERT_TRUE(settles([&] { return panel().history().size() == 7; }));
    // The ticks are complete as soon as the history is, while the notifications are waited for, as
    // they are spread over frames.
    EXPECT_EQ(sounds, std::vector<data::SoundKind>(5, data::SoundKind::RisingTick));
    ASSERT_TRUE(settles([&] { return notifications() == 5; }));
    EXPECT_TRUE(panel().triggers.announce_queue.empty());
    const auto& first =
        quenril::Root::read(cx.window(window), cx.app()).notification_list().read(cx.app()).notifications().front();
    EXPECT_EQ(first.read(cx.app()).title(), "Price alert triggered");
    EXPECT_EQ(first.read(cx.app()).message(), "BTC/USDT ↗ 65,000");

    // One frame announces at most three of the queued firings.
    update([&](AlertsPanel& p, auto&) {
        // A copy of the history with four entries put in front. They differ from a known entry by
        // id alone, which is what makes them new.
        auto logs = p.history();
        for (int i = 0; i < 4; ++i) {
            data::AlertLog log = logs.front();
            log.id = "new-" + std::to_string(i);
            logs.insert(logs.begin(), log);
        }
        p.detect_new_triggers(logs);
        // Called in the same update as the detection, so no frame comes between: four are queued,
        // three are announced and one is left. A later frame shows that one, which makes 5 + 4 =
        // 9.
        p.announce_triggers(cx.window(window), cx.app());
        EXPECT_EQ(p.triggers.announce_queue.size(), 1u);
    });
    EXPECT_TRUE(settles([&] { return notifications() == 9; }));
}

// First a save with no price, which stops in the form and sends nothing, then a good one.
TEST_F(AlertsPanelTest, SavingValidatesThePriceAndSendsTheCleanedNumber) {
    sign_in();
    open();
    refresh();
    cx.simulate_click_on(window, "alerts-empty-create");
    EXPECT_NE(cx.text_of(window, "alerts-body").find("NEW ALERT"), std::string::npos);
    update([](AlertsPanel& p, auto& pcx) { p.on_alert_symbol_confirmed({"ETH/USDT"}, pcx); });
    cx.simulate_click_on(window, "alerts-editor-save");
    EXPECT_EQ(cx.text_of(window, "alerts-editor-error"), "Enter a target price greater than zero.");
    EXPECT_EQ(cx.text_of(window, "alerts-sync-badge"), "LIVE SYNC") << "a form's fault is no sync failure";
    EXPECT_EQ(sim.count("POST", "/api/alerts"), 0);

    // The form keeps the text as typed, with spaces, dollar sign and comma. Cleaning happens on
    // saving: " $1,250.50 " is stored as 1250.5.
    update_input_value(*panel().price_input, " $1,250.50 ", cx.window(window), cx.app());
    cx.run_until_parked();
    EXPECT_EQ(panel().form->price, " $1,250.50 ");
    cx.simulate_click_on(window, "alert-condition-crossing_down");
    cx.simulate_click_on(window, "alerts-trigger-repeat");
    cx.simulate_click_on(window, "alerts-editor-save");
    // The save is over when the form has closed and both the request and the reload after it are
    // done. The panel's list is checked below, so the reload must be waited for too.
    ASSERT_TRUE(settles([&] { return !panel().form && !panel().loading && !panel().saving; }));
    const auto saved = sim.alerts().alerts_of("user-1");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].price, 1250.5);
    EXPECT_EQ(saved[0].symbol, "ETH/USDT");
    EXPECT_EQ(saved[0].originalCondition, "crossing_down");
    EXPECT_EQ(saved[0].triggerMode, "every_time");
    EXPECT_EQ(panel().alerts.size(), 1u);
}

// The road under `make run`: a rule saved through the editor is evaluated by the account double
// on the market double's live prices, and the panel announces the firing it then lists.
TEST_F(AlertsPanelTest, ARuleFiredOnTheMarketDoublesPricesIsAnnounced) {
    auto market = tools::MarketSim::start({.tick_interval = std::chrono::milliseconds(20)});
    // Fatal, because the result is dereferenced on the next line.
    ASSERT_TRUE(market) << market.error();
    sim.watch_prices((*market)->base_url());
    sign_in();
    // An earlier firing, so the first history the panel takes as known is not empty.
    sim.alerts().fire("user-1", add_alert("ETH/USDT", 3000, false));
    open();
    refresh();
    ASSERT_EQ(panel().history().size(), 1u);

    cx.simulate_click_on(window, "alerts-new");
    update([](AlertsPanel& p, auto& pcx) { p.on_alert_symbol_confirmed({"BTC/USDT"}, pcx); });
    // With a target of 1 and "greater than", an ordinary BTC price meets the rule at once, so the
    // test need not wait for the price to move.
    update_input_value(*panel().price_input, "1", cx.window(window), cx.app());
    cx.simulate_click_on(window, "alert-condition-greater_than");
    cx.simulate_click_on(window, "alerts-editor-save");
    // Saved, and the reload that follows done: the next round syncs.
    ASSERT_TRUE(settles([&] { return !panel().form && !panel().saving && !panel().loading; }));
    // Two entries: the seeded ETH/USDT firing and the one the saved rule has just made.
    ASSERT_TRUE(settles([&] { return sim.alerts().logs_of("user-1").size() == 2; }));

    // The reload after the save may have listed the firing already; else the next round does
    // (and only then does time pass, which would hide a notification shown before).
    if (panel().history().size() < 2) cx.advance_clock(kAlertsSyncPeriod);
    ASSERT_TRUE(settles([&] { return notifications() == 1; }));
    const auto& shown =
        quenril::Root::read(cx.window(window), cx.app()).notification_list().read(cx.app()).notifications().front();
    EXPECT_EQ(shown.read(cx.app()).title(), "Price alert triggered");
    EXPECT_EQ(shown.read(cx.app()).message(), "BTC/USDT ↗ 1");
    EXPECT_EQ(sounds, std::vector<data::SoundKind>{data::SoundKind::RisingTick});
    EXPECT_EQ(panel().history().size(), 2u);
    // The seeded ETH/USDT alert was stored first and has index 0, so the rule saved through the
    // editor is at 1.
    const std::string id = sim.alerts().alerts_of("user-1").at(1).id;
    cx.advance_clock(kAlertsSyncPeriod);
    ASSERT_TRUE(settles([&] { return cx.text_of(window, "alert-row-" + id).find("PAUSED") != std::string::npos; }))
        << "fired once, the rule waits to be resumed";
}

// The symbol list opens under its field, as wide as it: inside the panel, not shifted beside it.
TEST_F(AlertsPanelTest, TheSymbolListOpensAgainstItsField) {
    sign_in();
    open();
    refresh();
    cx.simulate_click_on(window, "alerts-empty-create");
    const auto field = cx.bounds_of(window, "alerts-editor-symbol");
    cx.simulate_click(window, {field.origin.x + px(20), field.origin.y + field.size.height - px(8)});
    const auto list = cx.bounds_of(window, "dropdown");
    // The three checks pin the left edge, the right edge and the top. For a field at x = 10 and
    // 300 px wide, the list must start between 8 and 12, end between 309 and 311, and begin no
    // higher than the field's bottom.
    EXPECT_NEAR(list.origin.x.value, field.origin.x.value, 2.0);  // the trigger and 2 px
    EXPECT_NEAR((list.origin.x + list.size.width).value, (field.origin.x + field.size.width).value, 1.0);
    EXPECT_GE(list.origin.y.value, (field.origin.y + field.size.height).value);
}

// The change shows before the service has answered: the first checks run inside the same update as
// the press.
TEST_F(AlertsPanelTest, PausingChangesTheRowAndTheSharedListAtOnceAndOnlyOnce) {
    sign_in();
    const std::string id = add_alert("BTC/USDT", 65000);
    open();
    refresh();
    EXPECT_EQ(cx.text_of(window, "alert-row-" + id).find("LIVE") != std::string::npos, true);
    // The shared list is global and may have been changed by earlier tests, so its version is
    // compared with the value before the press and not with a fixed number.
    const auto before = SharedAlerts::global().version();
    update([&](AlertsPanel& p, auto& pcx) {
        p.toggle_alert(p.alerts[0], pcx);
        EXPECT_FALSE(p.alerts[0].enabled);
        EXPECT_EQ(SharedAlerts::global().version(), before + 1);
        EXPECT_FALSE(SharedAlerts::global().alerts()[0].enabled);
        p.toggle_alert(p.alerts[0], pcx);  // a second press while the request runs
        EXPECT_FALSE(p.alerts[0].enabled);
    });
    ASSERT_TRUE(settles([&] { return !panel().saving; }));
    // One request for two presses. Had the second press counted, it would have turned the alert
    // back on and sent another.
    EXPECT_EQ(sim.count("PATCH", "/api/alerts/" + id), 1);
    EXPECT_FALSE(sim.alerts().alerts_of("user-1")[0].enabled);
    EXPECT_NE(cx.text_of(window, "alert-row-" + id).find("PAUSED"), std::string::npos);

    // Through the row's own button: resumed.
    cx.simulate_click_on(window, "toggle-" + id);
    ASSERT_TRUE(settles([&] { return !panel().saving; }));
    EXPECT_TRUE(sim.alerts().alerts_of("user-1")[0].enabled);
}

// The failure is set on the path of this one alert, so the reload of the whole list still
// succeeds. It brings back the enabled state, and its success is why the badge ends on live sync.
TEST_F(AlertsPanelTest, AFailedPauseIsUndoneByTheReload) {
    sign_in();
    const std::string id = add_alert("BTC/USDT", 65000);
    open();
    refresh();
    sim.fail_next("/api/alerts/" + id, 500, "boom");
    cx.simulate_click_on(window, "toggle-" + id);
    ASSERT_TRUE(settles([&] { return !panel().saving && !panel().loading; }));
    EXPECT_TRUE(panel().alerts[0].enabled);
    EXPECT_TRUE(SharedAlerts::global().alerts()[0].enabled);
    EXPECT_EQ(cx.text_of(window, "alerts-sync-badge"), "LIVE SYNC");
}

// With the service out of reach the reload that would undo it fails too: the row and the charts
// go back to what the service still holds, and the failure stays on show.
TEST_F(AlertsPanelTest, APauseOrResumeThatCannotReachTheServiceIsUndone) {
    sign_in();
    const std::string live = add_alert("BTC/USDT", 65000);
    const std::string paused = add_alert("ETH/USDT", 3000, false);
    open();
    refresh();
    sim.stop();
    // Both directions are tried, as an undo that simply switched the alert on would pass for the
    // first and fail for the second.
    for (const auto& [id, enabled] : {std::pair{live, true}, std::pair{paused, false}}) {
        cx.simulate_click_on(window, "toggle-" + id);
        ASSERT_TRUE(settles([&] { return !panel().saving && !panel().loading; }));
        const auto row = cx.text_of(window, "alert-row-" + id);
        EXPECT_NE(row.find(enabled ? "LIVE" : "PAUSED"), std::string::npos) << row;
        // The id has to be in the list, since the found element is read straight away. The failed
        // reload therefore must not empty either list.
        const auto enabled_in = [&](const std::vector<Alert>& alerts) {
            return std::ranges::find(alerts, id, &Alert::id)->enabled;
        };
        EXPECT_EQ(enabled_in(panel().alerts), enabled);
        EXPECT_EQ(enabled_in(SharedAlerts::global().alerts()), enabled);
        EXPECT_EQ(cx.text_of(window, "alerts-sync-badge"), "SYNC ERROR");
    }
}

// The service out of reach for a while, then back: the first call that gets through takes the
// failure texts away, whichever call it is, and the badge shows the state again.
TEST_F(AlertsPanelTest, TheFirstCallThatGetsThroughAfterAnOutageClearsItsFailure) {
    sign_in();
    const std::string id = add_alert("BTC/USDT", 65000);
    const std::string other = add_alert("ETH/USDT", 3000);
    // Fills the history that the last act below clears.
    sim.alerts().fire("user-1", other);
    open();
    refresh();
    const auto port = std::stoi(sim.base_url().substr(sim.base_url().rfind(':') + 1));
    // Leaves the panel with the editor open on a failed save and the service running again. The
    // stop comes before the save so that the request cannot get through, and the restart comes
    // last so that the act under test is the first call to succeed.
    const auto outage = [&] {
        sim.stop();
        cx.simulate_click_on(window, "edit-" + id);
        cx.simulate_click_on(window, "alerts-editor-save");
        ASSERT_TRUE(settles([&] { return !panel().saving; }));
        ASSERT_NE(cx.text_of(window, "alerts-editor-error").find("Network error"), std::string::npos);
        ASSERT_EQ(cx.text_of(window, "alerts-sync-badge"), "SYNC ERROR");
        ASSERT_TRUE(sim.start(port));
    };
    // Covers saves, loads and background rounds, since the acts below end in different ones.
    const auto idle = [&] { return !panel().saving && !panel().loading && !panel().background_busy; };
    const std::pair<const char*, std::function<void()>> acts[] = {
        {"the save again", [&] { cx.simulate_click_on(window, "alerts-editor-save"); }},
        {"the next round", [&] { cx.advance_clock(kAlertsSyncPeriod); }},
        {"a tab switch, then a pause", [&] {
             // Away from the editor the same failure is shown in the banner, so this act starts
             // from there.
             cx.simulate_click_on(window, "alerts-tab-alerts");
             ASSERT_NE(cx.text_of(window, "alerts-error-banner").find("Network error"), std::string::npos);
             cx.simulate_click_on(window, "toggle-" + other);
         }},
        {"a tab switch, then clearing the history", [&] {
             cx.simulate_click_on(window, "alerts-tab-history");
             cx.simulate_click_on(window, "alerts-clear-history");
         }},
    };
    for (const auto& [name, act] : acts) {
        SCOPED_TRACE(name);
        outage();
        act();
        // Idle alone could be true before the act has begun its work. Waiting for the error to go
        // as well makes sure a call got through.
        ASSERT_TRUE(settles([&] { return idle() && !panel().error; }));
        // The search minds case: it finds a text like "Network error" but not the badge's "SYNC
        // ERROR", so the badge is checked on its own below.
        EXPECT_EQ(cx.text_of(window, "alerts-panel").find("error"), std::string::npos) << cx.text_of(window, "alerts-panel");
        EXPECT_EQ(cx.text_of(window, "alerts-sync-badge"), "LIVE SYNC");
        // The next outage starts from an alert's edit button, so the alerts tab must be showing
        // again.
        cx.simulate_click_on(window, "alerts-tab-alerts");
    }
}

// A create whose answer does not come in time may be stored by the service all the same. The
// trader presses Create once more (or waits for the next round): the service's list is read
// first, and one intent makes one alert, whether the first create landed or never got there.
TEST_F(AlertsPanelTest, ACreateThatTimedOutIsReconciledWithTheServicesListBeforeItIsSentAgain) {
    using namespace std::chrono_literals;
    // The client gives up after 300 ms while the slow service answers after 1 s, so a create can
    // be stored although the panel sees a failure. The client is replaced as a whole, so this
    // comes before sign_in and open.
    auto http = data::api_http_options();
    http.timeout = 300ms;
    api = data::ApiClient::create(sim.base_url(), {.store = store, .http = http});
    sign_in();
    add_alert("ETH/USDT", 3000);  // an alert like it made earlier stays apart
    open();
    refresh();
    const auto port = std::stoi(sim.base_url().substr(sim.base_url().rfind(':') + 1));
    const auto idle = [&] { return !panel().saving && !panel().loading && !panel().background_busy; };
    // fault runs before the first press, mend once the failure is on show, and again is what sets
    // off the second attempt.
    struct Case {
        const char* name;
        std::string symbol;
        std::function<void()> fault, mend, again;
    };
    const auto press = [&] { cx.simulate_click_on(window, "alerts-editor-save"); };
    const auto slow = [&] { sim.delay_answers(1s); };
    const auto quick = [&] { sim.delay_answers(0ms); };
    const Case cases[] = {
        {"answered too late, pressed again", "BTC/USDT", slow, quick, press},
        {"answered too late, settled by the next round", "SOL/USDT", slow, quick, [&] { cx.advance_clock(kAlertsSyncPeriod); }},
        {"never reached the service", "XRP/USDT", [&] { sim.stop(); }, [&] { ASSERT_TRUE(sim.start(port)); }, press},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The service's count runs on through the cases, so each one measures from its own start.
        const int posts = sim.count("POST", "/api/alerts");
        cx.simulate_click_on(window, "alerts-new");
        update([&](AlertsPanel& p, auto& pcx) { p.on_alert_symbol_confirmed({c.symbol}, pcx); });
        update_input_value(*panel().price_input, "3000", cx.window(window), cx.app());
        cx.simulate_click_on(window, "alert-condition-above");
        c.fault();
        press();
        ASSERT_TRUE(settles([&] { return !panel().saving; }));
        ASSERT_NE(cx.text_of(window, "alerts-editor-error").find("Network error"), std::string::npos);
        // The form stays open after the failure, so the trader's entries are still there for the
        // second attempt.
        ASSERT_TRUE(panel().form);
        c.mend();
        c.again();
        ASSERT_TRUE(settles([&] { return idle() && !panel().form; }));
        // In the two late cases this one request is the create that timed out, and the second
        // attempt finds its alert in the list. In the third the stopped service saw nothing, so
        // the one request is the resend.
        EXPECT_EQ(sim.count("POST", "/api/alerts") - posts, 1);  // the creates that reached the service
        // Each case uses its own symbol, so counting by symbol leaves out the alerts of the others
        // and the one seeded at the start.
        EXPECT_EQ(std::ranges::count(sim.alerts().alerts_of("user-1"), c.symbol, &Alert::symbol), 1);
        EXPECT_EQ(std::ranges::count(panel().alerts, c.symbol, &Alert::symbol), 1);
        EXPECT_FALSE(panel().error);
        // A create still marked as unsettled would carry over into the next case.
        EXPECT_FALSE(panel().unsettled_create);
    }
}

TEST_F(AlertsPanelTest, UseTakesTheMarkPriceIntoThePriceField) {
    sign_in();
    open();
    refresh();
    cx.simulate_click_on(window, "alerts-new");
    EXPECT_EQ(cx.text_of(window, "alerts-body").find("MARK"), std::string::npos);
    // Plain digits, with no grouping and no exponent: 65000 gives "65000" and 0.00012 stays as it
    // is, while a price as small as 0.000000001 comes out as "0".
    for (auto [price, text] : {std::pair{65000.0, "65000"}, {0.00012, "0.00012"}, {0.000000001, "0"}}) {
        mark = price;
        // Setting mark tells the panel nothing, so the window is redrawn before the button is
        // pressed.
        cx.refresh(window);
        cx.run_until_parked();
        cx.simulate_click_on(window, "alerts-use-mark");
        EXPECT_EQ(panel().form->price, text);
        EXPECT_EQ(panel().price_input->read(cx.app()).value(), text);
    }
}

TEST_F(AlertsPanelTest, ARowsButtonsCarryTheirIconsFadedUntilThePointerIsOverTheRow) {
    sign_in();
    const std::string first = add_alert("BTC/USDT", 65000), second = add_alert("ETH/USDT", 3000);
    open();
    refresh();
    const auto& colors = quenril::Theme::global(cx.app()).colors;
    // The alpha of the 12 px icon painted in the middle of a button, if there is one.
    auto icon_alpha = [&](const std::string& button) -> std::optional<float> {
        const auto b = cx.bounds_of(window, button);
        auto near = [](pui::Pixels a, pui::Pixels b) { return std::abs(a.value - b.value) < 0.01f; };
        for (const auto& primitive : cx.scene(window).primitives())
            if (const auto* svg = std::get_if<pui::SvgPrimitive>(&primitive))
                if (near(svg->bounds.origin.x, b.origin.x + px(4)) && near(svg->bounds.origin.y, b.origin.y + px(4)) &&
                    near(svg->bounds.size.width, px(12)) && near(svg->bounds.size.height, px(12)))
                    return svg->color.a;
        return std::nullopt;
    };
    auto expect_icons = [&](const std::string& id, float alpha) {
        for (const char* button : {"toggle-", "edit-", "delete-"}) {
            const auto painted = icon_alpha(button + id);
            ASSERT_TRUE(painted.has_value()) << button << id;
            EXPECT_NEAR(*painted, alpha, 1e-4f) << button << id;
        }
    };
    // Faded means 0.55 of the theme colour's own alpha: with an alpha of 1, the icons are painted
    // at 0.55.
    expect_icons(first, colors.muted_foreground.a * 0.55f);
    expect_icons(second, colors.muted_foreground.a * 0.55f);

    cx.simulate_mouse_move(window, cx.center_of(window, "alert-row-" + first));
    expect_icons(first, colors.muted_foreground.a);
    // The other row is checked again, so that a hover which lit up every row would fail.
    expect_icons(second, colors.muted_foreground.a * 0.55f);

    // Asking to delete swaps the three buttons for two, drawn in full.
    cx.simulate_click_on(window, "delete-" + second);
    // Compared exactly, unlike the faded icons, because here the theme's alpha is expected without
    // any factor.
    EXPECT_EQ(icon_alpha("confirm-delete-" + second), colors.danger.a);
    EXPECT_EQ(icon_alpha("cancel-delete-" + second), colors.muted_foreground.a);
}

// Deletion is asked for twice, from the row and from the editor. The second alert is there to show
// that just the confirmed one goes.
TEST_F(AlertsPanelTest, DeletingAsksFirstAndClosesTheEditorOfThatAlert) {
    sign_in();
    const std::string id = add_alert("BTC/USDT", 65000);
    add_alert("ETH/USDT", 3000);
    open();
    refresh();
    cx.simulate_click_on(window, "delete-" + id);
    EXPECT_NE(cx.text_of(window, "alert-row-" + id).find("DELETE?"), std::string::npos);
    cx.simulate_click_on(window, "cancel-delete-" + id);
    EXPECT_FALSE(panel().pending_delete_id);

    cx.simulate_click_on(window, "edit-" + id);
    EXPECT_NE(cx.text_of(window, "alerts-body").find("EDIT ALERT"), std::string::npos);
    cx.simulate_click_on(window, "alerts-editor-delete");
    cx.simulate_click_on(window, "alerts-editor-confirm-delete");
    ASSERT_TRUE(settles([&] { return !panel().saving; }));
    EXPECT_FALSE(panel().form);
    EXPECT_EQ(panel().alerts.size(), 1u);
    EXPECT_EQ(sim.alerts().alerts_of("user-1").size(), 1u);
}

TEST_F(AlertsPanelTest, ChoosingAnotherExchangeEmptiesTheSymbol) {
    sign_in();
    open();
    refresh();
    // One update for all the steps, so no render comes between them and the state each event
    // leaves behind can be seen.
    update([&](AlertsPanel& p, auto& pcx) {
        // Nothing is open yet: the events change nothing.
        p.on_alert_symbol_confirmed({"BTC/USDT"}, pcx);
        EXPECT_FALSE(p.form);
        p.open_new_alert(cx.window(window), pcx);
        p.on_alert_symbol_confirmed({"BTC/USDT"}, pcx);
        // Confirming the exchange already chosen keeps the symbol, and an empty choice is ignored.
        // A real change, as to "okx" below, clears it.
        p.on_alert_exchange_confirmed({"binance"}, pcx);
        EXPECT_EQ(p.form->symbol, "BTC/USDT");
        p.on_alert_exchange_confirmed({std::nullopt}, pcx);
        EXPECT_EQ(p.form->exchange, "binance");
        p.on_alert_exchange_confirmed({"okx"}, pcx);
        EXPECT_EQ(p.form->exchange, "okx");
        EXPECT_EQ(p.form->symbol, "");
        // Emptied to mark the symbol list as out of date, until the next render fills it for the
        // new exchange.
        EXPECT_EQ(p.symbol_options_exchange, "");
    });
    // The next render lists the new exchange's symbols.
    EXPECT_EQ(panel().symbol_options_exchange, "okx");
}

TEST_F(AlertsPanelTest, HistoryAgesFollowTheAppsWallClock) {
    sign_in();
    const std::int64_t fired = 1'700'000'000'000;
    for (int i = 0; i < 1; ++i) {
        data::AlertLog log;
        log.id = "log-a";
        log.exchange = "binance";
        log.symbol = "BTC/USDT";
        log.condition = "above";
        log.price = 65000;
        // Written with a fixed time straight into the service, so that the ages below come out
        // exact.
        log.triggered_at = platform::time::format_rfc3339(fired);
        sim.alerts().add_log("user-1", log);
    }
    open();
    refresh();
    cx.simulate_click_on(window, "alerts-tab-history");
    EXPECT_EQ(cx.text_of(window, "alerts-history-count"), "1 TRIGGERS");
    for (auto [after, text] : {std::pair{59, "59s"}, {60, "1m"}, {3600, "1h"}, {86400, "1d"}}) {
        // The ages are worked out when the row is drawn, so moving the wall clock needs a redraw
        // to show.
        cx.set_wall_clock_ms(fired + after * 1000);
        cx.refresh(window);
        cx.run_until_parked();
        EXPECT_EQ(cx.text_of(window, "history-row-log-a/age"), text);
    }
}

// Ages are cut down to whole units, not rounded: 3599 s is 59.98 minutes and reads "59m", and
// 86399 s is just short of 24 hours and reads "23h". A firing 5 s in the future reads "0s", and a
// time that cannot be parsed gives a dash.
TEST(AlertRowTexts, Ages) {
    const std::int64_t fired = 1'700'000'000'000;
    const std::string at = platform::time::format_rfc3339(fired);
    for (auto [seconds, text] : {std::pair<std::int64_t, const char*>{59, "59s"},
                                 {60, "1m"},
                                 {3599, "59m"},
                                 {3600, "1h"},
                                 {86399, "23h"},
                                 {86400, "1d"},
                                 {-5, "0s"}}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(trigger_age_text(at, fired + seconds * 1000), text);
    }
    EXPECT_EQ(trigger_age_text("yesterday", fired), "—");
    EXPECT_EQ(trigger_time_text("yesterday"), "—");
}

// A past expiration decides first, whether the alert is enabled or not. One that cannot be parsed,
// such as "soon", counts as no expiration, so the disabled alert is merely paused.
TEST(AlertRowTexts, States) {
    Alert a;
    a.enabled = true;
    const std::int64_t now = 1'700'000'000'000;
    EXPECT_EQ(alert_state(a, now), AlertState::Live);
    a.expiration = "2000-01-01T00:00:00Z";
    EXPECT_EQ(alert_state(a, now), AlertState::Expired);
    a.enabled = false;
    EXPECT_EQ(alert_state(a, now), AlertState::Expired);
    a.expiration = "soon";
    EXPECT_EQ(alert_state(a, now), AlertState::Paused);
}

}  // namespace
}  // namespace orvane::components::ui::alerts_panel
