/*
 * Keeps the trader's account summary, fetching it again on a timer while the profile page is open
 * and a trader is signed in. `track_page` starts the repeating task; each of its ticks goes
 * through `continue_profile_refresh` to `refresh_account_snapshot`, and the fetch's outcome
 * returns through `account_summary_task` to `apply_account_summary`. Both tasks hold the entity
 * weakly and touch its state only inside `update`. A fetch needs `signed_in` set beforehand.
 */
#include "src/components/pages/account_summary.hpp"

#include "platform/log/log.hpp"
#include "platform/ui/runtime_join.hpp"
#include "src/data/auth/session_service.hpp"

namespace orvane::ui {

namespace pui = platform::ui;

namespace {
constexpr std::string_view kAccountSummaryLog = "orvane::main_view";
}

void AccountSummary::refresh_account_snapshot(pui::Context<AccountSummary>& cx) {
    if (!signed_in || account_snapshot_loading) return;
    // Set before the spawn, so a render or a tick that comes while the fetch runs starts no second
    // one.
    account_snapshot_loading = true;
    auto job = data::spawn_fetch_account_summary(api_client);
    cx.spawn([job = std::move(job)](pui::WeakEntity<AccountSummary> self, pui::AsyncApp async) mutable {
          return account_summary_task(std::move(self), std::move(async), std::move(job));
      }).detach();
}

pui::Task<void> account_summary_task(pui::WeakEntity<AccountSummary> summary, pui::AsyncApp cx,
                                     platform::runtime::JoinHandle<AccountSummaryResult> job) {
    auto joined = pui::join_on_ui(cx.foreground_executor(), std::move(job)).keep_running_when_dropped();
    auto outcome = co_await joined;
    (void)summary.update(
        cx, [&](AccountSummary& s, pui::Context<AccountSummary>& scx) { s.apply_account_summary(std::move(outcome), scx); });
}

void AccountSummary::apply_account_summary(AccountSummaryOutcome outcome, pui::Context<AccountSummary>& cx) {
    // Cleared for a failure as well, or no later refresh would get past the check on this flag.
    account_snapshot_loading = false;
    if (!outcome) platform::log::warn(kAccountSummaryLog, "profile summary task failed: {}", outcome.error().message);
    else if (!*outcome) platform::log::warn(kAccountSummaryLog, "profile summary unavailable: {}", outcome->error().to_string());
    else account_snapshot = std::move(**outcome);
    // The outer result tells whether the job ran, the inner one whether the fetch succeeded.
    // Moving the snapshot out above leaves the inner result holding a value, so a success is never
    // taken for a refusal.
    const bool refused = outcome && !*outcome && data::is_session_refusal(outcome->error());
    if (refused && signed_in) cx.emit(AccountSummarySessionRefused{});
    cx.notify();
}

void AccountSummary::forget_snapshot(pui::Context<AccountSummary>& cx) {
    account_snapshot.reset();
    account_snapshot_loading = false;
    cx.notify();
}

void AccountSummary::track_page(SummaryPage current, bool is_signed_in, pui::Context<AccountSummary>& cx) {
    page = current;
    signed_in = is_signed_in;
    if (current == SummaryPage::Settings || (current == SummaryPage::Profile && !is_signed_in)) {
        profile_refresh_handle.reset();
        return;
    }
    // On the other pages a running refresh is left to end itself at its next tick; coming back
    // before then keeps the same task.
    if (current != SummaryPage::Profile || profile_refresh_handle) return;
    refresh_account_snapshot(cx);
    profile_refresh_handle = cx.spawn([](pui::WeakEntity<AccountSummary> self, pui::AsyncApp async) {
        return profile_refresh_task(std::move(self), std::move(async));
    });
}

bool AccountSummary::continue_profile_refresh(pui::Context<AccountSummary>& cx) {
    if (page != SummaryPage::Profile || !signed_in) return false;
    refresh_account_snapshot(cx);
    return true;
}

void AccountSummary::end_profile_refresh() { profile_refresh_handle.reset(); }

pui::Task<void> profile_refresh_task(pui::WeakEntity<AccountSummary> summary, pui::AsyncApp cx) {
    for (;;) {
        auto timer = cx.foreground_executor().timer(kProfileRefreshPeriod);
        co_await timer;
        // No answer ends the loop just as false does.
        auto go_on = summary.update(
            cx, [](AccountSummary& s, pui::Context<AccountSummary>& scx) { return s.continue_profile_refresh(scx); });
        if (go_on && *go_on) continue;
        // Dropping the handle ends this task at its next suspension: nothing follows here.
        (void)summary.update(cx, [](AccountSummary& s, pui::Context<AccountSummary>&) { s.end_profile_refresh(); });
        co_return;
    }
}

}  // namespace orvane::ui
