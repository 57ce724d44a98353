// The signed-in trader's account summary as the main view keeps it for the profile page: the last
// snapshot received, whether a fetch is under way, and the refresh that repeats every 15 s while
// the profile page is open.
//
// An entity the main view owns and observes: it notifies when a fetch's outcome is applied, and
// the main view redraws then. The main view tells it, on every render, which page is current and
// whether a trader is signed in (`track_page`); after a sign-in or a restored session it sets
// `signed_in` and calls `refresh_account_snapshot`, before the next render. UI thread only; the fetch itself runs on the HTTP
// runtime's blocking pool. A failed fetch is logged and keeps the last snapshot; one refused with
// 401 while signed in also emits `AccountSummarySessionRefused`.
#pragma once

#include "platform/json/json.hpp"
#include "platform/runtime/join_handle.hpp"
#include "platform/ui/ui.hpp"
#include "src/data/app_error.hpp"
#include "src/data/client.hpp"

#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <optional>

namespace orvane::ui {

inline constexpr std::chrono::seconds kProfileRefreshPeriod{15};

// The pages that matter to the refresh.
enum class SummaryPage : std::uint8_t { Profile, Settings, Other };

using AccountSummaryResult = tl::expected<platform::json::Value, data::AppError>;
// The fetch job's result, or why the job itself ended abnormally.
using AccountSummaryOutcome = tl::expected<AccountSummaryResult, platform::runtime::JoinError>;

// A fetch was answered as one whose token the service no longer takes (the main view then asks
// whether the session has ended).
struct AccountSummarySessionRefused {};

struct AccountSummary : platform::ui::EventEmitter<AccountSummarySessionRefused> {
    explicit AccountSummary(data::ApiClient client) : api_client(std::move(client)) {}

    std::optional<platform::json::Value> account_snapshot;
    bool account_snapshot_loading = false;
    std::optional<platform::ui::Task<void>> profile_refresh_handle;

    data::ApiClient api_client;
    bool signed_in = false;
    SummaryPage page = SummaryPage::Other;

    // Starts a fetch unless signed out or one is under way; no redraw of its own.
    void refresh_account_snapshot(platform::ui::Context<AccountSummary>& cx);
    void apply_account_summary(AccountSummaryOutcome outcome, platform::ui::Context<AccountSummary>& cx);
    // The start-up restore found no session: the snapshot is emptied.
    void forget_snapshot(platform::ui::Context<AccountSummary>& cx);

    // On every render of the main view: starts or stops the profile page's refresh.
    void track_page(SummaryPage current, bool is_signed_in, platform::ui::Context<AccountSummary>& cx);
    // A refresh tick: fetches and answers true while the profile page is open and signed in.
    bool continue_profile_refresh(platform::ui::Context<AccountSummary>& cx);
    void end_profile_refresh();
};

platform::ui::Task<void> account_summary_task(platform::ui::WeakEntity<AccountSummary> summary, platform::ui::AsyncApp cx,
                                              platform::runtime::JoinHandle<AccountSummaryResult> job);
platform::ui::Task<void> profile_refresh_task(platform::ui::WeakEntity<AccountSummary> summary, platform::ui::AsyncApp cx);

}  // namespace orvane::ui
