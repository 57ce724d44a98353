// The alerts pane "SIGNAL DESK": the signed-in trader's price alerts and the log of fired alerts,
// kept in step with the service (a full refresh on demand, a quiet re-sync every 25 s), and the
// editor in which an alert is created or changed. New firings ask the terminal audio for a tick
// and become "Price alert triggered" notifications, at most three per frame. Every alerts list
// received is published to `SharedAlerts`, which charts draw.
//
// UI thread only: the service calls run as jobs on the HTTP runtime's blocking pool and come back
// through a weak handle (a panel dropped meanwhile drops the result). Emits
// `AlertsSignInRequested` from the signed-out card, and `AlertsSessionRefused` when the service
// refuses the session's token.
//
// Sections of the implementation: alerts_panel.cpp (state, synchronisation, the jobs' results,
// triggers, actions, the editor's event handlers), alerts_panel_view.cpp (header, list, history),
// alert_editor.cpp (the editor form and its input states).
#pragma once

#include "platform/runtime/join_handle.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/input/state.hpp"
#include "quenril/src/select/select_fwd.hpp"
#include "quenril/src/virtual_list.hpp"
#include "src/components/ui/alerts_panel/symbol_select_item.hpp"
#include "src/components/ui/exchange_select_item.hpp"
#include "src/data/alerts/alert_editing.hpp"
#include "src/data/alerts/alert_records.hpp"
#include "src/data/alerts/alert_service.hpp"
#include "src/data/alerts/alert_triggers.hpp"
#include "src/data/client.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {
class GatewayRegistry;
}

namespace orvane::components::ui::alerts_panel {

inline constexpr std::chrono::seconds kAlertsSyncPeriod{25};

// The trader asked to sign in from the signed-out card.
struct AlertsSignInRequested {};
// A call was answered as one whose token the service no longer takes (the main view then asks
// whether the session has ended).
struct AlertsSessionRefused {};

// What the panel reaches outside itself; tests put their own in place.
struct AlertsPanelServices {
    std::shared_ptr<data::GatewayRegistry> registry;  // none: the program's registry
    data::SoundRequest sound = data::request_terminal_sound;
    // The last traded price of a symbol; none: the trade store's.
    std::function<std::optional<double>(std::string_view symbol)> mark_price;
};

using ExchangeSelect = quenril::select::SelectState<ExchangeSelectItem>;
using SymbolSelect = quenril::select::SelectState<SymbolSelectItem>;

template <typename T>
using JobOutcome = tl::expected<T, platform::runtime::JoinError>;

// A create whose answer never came, or came unreadable: the service may hold it all the same.
// Until a list of the service's alerts shows whether it landed, Create reads that list before
// it sends again, so that one intent never makes two alerts.
struct UnsettledCreate {
    data::AlertRuleRequest rule;
    std::vector<std::string> known_ids;  // the alerts listed when it was sent
};

struct AlertsPanel : platform::ui::EventEmitter<AlertsSignInRequested>, platform::ui::EventEmitter<AlertsSessionRefused> {
    AlertsPanel(data::ApiClient client, platform::ui::Context<AlertsPanel>& cx, AlertsPanelServices services = {});

    std::vector<data::Alert> alerts;
    data::AlertTriggers triggers;  // the history, the announce queue and the last seen firing
    std::optional<std::string> error;
    // The open form's own fault ("Enter a valid price…"): the editor shows it, the sync badge
    // does not read it, since nothing failed to reach the service.
    std::optional<std::string> form_error;
    std::optional<data::AlertForm> form;
    std::optional<std::string> pending_delete_id;
    std::string symbol_options_exchange;
    bool symbol_options_loaded = false;
    std::optional<platform::ui::Entity<ExchangeSelect>> exchange_select;
    std::optional<platform::ui::Entity<SymbolSelect>> symbol_select;
    std::optional<platform::ui::Entity<quenril::input::InputState>> price_input;
    data::ApiClient api_client;
    bool show_history = false;
    bool loading = false;
    bool background_busy = false;
    bool loaded = false;
    bool saving = false;
    std::optional<UnsettledCreate> unsettled_create;

    const std::vector<data::AlertLog>& history() const { return triggers.history; }
    bool signed_in() const { return api_client.session().has_value(); }
    // "SIGNED OUT", "SYNCING", "LIVE SYNC" or "SYNC ERROR".
    std::string_view sync_status() const;

    // ---- synchronisation ----
    void refresh(platform::ui::Context<AlertsPanel>& cx);
    void sync(platform::ui::Context<AlertsPanel>& cx);
    void reset(platform::ui::Context<AlertsPanel>& cx);

    void apply_refresh_result(JobOutcome<data::FetchAlertsOutcome> outcome, platform::ui::Context<AlertsPanel>& cx);
    void apply_sync_result(JobOutcome<data::FetchAlertsOutcome> outcome, platform::ui::Context<AlertsPanel>& cx);
    void apply_clear_result(JobOutcome<data::AlertDoneResult> outcome, platform::ui::Context<AlertsPanel>& cx);
    // `sent` is the create this answers (none for an update): kept as unsettled when the service
    // may have stored it.
    void apply_save_result(JobOutcome<data::AlertDoneResult> outcome, std::optional<UnsettledCreate> sent,
                           platform::ui::Context<AlertsPanel>& cx);
    // The list read before a create is sent while an earlier one is unsettled: the earlier one
    // landed as the form holds it (the editor closes, nothing is sent), or the form is sent. A
    // list that cannot be read sends nothing.
    void apply_create_check(JobOutcome<data::FetchAlertsOutcome> outcome, platform::ui::Context<AlertsPanel>& cx);
    // `id` is the paused or resumed alert and `enabled_before` its state before the press: a
    // failure puts it back, so the row never shows a change the service did not take.
    void apply_update_result(JobOutcome<data::AlertResult> outcome, std::string id, bool enabled_before,
                             platform::ui::Context<AlertsPanel>& cx);
    void apply_delete_result(JobOutcome<data::AlertDoneResult> outcome, std::string id, platform::ui::Context<AlertsPanel>& cx);

    // ---- new firings ----
    void detect_new_triggers(std::vector<data::AlertLog> fetched);
    void announce_triggers(platform::ui::Window& window, platform::ui::App& app);

    // ---- actions ----
    void open_new_alert(platform::ui::Window& window, platform::ui::Context<AlertsPanel>& cx);
    void open_alert(data::Alert alert, platform::ui::Window& window, platform::ui::Context<AlertsPanel>& cx);
    void close_editor(platform::ui::Context<AlertsPanel>& cx);
    void save_form(platform::ui::Context<AlertsPanel>& cx);
    void set_condition(std::string condition, platform::ui::Context<AlertsPanel>& cx);
    void set_trigger_mode(std::string mode, platform::ui::Context<AlertsPanel>& cx);
    void set_play_sound(bool on, platform::ui::Context<AlertsPanel>& cx);
    void use_mark_price(double price, platform::ui::Window& window, platform::ui::Context<AlertsPanel>& cx);
    void ask_delete(std::string id, platform::ui::Context<AlertsPanel>& cx);
    void keep_alert(platform::ui::Context<AlertsPanel>& cx);
    void confirm_delete(std::string id, platform::ui::Context<AlertsPanel>& cx);
    void toggle_alert(data::Alert alert, platform::ui::Context<AlertsPanel>& cx);
    void clear_history(platform::ui::Context<AlertsPanel>& cx);
    void select_tab(bool history_tab, platform::ui::Context<AlertsPanel>& cx);

    // ---- editor ----
    void ensure_editor_states(platform::ui::Window& window, platform::ui::Context<AlertsPanel>& cx);
    void sync_symbol_options(platform::ui::Window& window, platform::ui::Context<AlertsPanel>& cx);
    void on_alert_exchange_confirmed(const quenril::select::SelectEvent& event, platform::ui::Context<AlertsPanel>& cx);
    void on_alert_symbol_confirmed(const quenril::select::SelectEvent& event, platform::ui::Context<AlertsPanel>& cx);
    void on_alert_price_input_event(const quenril::input::InputEvent& event, platform::ui::Context<AlertsPanel>& cx);

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<AlertsPanel>& cx);

private:
    platform::ui::AnyElement render_body(platform::ui::Window& window, platform::ui::Context<AlertsPanel>& cx);
    platform::ui::AnyElement render_editor(platform::ui::Window& window, platform::ui::Context<AlertsPanel>& cx);
    platform::ui::AnyElement render_alerts_list(platform::ui::Context<AlertsPanel>& cx);
    platform::ui::AnyElement render_history(platform::ui::Context<AlertsPanel>& cx);
    data::GatewayRegistry& registry();
    // The price text the form is saved with: the price input's, else the form's.
    std::string form_price_text(platform::ui::Context<AlertsPanel>& cx) const;
    // Takes a fetched alerts list (published to the charts, and settling an unsettled create) and
    // hands a logs list to the new-trigger processing. True when the alerts list came.
    bool take_fetched_lists(data::FetchAlertsOutcome& outcome, platform::ui::Context<AlertsPanel>& cx);
    // Forgets an unsettled create that `alerts` shows landed, closing the editor that still
    // holds it, as its answer would have.
    void settle_unsettled_create(platform::ui::Context<AlertsPanel>& cx);

    AlertsPanelServices services_;
    // Row sizes of the two lists, remade only when their lengths change.
    quenril::ItemSizes alert_sizes_, history_sizes_;
    quenril::VirtualListScrollHandle alerts_scroll_, history_scroll_;
    platform::ui::Task<void> sync_task_;
    std::vector<platform::ui::Subscription> editor_subscriptions_;
};

// The panel's entity built on a share of the main view's client; its 25 s re-sync starts with it.
platform::ui::Entity<AlertsPanel> create_alerts_panel(platform::ui::App& app, data::ApiClient client,
                                                      AlertsPanelServices services = {});
void refresh_alerts_panel(const platform::ui::Entity<AlertsPanel>& panel, platform::ui::App& app);
void reset_alerts_panel(const platform::ui::Entity<AlertsPanel>& panel, platform::ui::App& app);

// Titles the notification "Price alert triggered" and pushes it into the window's list, after the
// update running now; dropped when the window is gone.
void notify_price_alert_triggered(platform::ui::WindowId window, platform::ui::App& app, std::string message, std::uint8_t kind);

}  // namespace orvane::components::ui::alerts_panel
