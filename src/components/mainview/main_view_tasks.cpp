// The main view's background work: each task hands one job to the process-wide runtime, waits
// for it without blocking the UI thread, and applies the outcome through a weak handle, which
// does nothing once the main view is gone. All are detached: nothing waits for them.
#include "src/components/mainview/main_view.hpp"

#include "platform/log/log.hpp"
#include "platform/ui/runtime_join.hpp"
#include "src/data/auth/session_service.hpp"
#include "src/data/bridge/gateway_registry.hpp"
#include "src/data/settings/service_address.hpp"
#include "src/data/version.hpp"

#include <fmt/format.h>

namespace orvane::ui {

namespace pui = platform::ui;
using data::UpdateStatus;

namespace {

// Runs session, settings, catalogue and update work as coroutines that start a job, await its join
// and then re-enter the view through self.update. Where a joined result has two levels, the outer
// one says whether the job completed and the inner one whether its work succeeded. The update
// steps form a chain, from check to start_update_download, spawn_update_download and
// spawn_update_install, and they pass progress along through the status held in update_manager.
// Restarting is a separate step, with restart_check_running keeping a second check from starting
// while one is pending.
constexpr std::string_view kMainViewTasksLog = "orvane::components::mainview";
// Sets both how often the download task redraws and how late it may notice that the download has
// ended.
constexpr auto kDownloadPoll = std::chrono::milliseconds(100);

}  // namespace

// The closure holds its own copy of api_client, so moving it into the job leaves the view's member
// intact for later requests. apply_restored_session is called with an empty optional too, so the
// view learns of a missing session as well as a restored one.
void MainView::spawn_session_restore(pui::Context<MainView>& cx) {
    cx.spawn([client = api_client](pui::WeakEntity<MainView> self, pui::AsyncApp async) mutable -> pui::Task<void> {
          auto job = data::spawn_restore_session(std::move(client));
          auto join = pui::join_on_ui(async.foreground_executor(), std::move(job));
          auto joined = co_await join;
        // A job that did not complete counts as no session: the trader goes on as a guest.
          std::optional<data::AuthSession> session = joined ? std::move(*joined) : std::nullopt;
          (void)self.update(
              async, [&](MainView& view, pui::Context<MainView>& cx) { view.apply_restored_session(std::move(session), cx); });
      }).detach();
}

// Turns the catalogue's callback into an awaitable: the callback only sends on the oneshot
// channel, and the redraw happens in the task that receives it. A receive that tests false ends
// the task without a redraw.
void MainView::watch_catalogue(pui::Context<MainView>& cx) {
    auto [tx, rx] = pui::oneshot<bool>(cx.foreground_executor());
    // Shared ownership keeps the callback copyable while every copy still refers to the same
    // sender.
    auto sender = std::make_shared<pui::OneshotSender<bool>>(std::move(tx));
    catalogue->when_exchanges_settled([sender] { sender->send(true); });
    cx.spawn([rx = std::move(rx)](pui::WeakEntity<MainView> self, pui::AsyncApp async) mutable -> pui::Task<void> {
          if (co_await rx) (void)self.update(async, [](MainView&, pui::Context<MainView>& cx) { cx.notify(); });
      }).detach();
}

// The address is worked out before the request starts and travels with it, so
// apply_loaded_settings gets the address that was cached at that moment, even if settings_cache
// changes during the fetch. It stays empty when there are no cached settings or they hold no
// serverUrl.
void MainView::fetch_cloud_settings(pui::Context<MainView>& cx) {
    std::optional<std::string> address;
    if (settings_cache && settings_cache->serverUrl) address = data::normalize_api_base_url(*settings_cache->serverUrl);
    cx.spawn([client = api_client, address](pui::WeakEntity<MainView> self, pui::AsyncApp async) mutable -> pui::Task<void> {
          auto job = data::spawn_fetch_user_settings(platform::runtime::http_runtime(), client);
          auto join = pui::join_on_ui(async.foreground_executor(), std::move(job));
          auto joined = co_await join;
          // Folds the join's own failure and the request's result into one outcome, so the view
          // has a single value to apply.
          auto result = data::settings_fetch_outcome(std::move(joined));
          (void)self.update(async, [&](MainView& view, pui::Context<MainView>& cx) {
              view.apply_loaded_settings(std::move(result), address, cx);
          });
      }).detach();
}

// Sends the record as it was when the call was made, since the task owns it. The resent flag is
// not read here; it goes back unchanged to on_settings_upload_refused, so that handler can tell
// the two kinds of upload apart.
void MainView::spawn_settings_upload(data::SettingsData record, bool resent, pui::Context<MainView>& cx) {
    cx.spawn([client = api_client, record = std::move(record), resent](pui::WeakEntity<MainView> self,
                                                                       pui::AsyncApp async) mutable -> pui::Task<void> {
          auto job = data::spawn_save_user_settings(platform::runtime::http_runtime(), client, std::move(record));
          auto join = pui::join_on_ui(async.foreground_executor(), std::move(job));
          auto joined = co_await join;
          if (!joined) {
              platform::log::error(kMainViewTasksLog, "Settings save task failed: {}", joined.error().message);
          } else if (!*joined) {
              platform::log::error(kMainViewTasksLog, "Failed to save settings to API: {}", joined->error().to_string());
              // Only a session refusal reaches the view; other failed saves end with the log
              // entry.
              if (data::is_session_refusal(joined->error()))
                  (void)self.update(async, [resent](MainView& view, pui::Context<MainView>& cx) {
                      view.on_settings_upload_refused(resent, cx);
                  });
          } else {
              platform::log::debug(kMainViewTasksLog, "Settings saved to API");
          }
      }).detach();
}

// finish_sign_out runs after the logout job has been waited for, not before, so the view stays in
// its signed-in state until the join returns.
void MainView::sign_out(pui::Context<MainView>& cx) {
    cx.spawn([client = api_client](pui::WeakEntity<MainView> self, pui::AsyncApp async) mutable -> pui::Task<void> {
          auto job = data::spawn_logout(std::move(client));
          auto join = pui::join_on_ui(async.foreground_executor(), std::move(job));
        // Whatever the service answered, the trader is signed out here.
          (void)co_await join;
          (void)self.update(async, [](MainView& view, pui::Context<MainView>& cx) { view.finish_sign_out(cx); });
      }).detach();
}

void MainView::spawn_session_check(pui::Context<MainView>& cx) {
    cx.spawn([client = api_client](pui::WeakEntity<MainView> self, pui::AsyncApp async) mutable -> pui::Task<void> {
          auto job = data::spawn_check_refused_session(std::move(client));
          auto join = pui::join_on_ui(async.foreground_executor(), std::move(job));
          auto joined = co_await join;
          // A check that did not complete tells nothing: the session is kept.
          const data::SessionCheck check = joined ? *joined : data::SessionCheck::unknown;
          (void)self.update(async, [check](MainView& view, pui::Context<MainView>& cx) { view.apply_session_check(check, cx); });
      }).detach();
}

// The kind picks the job: Startup uses due_check_job, ChannelPick uses forced_check_job, and the
// remaining kinds, ChannelSwitch among them, use check_job. The job's return value is used only to
// detect a job that did not complete; what the check found is read from update_manager's status.
void MainView::spawn_update_check(CheckKind kind, pui::Context<MainView>& cx) {
    cx.spawn([manager = update_manager, kind](pui::WeakEntity<MainView> self, pui::AsyncApp async) -> pui::Task<void> {
          auto job = kind == CheckKind::Startup       ? data::due_check_job(manager)
                     : kind == CheckKind::ChannelPick ? data::forced_check_job(manager)
                                                      : data::check_job(manager);
          auto join = pui::join_on_ui(async.foreground_executor(), std::move(job));
          auto joined = co_await join;
          if (!joined) {
              const char* text = kind == CheckKind::ChannelSwitch ? "Update check after channel switch failed: {}"
                                 : kind == CheckKind::ChannelPick ? "Channel update check failed: {}"
                                                                  : "Update check task failed: {}";
              // The format string is chosen at run time, so fmt::runtime is needed in place of a
              // compile-time checked literal.
              platform::log::warn(kMainViewTasksLog, fmt::runtime(text), joined.error().message);
          }
          (void)self.update(async, [kind](MainView& view, pui::Context<MainView>& cx) {
              // Picking a channel goes straight on to the download, but start_update_download acts
              // only when the status is Available, so with another status only the redraw below
              // happens.
              if (kind == CheckKind::ChannelPick) view.start_update_download(cx);
              cx.notify();
          });
      }).detach();
}

// Passes true for install_when_done, so a download started here continues into the install without
// a further step. The status is kept in a local because available points into it.
void MainView::start_update_download(pui::Context<MainView>& cx) {
    const UpdateStatus status = update_manager->status();
    if (const auto* available = status.get<UpdateStatus::Available>()) spawn_update_download(available->info, true, cx);
}

// Runs the download and a redraw loop side by side, then handles the result once the loop has
// ended. The install is started through the view, so if the view goes away during the download,
// nothing is installed.
void MainView::spawn_update_download(data::VersionInfo info, bool install_when_done, pui::Context<MainView>& cx) {
    cx.spawn([manager = update_manager, info = std::move(info), install_when_done](
                 pui::WeakEntity<MainView> self, pui::AsyncApp async) mutable -> pui::Task<void> {
          auto job = data::download_job(manager, std::move(info));
          auto join = pui::join_on_ui(async.foreground_executor(), std::move(job));
        // The banner shows the progress: a redraw every 100 ms while the download runs.
          bool polling = true;
          // Ends when the status is no longer Downloading or the view is gone. If the status
          // changes at 250 ms, the ticks at about 100 and 200 ms redraw, and the one at about 300
          // ms ends the loop. The result is therefore picked up up to one interval late, and the
          // last redraw below shows the final state.
          while (polling) {
              auto timer = async.foreground_executor().timer(kDownloadPoll);
              co_await timer;
              polling = manager->status().is<UpdateStatus::Downloading>() &&
                        self.update(async, [](MainView&, pui::Context<MainView>& cx) { cx.notify(); }).has_value();
          }
          // The job is still waited for when the loop stopped because the view went away, so its
          // failure is logged either way.
          auto joined = co_await join;
          if (!joined) {
              platform::log::error(kMainViewTasksLog, "Update download task failed: {}", joined.error().message);
          } else if (!*joined) {
              platform::log::error(kMainViewTasksLog, "Update download failed: {}", joined->error().to_string());
          } else if (install_when_done) {
              const UpdateStatus status = manager->status();
              // The path and version come from the manager's status, not from the job's result;
              // with any status other than ReadyToInstall no install starts.
              if (const auto* ready = status.get<UpdateStatus::ReadyToInstall>()) {
                  // Copied, because ready points into the const local status, and the copies are
                  // then moved on into the install task.
                  auto path = ready->path;
                  auto version = ready->version;
                  (void)self.update(async, [&](MainView& view, pui::Context<MainView>& cx) {
                      view.spawn_update_install(std::move(path), std::move(version), cx);
                  });
              }
          }
          (void)self.update(async, [](MainView&, pui::Context<MainView>& cx) { cx.notify(); });
      }).detach();
}

// The outcome is written to the manager through the task's own handle, outside self.update, so it
// is recorded even when the view is gone; only the redraw depends on the view.
void MainView::spawn_update_install(std::string path, std::string version, pui::Context<MainView>& cx) {
    cx.spawn([manager = update_manager, path = std::move(path), version = std::move(version)](
                 pui::WeakEntity<MainView> self, pui::AsyncApp async) mutable -> pui::Task<void> {
          // Neither string is moved out of the closure here: version is still needed for
          // mark_installed after the wait.
          auto job = data::install_job(path);
          auto join = pui::join_on_ui(async.foreground_executor(), std::move(job));
          auto joined = co_await join;
          if (!joined) manager->set_error(fmt::format("Update install task failed: {}", joined.error().message));
          else if (!*joined) manager->set_error(joined->error().to_string());
          else manager->mark_installed(version);
          (void)self.update(async, [](MainView&, pui::Context<MainView>& cx) { cx.notify(); });
      }).detach();
}

// The flag is set before the task is spawned, so repeated calls return at once until
// restart_checked clears it.
void MainView::spawn_restart(pui::Context<MainView>& cx) {
    if (restart_check_running) return;
    restart_check_running = true;
    cx.spawn([](pui::WeakEntity<MainView> self, pui::AsyncApp async) -> pui::Task<void> {
          auto join = pui::join_on_ui(async.foreground_executor(), data::restart_check_job());
          auto joined = co_await join;
          using Checked = tl::expected<std::filesystem::path, data::AppError>;
          // Turns a job that did not complete into an AppError, so restart_checked deals with one
          // error type. A join failing with "x" arrives there as an io error reading "Restart
          // check failed: x".
          Checked checked = joined ? Checked(std::move(*joined))
                                   : Checked(tl::unexpected(
                                         data::AppError::io(fmt::format("Restart check failed: {}", joined.error().message))));
          (void)self.update(async, [&](MainView& view, pui::Context<MainView>& cx) {
              view.restart_checked(std::move(checked), cx);
          });
      }).detach();
}

// Takes one of three ways: a failed check is reported, an installed executable is replaced through
// the app's restart, and otherwise restart_application starts the program and this one quits. Both
// successful ways return early, so the code at the end handles failures only.
void MainView::restart_checked(tl::expected<std::filesystem::path, data::AppError> checked, pui::Context<MainView>& cx) {
    // Cleared first, ahead of the early returns, so that a failed restart can be tried again.
    restart_check_running = false;
    std::optional<data::AppError> failure;
    if (!checked) {
        failure = checked.error();
    } else if (data::installed_executable_path()) {
        // The window closes and the program's entry starts the checked program in its place.
        cx.app().restart(*checked);
        return;
    } else if (auto started = data::UpdateManager::restart_application(); started) {
        // Quits only after the new program has been started; if starting it fails, this one keeps
        // running and shows the error.
        cx.app().quit();
        return;
    } else {
        failure = started.error();
    }
    // Each branch that gets this far has set failure, so it can be dereferenced without a test.
    platform::log::error(kMainViewTasksLog, "Failed to restart application: {}", failure->to_string());
    update_manager->set_error(fmt::format("Restart failed: {}", failure->to_string()));
    cx.notify();
}

}  // namespace orvane::ui
