/*
 * Carries the main view through start-up, sign-in, session checks, sign-out and changes of
 * settings. `create` wires up the account summary and then runs `construct`, which applies the
 * settings stored on disk before any session is restored. Refused requests from the summary, the
 * alerts panel and the settings calls meet in `on_session_refused`, and the answer to its check
 * comes back through `apply_session_check`. `settings_cache` is the record in force, `signed_in`
 * decides between account and guest behaviour, and `restoring_session` stays set while a session
 * or its settings are awaited. Saves from the settings page go through `apply_settings_page_save`,
 * which also moves the client and the catalogue to a new address.
 */
#include "src/components/mainview/main_view.hpp"

#include "platform/log/log.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/theme/preset.hpp"
#include "src/data/bridge/gateway_registry.hpp"
#include "src/data/layout_workspace/tab_settings.hpp"
#include "src/data/layout_workspace/workspace_paths.hpp"
#include "src/data/settings/service_address.hpp"
#include "src/data/settings/settings_files.hpp"
#include "src/data/terminal_audio/terminal_audio.hpp"
#include "src/data/unreadable_files.hpp"
#include "src/data/version.hpp"

#include <fmt/format.h>

#include <utility>

namespace orvane::ui {

namespace pui = platform::ui;
using data::SettingsData;
using data::SettingsFile;

namespace {

constexpr std::string_view kMainViewLog = "orvane::components::mainview";

// The record with its service address normalised; one that does not normalise is dropped.
SettingsData with_normalised_address(SettingsData record) {
    if (record.serverUrl) record.serverUrl = data::normalize_api_base_url(*record.serverUrl);
    return record;
}

void apply_theme(const SettingsData& record, pui::App& app) {
    const data::ThemeChoice look = record.theme_choice();
    quenril::apply_theme_preset(look.preset, look.dark, app);
}

// The main view as the target of a downloaded settings record.
class SettingsTarget final : public data::SettingsApplyTarget {
public:
    SettingsTarget(MainView& view, pui::Context<MainView>& cx) : view_(view), cx_(cx) {}
    void apply_theme_preset(std::string_view preset, bool dark) override { quenril::apply_theme_preset(preset, dark, cx_); }
    void replace_settings_cache(SettingsData settings) override { view_.settings_cache = std::move(settings); }
    void apply_update_channel_setting(const std::optional<std::string>& channel) override {
        view_.apply_update_channel(channel, cx_);
    }
    // With no dashboard on screen there is nothing to update; the record is kept through
    // `replace_settings_cache`.
    void apply_settings_to_home_view(const SettingsData& settings) override {
        if (view_.active_dashboard_view) view_.apply_settings_to_home_view(*view_.active_dashboard_view, settings, cx_);
    }
    void load_layout_workspace() override { view_.load_layout_workspace(cx_); }
    // Ends the waiting state that `construct` or `on_signed_in` began.
    void finish_settings_load() override {
        view_.restoring_session = false;
        cx_.notify();
    }

private:
    // Plain references, so a target may not outlive the update it was made in;
    // `apply_loaded_settings` keeps it on the stack.
    MainView& view_;
    pui::Context<MainView>& cx_;
};

// Wakes whenever a stored file is set aside (at once for those set aside before it started) and
// has the view tell the trader; ends with the view.
pui::Task<void> unreadable_files_watch(pui::WeakEntity<MainView> view, pui::AsyncApp cx) {
    // A one-shot channel carries one signal, so each round registers a new one. The loop ends when
    // the channel closes without a signal or the view is gone.
    for (;;) {
        auto [sender, receiver] = pui::oneshot<bool>(cx.foreground_executor());
        // The shared pointer lets the callback be copied although it holds the sender.
        data::when_unreadable_file(
            [shared = std::make_shared<pui::OneshotSender<bool>>(std::move(sender))] { shared->send(true); });
        if (!co_await receiver) co_return;
        if (!view.update(cx, [](MainView& v, pui::Context<MainView>& vcx) { v.report_unreadable_files(vcx); })) co_return;
    }
}

}  // namespace

// Fills the gaps in a record: without any of the three values the result is UTC, sound on and tabs
// linked. An explicit false is kept, since only an absent value takes the default.
AppliedHomeSettings home_settings_of(const SettingsData& settings) {
    return {settings.timezone.value_or("UTC"), settings.alertSoundEnabled.value_or(true),
            settings.linkDashboardTabs.value_or(true)};
}

// A null registry selects the process-wide one, so `catalogue` can be used without a check
// elsewhere.
MainView::MainView(data::ApiClient client, std::shared_ptr<data::GatewayRegistry> given)
    : api_client(std::move(client)),
      catalogue(given ? std::move(given) : data::GatewayRegistry::global()),
      update_manager(std::make_shared<data::UpdateManager>()) {}

MainView MainView::new_state(data::ApiClient client, std::shared_ptr<data::GatewayRegistry> catalogue) {
    return MainView(std::move(client), std::move(catalogue));
}

// Works in two steps, because the subscriptions and tasks need the context of an entity that
// already exists.
pui::Entity<MainView> MainView::create(pui::App& app, data::ApiClient client, std::shared_ptr<data::GatewayRegistry> catalogue) {
    auto view = app.new_entity<MainView>(
        [&](pui::Context<MainView>&) { return new_state(std::move(client), std::move(catalogue)); });
    view.update(app, [](MainView& v, pui::Context<MainView>& cx) {
        auto summary = cx.new_entity<AccountSummary>([&](pui::Context<AccountSummary>&) { return AccountSummary(v.api_client); });
        cx.observe(summary, [](MainView&, const pui::Entity<AccountSummary>&, pui::Context<MainView>& cx) {
              cx.notify();
          }).detach();
        cx.subscribe<AccountSummarySessionRefused>(
              summary, [](MainView& view, const pui::Entity<AccountSummary>&, const AccountSummarySessionRefused&,
                          pui::Context<MainView>& cx) { view.on_session_refused(false, cx); })
            .detach();
        // Stored before `construct` and the snapshot task start, since `refresh_account_snapshot`
        // does nothing while it is unset.
        v.account_summary = summary;
        v.construct(cx);
        v.start_snapshot_task(cx);
    });
    // Held weakly, so the global does not keep the view alive.
    app.set_global(GlobalMainView{view.downgrade()});
    install_agent_directives(app);
    return view;
}

// Runs once per restore: a call made while one is under way returns at once.
void MainView::construct(pui::Context<MainView>& cx) {
    if (restoring_session) return;
    restoring_session = true;

    auto stored = api_client.session_store().load();
    // Both a store that cannot be read and one that is empty count as no session.
    const bool has_session = stored && *stored;

    std::optional<SettingsFile> file;
    if (auto folder = data::settings_folder()) {
        // The guest file is the fallback. The cloud file is chosen only when a session is stored
        // and that file exists, so a signed-in trader without one still starts from the guest
        // record. Without a settings folder no file is chosen and the default look applies.
        file = SettingsFile::guest;
        if (has_session && std::filesystem::exists(*folder / data::settings_file_name(SettingsFile::cloud)))
            file = SettingsFile::cloud;
    }
    if (file) {
        if (auto record = data::load_settings_file(*file)) {
            SettingsData cache = with_normalised_address(std::move(*record));
            // A channel text that does not parse leaves the update channel as it was.
            if (cache.updateChannel) {
                if (auto channel = data::UpdateChannel::parse(*cache.updateChannel)) data::set_update_channel(*channel);
            }
            // Set before the catalogue is watched and the session restored, so those requests go
            // to the service the trader saved.
            if (cache.serverUrl) api_client.set_base_url(*cache.serverUrl);
            platform::log::info(kMainViewLog, "Loaded initial settings cache from {}",
                                data::settings_file_path(*file).value_or(std::filesystem::path()).string());
            apply_theme(cache, cx);
            settings_cache = std::move(cache);
        }
    }
    // Without a settings file the settings page shows the empty record: the interface is drawn
    // with the look it stands for from the first frame, not with the library's own theme.
    if (!settings_cache) apply_theme(SettingsData::defaults(), cx);

    if (auto version = data::UpdateManager::check_crash_marker())
        platform::log::warn(kMainViewLog, "Previous update to v{} may have failed — rollback available", *version);

    guest_banner_dismissed = false;
    watch_catalogue(cx);
    load_layout_workspace(cx);

    // A guest has nothing to wait for. With a session the flag stays set until
    // `apply_restored_session` finds none or `finish_settings_load` runs.
    if (!has_session) {
        restoring_session = false;
        cx.notify();
        return;
    }
    spawn_session_restore(cx);
}

// ---- navigation ---------------------------------------------------------------------------------

void MainView::show_home_page(pui::Context<MainView>& cx) {
    page = MainPage::Home;
    show_dashboard_still_there(cx);
    cx.notify();
}

void MainView::show_settings_page(pui::Context<MainView>& cx) {
    page = MainPage::Settings;
    cx.notify();
}

void MainView::show_profile_page(pui::Context<MainView>& cx) {
    page = MainPage::Profile;
    cx.notify();
}

void MainView::show_login_page(pui::Context<MainView>& cx) {
    page = MainPage::Login;
    cx.notify();
}

// Works as a toggle: `side_panel` holds the code of the open item, so choosing that item again
// closes it. Contents are reloaded on opening only.
void MainView::select_sidebar_item(SidebarItem item, pui::Context<MainView>& cx) {
    const auto code = static_cast<std::uint8_t>(item);
    if (side_panel == code) {
        side_panel = kNoSidebarItem;
    } else {
        side_panel = code;
        if (item == SidebarItem::Dashboard) reload_layout_workspace(cx);
        if (item == SidebarItem::Alerts) {
            ensure_alerts_panel(cx);
            if (alerts_panel) components::ui::alerts_panel::refresh_alerts_panel(*alerts_panel, cx);
        }
    }
    cx.notify();
}

// ---- account ------------------------------------------------------------------------------------

void MainView::handle_login_event(LoginEvent event, pui::Context<MainView>& cx) {
    if (event == LoginEvent::SignedIn) {
        on_signed_in(cx);
        return;
    }
    show_home_page(cx);
}

// Clears what belonged to the earlier state before asking for anything of the new account, so the
// answers land on a clean view. `restoring_session` stays set until the account's settings have
// been applied.
void MainView::on_signed_in(pui::Context<MainView>& cx) {
    signed_in = true;
    // The renewal time belongs to the previous session; left in place it could silence a refusal
    // of the new one.
    session_renewed_at_.reset();
    session_ended_notice = false;
    page = MainPage::Home;
    restoring_session = true;
    settings_page.reset();
    reset_session_state(cx);
    fetch_cloud_settings(cx);
    ensure_alerts_panel(cx);
    if (alerts_panel) components::ui::alerts_panel::refresh_alerts_panel(*alerts_panel, cx);
    refresh_account_snapshot(cx);
    cx.notify();
}

void MainView::refresh_account_snapshot(pui::Context<MainView>& cx) {
    if (!account_summary) return;
    account_summary->update(cx, [&](AccountSummary& summary, pui::Context<AccountSummary>& scx) {
        // The summary keeps a flag of its own, which has to match before it refreshes.
        summary.signed_in = signed_in;
        summary.refresh_account_snapshot(scx);
    });
}

void MainView::ensure_alerts_panel(pui::Context<MainView>& cx) {
    // The subscriptions below are made together with the panel, so a second pass would handle each
    // of its events twice.
    if (alerts_panel) return;
    using components::ui::alerts_panel::AlertsPanel;
    using components::ui::alerts_panel::AlertsSignInRequested;
    auto panel = components::ui::alerts_panel::create_alerts_panel(cx, api_client);
    cx.subscribe<AlertsSignInRequested>(panel, [](MainView& view, const pui::Entity<AlertsPanel>&, const AlertsSignInRequested&,
                                                  pui::Context<MainView>& cx) {
          view.side_panel = kNoSidebarItem;
          view.show_login_page(cx);
      }).detach();
    using components::ui::alerts_panel::AlertsSessionRefused;
    cx.subscribe<AlertsSessionRefused>(panel, [](MainView& view, const pui::Entity<AlertsPanel>&, const AlertsSessionRefused&,
                                                 pui::Context<MainView>& cx) { view.on_session_refused(false, cx); })
        .detach();
    alerts_panel = panel;
}

// Takes the outcome of the restore. Unlike `on_signed_in` it does not call `reset_session_state`,
// so the settings and workspace that `construct` loaded from disk stay on screen while the
// account's settings are fetched.
void MainView::apply_restored_session(std::optional<data::AuthSession> session, pui::Context<MainView>& cx) {
    page = MainPage::Home;
    if (!session) {
        signed_in = false;
        // Cleared here because no settings fetch follows that would clear it.
        restoring_session = false;
        if (account_summary)
            account_summary->update(
                cx, [](AccountSummary& summary, pui::Context<AccountSummary>& scx) { summary.forget_snapshot(scx); });
        apply_guest_settings(cx);
        cx.notify();
        return;
    }
    signed_in = true;
    fetch_cloud_settings(cx);
    ensure_alerts_panel(cx);
    if (alerts_panel) components::ui::alerts_panel::refresh_alerts_panel(*alerts_panel, cx);
    refresh_account_snapshot(cx);
    cx.notify();
}

void MainView::on_sign_out_clicked(pui::Context<MainView>& cx) { sign_out(cx); }

// The cache is emptied before `apply_guest_settings` runs; otherwise, without a guest file, that
// method would take the account's look from it.
void MainView::finish_sign_out(pui::Context<MainView>& cx) {
    signed_in = false;
    page = MainPage::Home;
    settings_cache.reset();
    current_module.reset();
    settings_page.reset();
    // Also empties the alert rules the charts draw.
    if (alerts_panel) components::ui::alerts_panel::reset_alerts_panel(*alerts_panel, cx);
    apply_guest_settings(cx);
    cx.notify();
}

// Gathers refusals from several requests into a single check. If the alerts panel reports one with
// false and the settings fetch another with true while the check runs, one check is made and the
// settings are fetched again after a renewal.
void MainView::on_session_refused(bool refetch_settings, pui::Context<MainView>& cx) {
    if (!signed_in) return;
    // A refusal soon after a renewal is only logged. Without this pause, a service that refuses
    // every renewed token would be asked again and again.
    if (session_renewed_at_ && cx.app().platform().dispatcher().now() - *session_renewed_at_ < kSessionRecheckQuiet) {
        platform::log::warn(kMainViewLog, "session: the renewed token was refused too; not asking the service again yet");
        return;
    }
    // Recorded before the test for a running check, so a refusal that arrives during one still
    // gets its refetch.
    refetch_settings_after_check_ = refetch_settings_after_check_ || refetch_settings;
    if (session_check_running_) return;
    session_check_running_ = true;
    spawn_session_check(cx);
}

// Only the first refusal of an upload asks for another try. A resent upload that is refused again
// sets no flag, which keeps upload and check from feeding each other endlessly.
void MainView::on_settings_upload_refused(bool resent, pui::Context<MainView>& cx) {
    if (!signed_in) return;
    if (!resent) upload_settings_after_check_ = true;
    on_session_refused(false, cx);
}

void MainView::apply_session_check(data::SessionCheck check, pui::Context<MainView>& cx) {
    session_check_running_ = false;
    // Both requests are taken and cleared before any return, so a sign-out during the check cannot
    // leave them behind for the next session.
    const bool refetch = std::exchange(refetch_settings_after_check_, false);
    const bool upload = std::exchange(upload_settings_after_check_, false);
    if (!signed_in) return;
    // A session in memory after the check cleared the refused one is a sign-in made meanwhile.
    if (check == data::SessionCheck::ended && api_client.session()) check = data::SessionCheck::unknown;
    switch (check) {
        case data::SessionCheck::ended: end_refused_session(cx); break;
        case data::SessionCheck::renewed:
            // Stamped before the requests below go out, so if one of them is refused as well, it
            // falls within the quiet time.
            session_renewed_at_ = cx.app().platform().dispatcher().now();
            if (refetch) fetch_cloud_settings(cx);
            if (upload && settings_cache) {
                // Sends the record now in force, not the one that was refused, so edits made
                // during the check are included. The true marks it as a resend.
                SettingsData latest = *settings_cache;
                latest.currentDashboard.reset();
                spawn_settings_upload(std::move(latest), true, cx);
            }
            if (alerts_panel) components::ui::alerts_panel::refresh_alerts_panel(*alerts_panel, cx);
            refresh_account_snapshot(cx);
            break;
        // The service could not be asked: a passing fault is no reason to sign the trader out.
        case data::SessionCheck::unknown: break;
    }
}

// Ends the account's part only. Unlike `finish_sign_out`, it leaves the settings, the look, the
// page and the open dashboard as they are, so an expired session does not disturb the trader's
// work.
void MainView::end_refused_session(pui::Context<MainView>& cx) {
    signed_in = false;
    restoring_session = false;
    session_ended_notice = true;
    // Built again for a guest: the address field's default follows the stored session.
    settings_page.reset();
    if (alerts_panel) components::ui::alerts_panel::reset_alerts_panel(*alerts_panel, cx);
    if (account_summary)
        account_summary->update(cx, [](AccountSummary& summary, pui::Context<AccountSummary>& scx) {
            summary.signed_in = false;
            summary.forget_snapshot(scx);
        });
    cx.notify();
}

// Drops the open dashboards, the workspace's session state and the alerts, so that nothing shown
// for the previous user carries over.
void MainView::reset_session_state(pui::Context<MainView>& cx) {
    drop_current_dashboard();
    dashboard_views.clear();
    workspace.forget_session();
    // The fresh record keeps the old one's address and the look on screen: until the account's
    // settings arrive, and when it has none, the settings page shows the look the window is drawn
    // with, and a save keeps it.
    if (settings_cache) {
        // Starts from an empty record, so each setting other than these three falls back to its
        // default until the account's own arrive.
        SettingsData kept;
        if (settings_cache->serverUrl) kept.serverUrl = data::normalize_api_base_url(*settings_cache->serverUrl);
        kept.theme = settings_cache->theme;
        kept.darkMode = settings_cache->darkMode;
        settings_cache = std::move(kept);
    }
    if (alerts_panel) components::ui::alerts_panel::reset_alerts_panel(*alerts_panel, cx);
}

// These four go together, so that neither the layout subscription nor a module still waiting
// outlives the dashboard being dropped.
void MainView::drop_current_dashboard() {
    current_module.reset();
    active_dashboard_view.reset();
    home_layout_subscription_.reset();
    pending_module.reset();
}

// ---- settings -----------------------------------------------------------------------------------

void MainView::apply_guest_settings(pui::Context<MainView>& cx) {
    guest_banner_dismissed = false;
    if (auto record = data::load_settings_file(SettingsFile::guest)) {
        SettingsData cache = with_normalised_address(std::move(*record));
        apply_theme(cache, cx);
        // Copied rather than moved, because the lines below still read `cache`.
        settings_cache = cache;
        apply_update_channel(cache.updateChannel, cx);
        if (active_dashboard_view) apply_settings_to_home_view(*active_dashboard_view, cache, cx);
    } else {
        // No guest settings: the window takes the look of the record the settings page shows
        // (after a sign-out, the empty one), not the account's that was on screen.
        apply_theme(settings_cache.value_or(SettingsData::defaults()), cx);
    }
    load_layout_workspace(cx);
}

void MainView::apply_loaded_settings(data::SettingsFetchResult result, const std::optional<std::string>& address,
                                     pui::Context<MainView>& cx) {
    // Read now, because `result` is moved into the call below.
    const bool refused = !result && data::is_session_refusal(result.error());
    SettingsTarget target(*this, cx);
    data::apply_loaded_user_settings(target, api_client, std::move(result), address);
    // The session's catalogue is asked once the account's settings are in force, since they may
    // name another service: one reload, from the address the terminal uses from here on.
    catalogue->reload(api_client.access_token());
    watch_catalogue(cx);
    // Comes last, once the address and catalogue are settled. The true asks for the settings again
    // if the session can be renewed.
    if (refused) on_session_refused(true, cx);
}

// Starts a check only when the text parses and `switch_channel` reports a switch; a record without
// a channel leaves everything as it is.
void MainView::apply_update_channel(const std::optional<std::string>& text, pui::Context<MainView>& cx) {
    if (!text) return;
    const auto channel = data::UpdateChannel::parse(*text);
    if (!channel || !update_manager->switch_channel(*channel)) return;
    update_check_started = true;
    spawn_update_check(CheckKind::ChannelSwitch, cx);
}

// Writes the same record to both files, even for a guest, so the next start finds it whichever
// file `construct` picks. A failed write is logged and stops neither the other file nor the
// upload.
void MainView::save_settings(SettingsData record, pui::Context<MainView>& cx) {
    // The open dashboard is left out of both the files and the upload.
    record.currentDashboard.reset();
    platform::log::info(kMainViewLog, "Saving settings to API");
    for (SettingsFile file : {SettingsFile::guest, SettingsFile::cloud}) {
        // Without a folder the loop ends quietly, and a signed-in trader's record is still
        // uploaded.
        if (!data::settings_folder()) break;
        if (auto saved = data::save_settings_file(file, record); !saved) {
            platform::log::error(kMainViewLog, "Failed to save local settings cache {}: {}", data::settings_file_name(file),
                                 saved.error());
        }
    }
    if (signed_in) spawn_settings_upload(std::move(record), false, cx);
}

void MainView::apply_settings_page_save(SettingsData settings, std::string_view mode_text, std::vector<std::string> selected_ids,
                                        pui::Context<MainView>& cx) {
    const data::StartupMode mode = data::startup_mode_from_text(mode_text);
    data::TabSettings tabs = data::TabSettings::load(signed_in);
    // Compared before the stored values are overwritten below. The ids count only in `selected`
    // mode: going from [a] to [a, b] there is a change, while different ids under an unchanged
    // `empty` mode are not. Their order counts too, as the first one may be opened.
    const bool tabs_changed =
        tabs.startup_mode != mode || (mode == data::StartupMode::selected && tabs.selected_tab_ids != selected_ids);
    tabs.startup_mode = mode;
    tabs.selected_tab_ids = std::move(selected_ids);
    if (auto saved = data::TabSettings::save(signed_in, tabs); !saved)
        platform::log::error(kMainViewLog, "Failed to save local tab settings: {}", saved.error());

    platform::log::info(kMainViewLog, "Saving settings from settings page: theme={}, dark_mode={}",
                        settings.theme ? fmt::format("Some(\"{}\")", *settings.theme) : std::string("None"),
                        settings.darkMode ? fmt::format("Some(\"{}\")", *settings.darkMode) : std::string("None"));
    apply_theme(settings, cx);

    // Without an address of its own the record follows the configured service: the client keeps
    // the address the trader signed in with.
    std::optional<std::string> address = settings.serverUrl ? data::normalize_api_base_url(*settings.serverUrl) : std::nullopt;
    if (address) api_client.set_base_url(*address);
    settings.serverUrl = address;

    // These values come from the cached record and replace whatever the page's record holds, so
    // saving the page cannot alter them. A new field of the record that the page does not supply
    // has to be added here, or each save would lose it.
    if (settings_cache) {
        const SettingsData& kept = *settings_cache;
        settings.currentDashboard.reset();
        settings.locale = kept.locale;
        settings.surveyStatus = kept.surveyStatus;
        settings.chartBackground = kept.chartBackground;
        settings.enableVolumeAlerts = kept.enableVolumeAlerts;
        settings.drawingToolsEnabled = kept.drawingToolsEnabled;
        settings.enableOrderNotifications = kept.enableOrderNotifications;
        settings.enableTradeNotifications = kept.enableTradeNotifications;
        settings.enableSystemNotifications = kept.enableSystemNotifications;
        settings.dataRetentionDays = kept.dataRetentionDays;
        settings.additional = kept.additional;
    }
    settings_cache = settings;
    apply_update_channel(settings.updateChannel, cx);
    if (active_dashboard_view) apply_settings_to_home_view(*active_dashboard_view, settings, cx);
    save_settings(settings, cx);
    // Compares the resolved addresses rather than the text on the page, so a save that resolves to
    // the same service does not reload the catalogue.
    const std::string previous_address = std::exchange(rest_base_url_, data::resolve_rest_base_url());
    // The catalogue is asked of the new address, so the markets shown and the guest banner are
    // that service's; the exchanges are fetched again unless they came from it already.
    if (rest_base_url_ != previous_address) {
        catalogue->reload(api_client.access_token());
        watch_catalogue(cx);
    }

    if (tabs_changed) {
        // Read back from the store, so after a failed save the dashboards follow what is stored
        // rather than what was asked for.
        const data::StartupMode stored = data::TabSettings::load(signed_in).startup_mode;
        const auto startup_ids = restore_startup_tabs();
        if (stored != data::StartupMode::empty && !startup_ids.empty()) {
            // A dashboard already open stays if it is among the startup ones. With ids [a, b], an
            // open b is kept, while an open c gives way to a.
            const bool keep = current_module && current_module->id &&
                              std::find(startup_ids.begin(), startup_ids.end(), *current_module->id) != startup_ids.end();
            if (!keep) load_and_apply_module(startup_ids.front(), cx);
        } else {
            // Reached when the mode is `empty` or no startup dashboard was restored: the current
            // one is closed and the other views are let go too.
            drop_current_dashboard();
            dashboard_views.clear();
        }
        sync_settings_dashboard_list(cx);
    }
    cx.notify();
}

void MainView::on_settings_page_changed(pui::Context<MainView>& cx) {
    if (!settings_page) return;
    // A copy, so the save works on fixed values even if the page changes while it runs.
    const data::AppSettings page_settings = settings_page->read(cx).applied_settings.read(cx);
    apply_settings_page_save(page_settings.to_settings_data(), page_settings.startup_mode, page_settings.startup_dashboard_ids,
                             cx);
}

void MainView::on_update_channel_selected(pui::Context<MainView>& cx) {
    if (!settings_page) return;
    const data::AppSettings page_settings = settings_page->read(cx).applied_settings.read(cx);
    change_update_channel(page_settings.to_settings_data(), page_settings.startup_mode, page_settings.startup_dashboard_ids, cx);
}

// Handles a channel picked by the trader: a missing or unparsable channel ends here without saving
// anything.
void MainView::change_update_channel(SettingsData settings, std::string_view mode_text, std::vector<std::string> selected_ids,
                                     pui::Context<MainView>& cx) {
    if (!settings.updateChannel) return;
    const auto channel = data::UpdateChannel::parse(*settings.updateChannel);
    if (!channel) return;
    // Switched before the save, because the save runs `apply_update_channel`, which would
    // otherwise make the switch itself and start a `ChannelSwitch` check. When there is nothing to
    // switch, the check state is reset so that picking the same channel again still leads to a
    // fresh check.
    if (!update_manager->switch_channel(*channel)) update_manager->reset_check_state();
    apply_settings_page_save(std::move(settings), mode_text, std::move(selected_ids), cx);
    update_check_started = true;
    spawn_update_check(CheckKind::ChannelPick, cx);
}

// Compares against the grid itself as well as the last applied values, so a newly opened view
// whose grid still differs is brought into line even when the settings have not changed.
void MainView::apply_settings_to_home_view(const pui::Entity<HomePage>& view, const SettingsData& settings, pui::App& app) {
    const AppliedHomeSettings wanted = home_settings_of(settings);
    const auto& renderer = view.read(app).grid;
    const auto& current = renderer.read(app);
    // Applied on every frame of the workspace pages: only a change may redraw anything.
    if (current.timezone == wanted.timezone && current.sound_enabled == wanted.sound && applied_home_settings &&
        applied_home_settings->link_tabs == wanted.link_tabs)
        return;
    applied_home_settings = wanted;
    data::TerminalAudio::set_enabled(wanted.sound);
    // A change of tab linking alone is recorded above and ends here, without touching the grid.
    if (current.timezone == wanted.timezone && current.sound_enabled == wanted.sound) return;
    renderer.update(app, [&](PaneGridRenderer& grid, pui::Context<PaneGridRenderer>& gcx) {
        grid.apply_display_settings(wanted.timezone, wanted.sound, gcx);
    });
}

void MainView::handle_update_banner_event(const UpdateBannerEvent& event, pui::Context<MainView>& cx) {
    using data::UpdateStatus;
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            const UpdateStatus status = update_manager->status();
            if constexpr (std::is_same_v<E, UpdateBannerEvent::Download>) {
                // The banner's Download only downloads; the banner then offers the installation.
                if (const auto* available = status.get<UpdateStatus::Available>())
                    spawn_update_download(available->info, false, cx);
            } else if constexpr (std::is_same_v<E, UpdateBannerEvent::Install>) {
                // The event brings only the path; the version comes from the manager's status,
                // which may have moved on since the banner was drawn. Then the installation is
                // refused with an error.
                const auto* ready = status.get<UpdateStatus::ReadyToInstall>();
                if (!ready) {
                    update_manager->set_error("Update install failed: the version to install is unknown");
                    cx.notify();
                    return;
                }
                spawn_update_install(e.path, ready->version, cx);
            } else if constexpr (std::is_same_v<E, UpdateBannerEvent::Restart>) {
                spawn_restart(cx);
            } else if constexpr (std::is_same_v<E, UpdateBannerEvent::Dismiss>) {
                update_manager->dismiss();
                cx.notify();
            } else {
                // Taken by whatever event is not named above.
                spawn_update_check(CheckKind::Retry, cx);
            }
        },
        event.value);
}

// The handle shows whether the watch was started, so repeated calls do not start a second one.
void MainView::watch_unreadable_files(pui::Context<MainView>& cx) {
    if (!unreadable_files_watch_.handle()) unreadable_files_watch_ = cx.spawn(unreadable_files_watch);
}

void MainView::report_unreadable_files(pui::Context<MainView>& cx) {
    const auto folder = data::workspace_config_dir();
    for (const auto& file : data::take_unreadable_files())
        notify_error(data::unreadable_file_message(file, folder ? std::optional(*folder) : std::nullopt), cx);
}

// Uses the window asked for, else the main view's own; with neither, the message goes to the log
// alone. The deferred step carries the window's id rather than a reference, and its result is
// ignored, so a window closed in between loses the message without a further error.
void MainView::notify_error(std::string message, pui::Context<MainView>& cx, std::optional<pui::WindowId> in) {
    if (!in) in = window_id;
    if (!in) {
        platform::log::error(kMainViewLog, "{}", message);
        return;
    }
    // After the current update: the window may be drawing when the error arises.
    cx.app().defer([id = *in, message = std::move(message)](pui::App& app) {
        (void)app.update_window(id, [&](pui::Window& window, pui::App& app) {
            // Without a kind: the kinds are the price alerts' directions.
            quenril::push_window_notification(quenril::Notification::make().message(message), window, app);
        });
    });
}

}  // namespace orvane::ui
