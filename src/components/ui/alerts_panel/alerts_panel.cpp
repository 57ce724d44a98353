/*
 * Keeps the pane's alerts and firing history in step with the alert service and carries out the
 * user's changes. An action sets a busy flag, starts a service call through `run_alert_job`, and
 * the matching `apply_` method clears the flag and takes the result back on the UI thread.
 * `loading` covers a visible refresh, `saving` covers changes to alerts, and `background_busy`
 * covers the periodic sync and history clearing. Changes to the alert list are also published to
 * `SharedAlerts`. A create whose fate is unknown is kept in `unsettled_create` and checked against
 * the service's list before it is sent again.
 */
#include "src/components/ui/alerts_panel/alerts_panel.hpp"

#include "platform/ui/runtime_join.hpp"
#include "quenril/src/notification.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/select/select.hpp"
#include "src/components/ui/text_fields.hpp"
#include "src/data/alerts/shared_alerts.hpp"
#include "src/data/auth/session_service.hpp"
#include "src/data/bridge/gateway_registry.hpp"

#include <algorithm>

namespace orvane::components::ui::alerts_panel {

namespace pui = platform::ui;
using data::Alert;
using data::SharedAlerts;

namespace {

// Whether a call's result says the service refused the session's token.
template <typename T>
bool refuses_session(const tl::expected<T, data::AppError>& result) {
    // A success or any other kind of error gives false, so only a refused token leads to
    // `AlertsSessionRefused`.
    return !result && data::is_session_refusal(result.error());
}
// A fetch makes two requests, and a refusal of either one is enough.
bool refuses_session(const data::FetchAlertsOutcome& outcome) {
    return refuses_session(outcome.alerts) || refuses_session(outcome.logs);
}

// A service call on the runtime's blocking pool, awaited on the UI thread; `apply(panel, outcome,
// cx)` takes its result while the panel lives. A refused token is reported after it.
template <typename T, typename Apply>
void run_alert_job(pui::Context<AlertsPanel>& cx, platform::runtime::JoinHandle<T> job, Apply apply) {
    // The task is detached, so nothing has to hold it, and it knows the panel only by a weak
    // reference: if the panel is gone when the result comes, the update does nothing and `apply`
    // is not called.
    cx.spawn([job = std::move(job), apply = std::move(apply)](pui::WeakEntity<AlertsPanel> self,
                                                              pui::AsyncApp async) mutable -> pui::Task<void> {
          auto joined = pui::join_on_ui(async.foreground_executor(), std::move(job)).keep_running_when_dropped();
          auto outcome = co_await joined;
          (void)self.update(async, [&](AlertsPanel& panel, pui::Context<AlertsPanel>& pcx) {
              // Worked out before `apply`, which receives the outcome by move and leaves nothing
              // reliable to inspect. An abnormal end of the job is not a refusal.
              const bool refused = outcome && refuses_session(*outcome);
              apply(panel, std::move(outcome), pcx);
              // Skipped when the panel is no longer signed in, so a late refusal does not report a
              // session that has already ended.
              if (refused && panel.signed_in()) pcx.emit(AlertsSessionRefused{});
          });
      }).detach();
}

platform::runtime::Runtime& runtime() { return platform::runtime::http_runtime(); }

// Waits first and syncs afterwards, so the first round comes one full period after the panel is
// made. The loop ends when the update fails because the panel no longer exists.
pui::Task<void> alerts_sync_task(pui::WeakEntity<AlertsPanel> panel, pui::AsyncApp cx) {
    for (;;) {
        auto timer = cx.foreground_executor().timer(kAlertsSyncPeriod);
        co_await timer;
        auto round = panel.update(cx, [](AlertsPanel& p, pui::Context<AlertsPanel>& pcx) {
            // `loaded` becomes true with the first refresh, so background rounds do not run ahead
            // of the initial load. `sync` does not test the session itself and relies on this
            // check.
            if (p.loaded && p.signed_in()) p.sync(pcx);
        });
        if (!round) co_return;
    }
}

}  // namespace

// The loop gets a weak reference, so the task stored in the panel does not keep its own panel
// alive.
AlertsPanel::AlertsPanel(data::ApiClient client, pui::Context<AlertsPanel>& cx, AlertsPanelServices services)
    : api_client(std::move(client)), services_(std::move(services)) {
    sync_task_ = cx.spawn([](pui::WeakEntity<AlertsPanel> self, pui::AsyncApp async) {
        return alerts_sync_task(std::move(self), std::move(async));
    });
}

pui::Entity<AlertsPanel> create_alerts_panel(pui::App& app, data::ApiClient client, AlertsPanelServices services) {
    return app.new_entity<AlertsPanel>(
        [&](pui::Context<AlertsPanel>& cx) { return AlertsPanel(std::move(client), cx, std::move(services)); });
}

void refresh_alerts_panel(const pui::Entity<AlertsPanel>& panel, pui::App& app) {
    panel.update(app, [](AlertsPanel& p, pui::Context<AlertsPanel>& cx) { p.refresh(cx); });
}

void reset_alerts_panel(const pui::Entity<AlertsPanel>& panel, pui::App& app) {
    panel.update(app, [](AlertsPanel& p, pui::Context<AlertsPanel>& cx) { p.reset(cx); });
}

// Falls back to the global registry on first use and remembers it, so a registry passed in with
// the services is never replaced here.
data::GatewayRegistry& AlertsPanel::registry() {
    if (!services_.registry) services_.registry = data::GatewayRegistry::global();
    return *services_.registry;
}

// The order of the checks is the priority: a signed-out panel says so even with an error left
// over, and a running refresh hides the previous error. Background syncs do not set `loading`, so
// they do not show as "SYNCING".
std::string_view AlertsPanel::sync_status() const {
    if (!signed_in()) return "SIGNED OUT";
    if (loading) return "SYNCING";
    return error ? "SYNC ERROR" : "LIVE SYNC";
}

// ---- synchronisation ---------------------------------------------------------------------------

void AlertsPanel::refresh(pui::Context<AlertsPanel>& cx) {
    // Waits out a running save, because a list fetched meanwhile could overwrite an optimistic
    // change with the older state. Methods that end a save must therefore clear `saving` before
    // they call this.
    if (loading || saving) return;
    // Signed out, there is nothing to fetch: the lists are emptied, the shared one included, and
    // the pane counts as loaded with no error.
    if (!signed_in()) {
        alerts.clear();
        triggers.history.clear();
        loaded = true;
        error.reset();
        SharedAlerts::global().clear();
        cx.notify();
        return;
    }
    loading = true;
    error.reset();
    cx.notify();
    run_alert_job(cx, data::spawn_fetch_alerts(runtime(), api_client),
                  [](AlertsPanel& p, auto outcome, auto& pcx) { p.apply_refresh_result(std::move(outcome), pcx); });
}

void AlertsPanel::sync(pui::Context<AlertsPanel>& cx) {
    // A busy round is skipped, not queued; the timer brings the next one. `background_busy` is
    // shared with `clear_history`, so a sync cannot start while the history is being cleared and
    // bring the old entries back.
    if (background_busy || loading || saving) return;
    background_busy = true;
    run_alert_job(cx, data::spawn_fetch_alerts(runtime(), api_client),
                  [](AlertsPanel& p, auto outcome, auto& pcx) { p.apply_sync_result(std::move(outcome), pcx); });
}

// Drops everything tied to the session, including an unsettled create, which must not be matched
// against another account's alerts. The editor's input states are kept, since opening a form loads
// them afresh.
void AlertsPanel::reset(pui::Context<AlertsPanel>& cx) {
    alerts.clear();
    triggers.reset();
    loading = background_busy = loaded = saving = false;
    unsettled_create.reset();
    error.reset();
    form.reset();
    pending_delete_id.reset();
    SharedAlerts::global().clear();
    cx.notify();
}

namespace {

// The results' common start: a result that arrives after the session ended is dropped (a fetch's
// also empties the shared list). True when the result applies.
bool session_still_open(AlertsPanel& panel, bool fetch, pui::Context<AlertsPanel>& cx) {
    // Callers clear their busy flag before asking, so a result dropped here still leaves the panel
    // ready for the next action.
    if (panel.signed_in()) return true;
    if (fetch) SharedAlerts::global().clear();
    cx.notify();
    return false;
}

// Puts a failed job's text into `error`: the abnormal end as "{action} failed: {}", the service's
// error as the pane shows it. True when the job's value came back.
template <typename T>
bool job_succeeded(std::optional<std::string>& error, const JobOutcome<T>& outcome, std::string_view action) {
    // There are two layers: the outer one fails when the job itself ended abnormally, the inner
    // one when the service call returned an error. `error` is not touched on success, so callers
    // reset it themselves.
    if (!outcome) error = data::alert_job_failure_text(action, outcome.error());
    else if (!*outcome) error = data::alert_error_text(outcome->error());
    return outcome && *outcome;
}

}  // namespace

void AlertsPanel::apply_refresh_result(JobOutcome<data::FetchAlertsOutcome> outcome, pui::Context<AlertsPanel>& cx) {
    loading = false;
    loaded = true;
    if (!session_still_open(*this, true, cx)) return;
    if (!outcome) {
        error = data::alert_job_failure_text("Alert sync", outcome.error());
    } else {
        // The two lists are judged apart: alerts that arrived are kept even if the logs failed.
        // When both fail, the alerts' error is shown and the logs' one is left out.
        if (take_fetched_lists(*outcome, cx)) error.reset();
        else error = data::alert_error_text(outcome->alerts.error());
        if (!outcome->logs && !error) error = data::alert_error_text(outcome->logs.error());
    }
    cx.notify();
}

void AlertsPanel::apply_sync_result(JobOutcome<data::FetchAlertsOutcome> outcome, pui::Context<AlertsPanel>& cx) {
    background_busy = false;
    if (!session_still_open(*this, true, cx)) return;
    // A failing background sync never shows a message: what it could not fetch stays as it was.
    if (outcome) {
        // Noted before the lists are moved from. One list arriving is enough to clear an older
        // error, as the service has answered again.
        const bool any = outcome->alerts || outcome->logs;
        take_fetched_lists(*outcome, cx);
        if (any) error.reset();
    }
    cx.notify();
}

bool AlertsPanel::take_fetched_lists(data::FetchAlertsOutcome& outcome, pui::Context<AlertsPanel>& cx) {
    // The alerts are replaced before the logs are examined, so that `detect_new_triggers` is given
    // the new list when both arrived. A list that failed leaves the one on show as it was.
    if (outcome.alerts) {
        alerts = std::move(*outcome.alerts);
        SharedAlerts::global().publish(alerts);
        settle_unsettled_create(cx);
    }
    if (outcome.logs) detect_new_triggers(std::move(*outcome.logs));
    return outcome.alerts.has_value();
}

void AlertsPanel::settle_unsettled_create(pui::Context<AlertsPanel>& cx) {
    // Nothing is settled until the fetched list shows an alert matching the sent rule that was not
    // among the ids known before sending.
    if (!unsettled_create || !data::find_created_alert(unsettled_create->rule, unsettled_create->known_ids, alerts)) return;
    // A form changed since is another alert in the making: it stays open.
    if (form && !form->editing_id) {
        // The form is turned into a request again and compared with the one that was sent. If only
        // the price was changed from 100 to 105 since, the two differ and the form stays open; if
        // they are equal, the alert exists and the form closes. Forms editing an existing alert
        // are left alone.
        auto held = data::build_save_request(*form, form_price_text(cx), alerts);
        if (held && *held == unsettled_create->rule) {
            form.reset();
            form_error.reset();
        }
    }
    unsettled_create.reset();
}

void AlertsPanel::apply_clear_result(JobOutcome<data::AlertDoneResult> outcome, pui::Context<AlertsPanel>& cx) {
    // Releases the flag shared with the periodic sync. A failure, unlike that of a background
    // sync, is shown, as the user asked for this.
    background_busy = false;
    if (!session_still_open(*this, false, cx)) return;
    if (job_succeeded(error, outcome, "Clear")) {
        triggers.history_cleared();
        error.reset();
    }
    cx.notify();
}

// `sent` is empty for an update; only a create can leave a duplicate behind when it is repeated.
void AlertsPanel::apply_save_result(JobOutcome<data::AlertDoneResult> outcome, std::optional<UnsettledCreate> sent,
                                    pui::Context<AlertsPanel>& cx) {
    saving = false;
    if (!session_still_open(*this, false, cx)) return;
    if (job_succeeded(error, outcome, "Save")) {
        form.reset();
        error.reset();
        // Works only because `saving` was cleared above, as `refresh` returns while it is set. The
        // reload brings in the saved alert, since this result carries no record to insert.
        refresh(cx);
    } else if (sent && (!outcome || data::save_may_have_landed(outcome->error()))) {
        // The job broke off or the error leaves open whether the service stored the alert. Keeping
        // the request makes the next `save_form` look at the list first instead of creating it
        // twice.
        unsettled_create = std::move(sent);
    }
    cx.notify();
}

// Second step of a repeated create. If the list could not be read, `unsettled_create` stays and
// nothing is sent, so the next attempt checks again.
void AlertsPanel::apply_create_check(JobOutcome<data::FetchAlertsOutcome> outcome, pui::Context<AlertsPanel>& cx) {
    saving = false;
    if (!session_still_open(*this, true, cx)) return;
    if (!outcome) {
        error = data::alert_job_failure_text("Save", outcome.error());
    } else if (!take_fetched_lists(*outcome, cx)) {
        error = data::alert_error_text(outcome->alerts.error());
    } else {
        error.reset();
        // What the list does not show never reached the service, or has not yet: it is sent
        // again, from the form as it stands now. A form closed meanwhile sends nothing.
        unsettled_create.reset();
        // `take_fetched_lists` has already closed the form if its alert was found, so a form still
        // open holds something not yet created. `unsettled_create` has to be empty by now, or
        // `save_form` would start another check instead of sending.
        if (form && !form->editing_id) save_form(cx);
    }
    cx.notify();
}

void AlertsPanel::apply_update_result(JobOutcome<data::AlertResult> outcome, std::string id, bool enabled_before,
                                      pui::Context<AlertsPanel>& cx) {
    saving = false;
    if (!session_still_open(*this, false, cx)) return;
    if (job_succeeded(error, outcome, "Update")) {
        auto match = std::find_if(alerts.begin(), alerts.end(), [&](const Alert& a) { return a.id == (*outcome)->id; });
        // The service's record replaces the local one, so any other field it changed is picked up
        // as well. An alert no longer in the list is not added back.
        if (match != alerts.end()) *match = std::move(**outcome);
        SharedAlerts::global().publish(alerts);
        error.reset();
    } else {
        // The optimistic pause or resume is undone here, and the reload brings what the service
        // holds; a reload that fails as well (the service out of reach) would leave it on show.
        auto match = std::find_if(alerts.begin(), alerts.end(), [&](const Alert& a) { return a.id == id; });
        if (match != alerts.end()) match->enabled = enabled_before;
        SharedAlerts::global().publish(alerts);
        // Reloads only when the service answered with an error. After an abnormal end of the job,
        // the restored value stands until a later sync.
        if (outcome) refresh(cx);
    }
    cx.notify();
}

void AlertsPanel::apply_delete_result(JobOutcome<data::AlertDoneResult> outcome, std::string id, pui::Context<AlertsPanel>& cx) {
    saving = false;
    if (!session_still_open(*this, false, cx)) return;
    if (job_succeeded(error, outcome, "Delete")) {
        // The row goes only after the service has confirmed, so a failed delete leaves the list as
        // it was. The editor closes only if it shows the deleted alert; a form for another one
        // stays open.
        std::erase_if(alerts, [&](const Alert& a) { return a.id == id; });
        SharedAlerts::global().publish(alerts);
        if (form && form->editing_id == id) form.reset();
        error.reset();
    }
    cx.notify();
}

// ---- new firings -------------------------------------------------------------------------------

void AlertsPanel::detect_new_triggers(std::vector<data::AlertLog> fetched) {
    triggers.detect_new_triggers(std::move(fetched), alerts, services_.sound);
}

void AlertsPanel::announce_triggers(pui::Window& window, pui::App& app) {
    // Returns early when no firing waits. `take_announcements` hands over the queued entries, and
    // each becomes one notification in the given window.
    if (triggers.announce_queue.empty()) return;
    for (const data::AlertLog& log : triggers.take_announcements())
        notify_price_alert_triggered(window.id(), app, data::trigger_message(log), data::trigger_notification_kind(log));
}

void notify_price_alert_triggered(pui::WindowId window, pui::App& app, std::string message, std::uint8_t kind) {
    // The work is deferred, so it carries the window's id instead of a reference and looks the
    // window up when it runs. If the window has closed by then, the ignored result means the
    // notification is dropped.
    app.defer([window, message = std::move(message), kind](pui::App& app) mutable {
        (void)app.update_window(window, [&](pui::Window& w, pui::App& a) {
            auto notification = quenril::Notification::make()
                                    .title(std::string(data::kPriceAlertTriggeredTitle))
                                    .message(std::move(message))
                                    .kind(kind);
            quenril::push_window_notification(std::move(notification), w, a);
        });
    });
}

// ---- actions -----------------------------------------------------------------------------------

void AlertsPanel::open_new_alert(pui::Window& window, pui::Context<AlertsPanel>& cx) {
    ensure_editor_states(window, cx);
    form = data::AlertForm::new_alert();
    // Forgetting the listed exchange makes `sync_symbol_options` below rebuild the list and set
    // the selection, even when the new form uses the same exchange as the last one.
    symbol_options_exchange.clear();
    pending_delete_id.reset();
    error.reset();
    form_error.reset();
    if (exchange_select)
        exchange_select->update(cx, [&](ExchangeSelect& s, pui::Context<ExchangeSelect>& scx) {
            s.select_item_by_value(form->exchange, window, scx);
        });
    if (price_input) clear_input(*price_input, window, cx.app());
    sync_symbol_options(window, cx);
    cx.notify();
}

// Follows the same order as `open_new_alert`: the input states must exist and `form` must be set
// before the inputs are loaded from it and the symbols are synced.
void AlertsPanel::open_alert(Alert alert, pui::Window& window, pui::Context<AlertsPanel>& cx) {
    ensure_editor_states(window, cx);
    form = data::AlertForm::from_alert(alert);
    symbol_options_exchange.clear();
    pending_delete_id.reset();
    error.reset();
    form_error.reset();
    if (exchange_select)
        exchange_select->update(cx, [&](ExchangeSelect& s, pui::Context<ExchangeSelect>& scx) {
            s.select_item_by_value(alert.exchange, window, scx);
        });
    if (price_input) update_input_value(*price_input, form->price, window, cx.app());
    sync_symbol_options(window, cx);
    cx.notify();
}

// Leaves `unsettled_create` and any running call alone: a create that may have landed is still
// checked if the user starts another new alert.
void AlertsPanel::close_editor(pui::Context<AlertsPanel>& cx) {
    form.reset();
    pending_delete_id.reset();
    error.reset();
    form_error.reset();
    cx.notify();
}

// The input's text wins over the form's copy, so a save uses what is on screen. The form's price
// serves only when no input has been created.
std::string AlertsPanel::form_price_text(pui::Context<AlertsPanel>& cx) const {
    if (price_input) return price_input->read(cx).value();
    return form ? form->price : std::string();
}

void AlertsPanel::save_form(pui::Context<AlertsPanel>& cx) {
    if (!form) return;
    auto request = data::build_save_request(*form, form_price_text(cx), alerts);
    // A form that does not pass the check never reaches the service. `saving` is not set yet, so
    // the user can correct it and try again at once.
    if (!request) {
        form_error = std::move(request.error());
        cx.notify();
        return;
    }
    saving = true;
    error.reset();
    form_error.reset();
    cx.notify();
    // Applies to new alerts only; an update names its id and can be repeated without making a
    // second alert. The request built above is not used on this path, as `apply_create_check`
    // calls back here and builds a fresh one.
    if (unsettled_create && !form->editing_id) {
        // The last create may have landed after all: the service's list is read before the
        // form is sent again.
        run_alert_job(cx, data::spawn_fetch_alerts(runtime(), api_client),
                      [](AlertsPanel& p, auto outcome, auto& pcx) { p.apply_create_check(std::move(outcome), pcx); });
        return;
    }
    std::optional<UnsettledCreate> sent;
    if (!form->editing_id) {
        // Copied before the request is moved into the job below. The ids known now let a later
        // check tell the new alert from an identical one that already existed: with ids A and B
        // known, only a match under another id counts.
        sent = UnsettledCreate{*request, {}};
        for (const Alert& alert : alerts) sent->known_ids.push_back(alert.id);
    }
    run_alert_job(cx, data::spawn_save_alert(runtime(), std::move(*request), form->editing_id, api_client),
                  [sent = std::move(sent)](AlertsPanel& p, auto outcome, auto& pcx) mutable {
                      p.apply_save_result(std::move(outcome), std::move(sent), pcx);
                  });
}

void AlertsPanel::set_condition(std::string condition, pui::Context<AlertsPanel>& cx) {
    if (!form) return;
    form->condition = std::move(condition);
    cx.notify();
}

void AlertsPanel::set_trigger_mode(std::string mode, pui::Context<AlertsPanel>& cx) {
    if (!form) return;
    form->trigger_mode = std::move(mode);
    cx.notify();
}

void AlertsPanel::set_play_sound(bool on, pui::Context<AlertsPanel>& cx) {
    if (!form) return;
    form->play_sound = on;
    cx.notify();
}

void AlertsPanel::use_mark_price(double price, pui::Window& window, pui::Context<AlertsPanel>& cx) {
    // Written to the form as well as to the input, so both hold the same text without waiting for
    // a change event.
    const std::string text = data::price_input_text(price);
    if (price_input) update_input_value(*price_input, text, window, cx.app());
    if (form) form->price = text;
    cx.notify();
}

void AlertsPanel::ask_delete(std::string id, pui::Context<AlertsPanel>& cx) {
    pending_delete_id = std::move(id);
    cx.notify();
}

void AlertsPanel::keep_alert(pui::Context<AlertsPanel>& cx) {
    pending_delete_id.reset();
    cx.notify();
}

void AlertsPanel::confirm_delete(std::string id, pui::Context<AlertsPanel>& cx) {
    // One change at a time: a second click is ignored while any save, toggle or delete is running.
    // The row stays until `apply_delete_result` removes it.
    if (saving) return;
    saving = true;
    pending_delete_id.reset();
    cx.notify();
    run_alert_job(cx, data::spawn_delete_alert(runtime(), id, api_client),
                  [id](AlertsPanel& p, auto outcome, auto& pcx) { p.apply_delete_result(std::move(outcome), id, pcx); });
}

void AlertsPanel::toggle_alert(Alert alert, pui::Context<AlertsPanel>& cx) {
    if (saving) return;
    // The row and the charts change at once, before the service has answered.
    auto match = std::find_if(alerts.begin(), alerts.end(), [&](const Alert& a) { return a.id == alert.id; });
    // Set from the alert that was clicked, not by flipping the list's value, so the row agrees
    // with the request built from the same copy. The old value travels with the job, and
    // `apply_update_result` restores it on failure.
    if (match != alerts.end()) match->enabled = !alert.enabled;
    SharedAlerts::global().publish(alerts);
    saving = true;
    cx.notify();
    run_alert_job(cx, data::spawn_update_alert(runtime(), alert.id, data::toggle_request(alert), api_client),
                  [id = alert.id, before = alert.enabled](AlertsPanel& p, auto outcome, auto& pcx) {
                      p.apply_update_result(std::move(outcome), id, before, pcx);
                  });
}

void AlertsPanel::clear_history(pui::Context<AlertsPanel>& cx) {
    // Ignored while a background sync runs, since that sync's logs could arrive after the clearing
    // and fill the history again.
    if (background_busy) return;
    background_busy = true;
    cx.notify();
    run_alert_job(cx, data::spawn_clear_alert_logs(runtime(), api_client),
                  [](AlertsPanel& p, auto outcome, auto& pcx) { p.apply_clear_result(std::move(outcome), pcx); });
}

// Switching tabs closes the editor and drops a pending delete question. A service error stays, as
// it does not belong to the form.
void AlertsPanel::select_tab(bool history_tab, pui::Context<AlertsPanel>& cx) {
    show_history = history_tab;
    form.reset();
    pending_delete_id.reset();
    cx.notify();
}

// ---- the editor's event handlers ---------------------------------------------------------------

void AlertsPanel::on_alert_exchange_confirmed(const quenril::select::SelectEvent& event, pui::Context<AlertsPanel>& cx) {
    // Choosing the current exchange again changes nothing, so the symbol already picked is kept.
    if (!event.value || !form || form->exchange == *event.value) return;
    form->exchange = *event.value;
    // A symbol of the old exchange may not exist on the new one, so it is cleared and the user has
    // to pick again.
    form->symbol.clear();
    symbol_options_exchange.clear();  // the next symbol sync lists the new exchange's symbols
    cx.notify();
}

void AlertsPanel::on_alert_symbol_confirmed(const quenril::select::SelectEvent& event, pui::Context<AlertsPanel>& cx) {
    if (!event.value || !form) return;
    form->symbol = *event.value;
    cx.notify();
}

void AlertsPanel::on_alert_price_input_event(const quenril::input::InputEvent& event, pui::Context<AlertsPanel>& cx) {
    // Other input events are ignored. No `notify` is needed, as the input shows its own text and
    // the form's copy is not drawn by the editor.
    if (event.kind != quenril::input::InputEvent::Kind::Change || !price_input) return;
    std::string text = price_input->read(cx).value();
    if (form) form->price = std::move(text);
}

}  // namespace orvane::components::ui::alerts_panel
