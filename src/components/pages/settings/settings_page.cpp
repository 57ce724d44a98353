/*
 * Builds the settings page from AppSettings fields and carries each edit from its control towards
 * storage. Two copies of the settings are kept: the controls read and write the edited one, while
 * commits, the start-up section's save and the update channel buttons bring values into the
 * applied one. A Binder turns a field into a control whose setter stores the value and then takes
 * the step its After value names. Automatic saves pass through commit_settings_change, where a
 * shared generation counter lets only the last change of a burst call on_save. The provider and
 * start-up sections wait for their own buttons instead.
 */
#include "src/components/pages/settings/settings_page.hpp"

#include <chrono>

#include <fmt/format.h>

#include "quenril/src/button/button.hpp"
#include "quenril/src/setting/settings.hpp"
#include "quenril/src/theme/preset.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/pane_grid/settings_menu.hpp"
#include "src/data/agent/provider_settings.hpp"
#include "src/data/settings/service_address.hpp"
#include "src/data/update_checker.hpp"

namespace orvane::ui {

namespace pui = platform::ui;
using data::AppSettings;
using quenril::ComboboxOption;
using quenril::SettingField;
using quenril::SettingFieldKind;
using quenril::SettingFieldType;
using quenril::SettingGroup;
using quenril::SettingItem;
using quenril::SettingPage;

// ---- commit and save --------------------------------------------------------------------------

namespace {

// Counted from the latest change, so steady typing with shorter pauses than this puts the save off
// until the typing stops.
constexpr auto kSaveDelay = std::chrono::milliseconds(350);

// The parameters are taken by value because the coroutine outlives the call that starts it; a
// reference to the caller's handles would dangle once the timer fires. Changes at 0, 100 and 200
// ms with generations 1, 2 and 3 wake at 350, 450 and 550 ms; the first two find generation 3 and
// return, and only the third saves.
pui::Task<void> save_after_burst(SettingsCommitHandles handles, std::uint64_t generation, pui::AsyncApp cx) {
    co_await cx.foreground_executor().timer(kSaveDelay);
    (void)cx.update([&](pui::App& app) {
        // A later change started its own save.
        if (handles.cloud_sync.read(app).generation != generation) return;
        // What this save stores is the address a later unusable text keeps; the addresses typed on
        // the way to it within the burst never are.
        handles.applied_settings.update(
            app, [](AppSettings& applied, pui::Context<AppSettings>&) { applied.server_url_kept = applied.record_server_url(); });
        // Both the shared pointer and the function inside it may be empty; a page without a save
        // callback still updates its applied copy.
        if (handles.on_save && *handles.on_save) (*handles.on_save)(app);
    });
}

}  // namespace

// Applies an edit at once and saves it later. The edited value must already be in
// handles.settings, since this reads from there and takes no value itself. Each call starts a
// timer of its own and cancels none; the generation decides which of them may save.
void commit_settings_change(const SettingsCommitHandles& handles, pui::App& app) {
    const AppSettings edited = handles.settings.read(app);
    // The applied copy follows without waiting for the delay; only on_save is held back. It also
    // has to be up to date before the save task runs, which works on this copy.
    handles.applied_settings.update(
        app, [&](AppSettings& applied, pui::Context<AppSettings>&) { applied.copy_synced_fields(edited); });
    // The increment comes first, so the number returned is this change's own and makes the tasks
    // of all earlier changes stale.
    const std::uint64_t generation =
        handles.cloud_sync.update(app, [](CloudSyncState& s, pui::Context<CloudSyncState>&) { return ++s.generation; });
    app.foreground_executor().spawn_detached(save_after_burst(handles, generation, app.to_async()));
}

// ---- construction -----------------------------------------------------------------------------

data::AppSettingsSources settings_page_sources(data::StartupTabChoice tabs) {
    data::AppSettingsSources sources = data::AppSettingsSources::system(std::move(tabs));
    // The stored configuration, not only the environment: a key kept from an earlier run shows,
    // and saving the base URL alone cannot overwrite it with an empty one.
    const data::agent::LocalConfig stored = data::agent::AgentProviderSettings::system().load_agent_config();
    // Assigned after system() has filled the sources, so the stored provider values replace
    // whatever it put in these two fields; the rest of the sources stays as it was.
    sources.agent.base_url = stored.base_url;
    sources.agent.api_key = stored.api_key;
    return sources;
}

// Builds the edited and the applied copy from the same data and sources, so they start out equal,
// but as separate entities, so an edit to one does not show in the other until it is committed or
// saved. The API key view is also made here, once, which lets it keep its state while the settings
// pages around it are rebuilt on each render.
SettingsPage::SettingsPage(const data::SettingsData& data, const data::AppSettingsSources& sources,
                           pui::Context<SettingsPage>& cx, std::shared_ptr<data::ApiCredentialStore> api_store,
                           std::optional<data::ExchangeIdSources> exchange_sources)
    : settings(
          cx.new_entity<AppSettings>([&](pui::Context<AppSettings>&) { return AppSettings::from_settings_data(data, sources); })),
      applied_settings(
          cx.new_entity<AppSettings>([&](pui::Context<AppSettings>&) { return AppSettings::from_settings_data(data, sources); })),
      cloud_sync(cx.new_entity<CloudSyncState>([](pui::Context<CloudSyncState>&) { return CloudSyncState{}; })),
      api_management(cx.new_entity<ApiManagementView>(
          [&](ApiManagementView::Cx& vcx) { return ApiManagementView(vcx, std::move(api_store), std::move(exchange_sources)); })),
      save_agent_settings(std::make_shared<const AgentSettingsSave>([](std::string base_url, std::optional<std::string> api_key) {
          // The default way to store the provider settings. It is kept as a shared function so
          // that the save button can hand it to a background task, which then holds its own share
          // and does not depend on the page.
          data::agent::AgentProviderSettings::system().save_agent_settings(std::move(base_url), std::move(api_key));
      })),
      server_url_default(AppSettings::default_server_url(sources)) {}

// ---- field bindings ---------------------------------------------------------------------------

namespace {

// What a setter does after storing its value.
enum class After : std::uint8_t {
    // Copied to the applied settings at once and saved after the delay; this is the choice for the
    // fields whose page says that changes are saved automatically.
    Commit,
    ApplyThemeAndCommit,  // the preset of the stored theme, in the stored appearance
    MarkKeyEdited,        // "API Key": saved by "Save Agent Settings", and only once edited
    RefreshWindows,       // "Tabs on startup": saved by "Save Section"
    Nothing,              // "Base URL": saved by "Save Agent Settings"
};

// Makes the two-way link between a control and one AppSettings field. It holds the page by
// reference and is meant to live only for the render that creates it; the closures it returns
// capture entity handles by value, so they stay usable after the Binder is gone.
struct Binder {
    const SettingsPage& page;
    pui::WeakEntity<SettingsPage> self;

    // The type of the member fixes the type of the field, so a bool setting cannot be bound to a
    // text control by mistake. The first closure reads the current value on every call; the second
    // stores the new one and then does the follow-up step.
    template <typename T>
    SettingField<T> operator()(T AppSettings::*member, SettingFieldType type, After after) const {
        return SettingField<T>(
            std::move(type), [settings = page.settings, member](pui::App& app) { return settings.read(app).*member; },
            [handles = page.commit_handles(), self = self, member, after](T value, pui::App& app) {
                // Storing comes before the switch below, because the follow-up steps read the new
                // value back from this entity. Run the other way round, a commit would apply the
                // value from before the edit.
                handles.settings.update(app, [&](AppSettings& s, pui::Context<AppSettings>& cx) {
                    s.*member = std::move(value);
                    cx.notify();
                });
                switch (after) {
                    case After::ApplyThemeAndCommit: {
                        // Reads both fields from the stored settings, since either the theme or
                        // the dark mode switch may have led here. Turning dark mode off under
                        // "corporate" thus applies the "corporate" preset with false, keeping the
                        // theme that was chosen earlier.
                        const AppSettings& s = handles.settings.read(app);
                        quenril::apply_theme_preset(s.theme, s.dark_mode, app);
                        commit_settings_change(handles, app);
                        break;
                    }
                    case After::Commit: commit_settings_change(handles, app); break;
                    // Only the flag on the page is set; no commit is scheduled, so typing a key
                    // does not start a save.
                    case After::MarkKeyEdited:
                        (void)self.update(app, [](SettingsPage& p, pui::Context<SettingsPage>&) { p.ai_api_key_edited = true; });
                        break;
                    // Redraws with the new choice but leaves the applied copy alone until the
                    // section is saved.
                    case After::RefreshWindows: app.refresh_windows(); break;
                    case After::Nothing: break;
                }
            });
    }
};

// Built on the first call and kept for the life of the process, so a render does not rebuild the
// list. The caller gets a reference and copies what it needs.
const std::vector<ComboboxOption>& theme_options() {
    static const std::vector<ComboboxOption> options = [] {
        std::vector<ComboboxOption> out;
        for (auto& [value, label] : data::build_theme_options()) out.push_back({std::move(value), std::move(label)});
        return out;
    }();
    return options;
}

// A section's own save button, at the right edge where the fields line up.
pui::AnyElement section_button(quenril::Button button) {
    return pui::into_any_element(pui::div().flex().flex_row().justify_end().child(std::move(button)));
}

// The first text of each pair is the value stored in the settings, the second the label shown. The
// default "binance" in trading_page has to match a stored value here.
const std::vector<ComboboxOption>& exchange_options() {
    static const std::vector<ComboboxOption> options = {{"binance", "Binance"}, {"coinbase", "Coinbase"}, {"kraken", "Kraken"},
                                                        {"ftx", "FTX"},         {"bybit", "Bybit"},       {"okx", "OKX"}};
    return options;
}

// The first texts are what the startup_mode field holds, so renaming one affects stored choices
// and the default "restore" in tabs_page, not just the wording.
const std::vector<ComboboxOption>& startup_options() {
    static const std::vector<ComboboxOption> options = {{"restore", "Restore last session"},
                                                        {"all", "Open all dashboards"},
                                                        {"empty", "Start as empty"},
                                                        {"selected", "Open selected dashboards"}};
    return options;
}

// Derived from kPaneTimeZones, so a zone added there is offered here with no second list to keep
// in step. The zone's id is stored and its place is shown.
const std::vector<ComboboxOption>& timezone_options() {
    static const std::vector<ComboboxOption> options = [] {
        std::vector<ComboboxOption> out;
        for (const ZoneChoice& zone : kPaneTimeZones) out.push_back({std::string(zone.id), std::string(zone.place)});
        return out;
    }();
    return options;
}

}  // namespace

// ---- the pages --------------------------------------------------------------------------------

namespace {

// For switches that save by themselves and whose default is on. A setting that is off by default
// needs its own bind call, because true is declared here for every caller.
SettingField<bool> switch_field(const Binder& bind, bool AppSettings::*member) {
    return bind(member, SettingFieldType::of(SettingFieldKind::Switch), After::Commit).with_default(true);
}

// The only page marked to be open at first. Theme and Dark Mode share one follow-up step, as a
// preset needs both values; the animations switch needs just a commit.
SettingPage theme_page(const Binder& bind) {
    return SettingPage("Theme & Appearance")
        .description("Customize the look and feel of your trading environment. Changes are saved automatically.")
        .default_open(true)
        .group(SettingGroup()
                   .title("Theme")
                   .item(SettingItem("Theme", bind(&AppSettings::theme, SettingFieldType::dropdown(theme_options()),
                                                   After::ApplyThemeAndCommit)
                                                  .with_default(std::string("corporate")))
                             .description("Select your preferred color theme"))
                   .item(SettingItem("Dark Mode", bind(&AppSettings::dark_mode, SettingFieldType::of(SettingFieldKind::Switch),
                                                       After::ApplyThemeAndCommit)
                                                      .with_default(true))
                             .description("Toggle between dark and light mode"))
                   .item(SettingItem("Enable Animations", switch_field(bind, &AppSettings::enable_animations))
                             .description("Enable smooth UI animations")));
}

// Beside "API Server URL": why the typed text is not taken, and the address kept in its place.
std::optional<std::string> server_url_error(const AppSettings& edited, const AppSettings& applied) {
    // Checks the edited text, while the address named in the message comes from the applied copy,
    // so the trader sees both what is wrong and what stays in force.
    auto problem = data::service_address_problem(edited.server_url);
    if (!problem) return std::nullopt;
    // The kept address wins over the default. If nothing was kept and the default is empty, the
    // message ends after the problem itself, as there is no address to name.
    const std::string& in_use = applied.server_url_kept ? *applied.server_url_kept : applied.server_url_default;
    if (!in_use.empty()) *problem += fmt::format(" Still using {}.", in_use);
    return problem;
}

// Takes the app as well as the binder because the error text is worked out while the page is being
// built. It is therefore as fresh as the last render, and an edit clears or shows it through the
// redraw that follows the setter's notify.
SettingPage network_page(const Binder& bind, pui::App& app) {
    const std::string& server_default = bind.page.server_url_default;
    return SettingPage("Network & Server")
        .description(
            "Configure backend server API endpoint for cloud sync and account features. Changes are saved automatically.")
        .group(SettingGroup()
                   .title("Backend Service")
                   .item(SettingItem("API Server URL",
                                     bind(&AppSettings::server_url, SettingFieldType::of(SettingFieldKind::Input), After::Commit)
                                         .with_default(server_default))
                             .description("URL of your API backend. Configure an endpoint for market data streaming and account "
                                          "synchronization.")
                             .error(server_url_error(bind.page.settings.read(app), bind.page.applied_settings.read(app)))));
}

// "Save Agent Settings": the base URL, and the key only when the trader typed one, so that a key
// stored earlier is never replaced by what the field started with.
void save_agent_settings(const pui::Entity<AppSettings>& settings, const pui::WeakEntity<SettingsPage>& self,
                         const std::shared_ptr<const AgentSettingsSave>& save, pui::App& app) {
    const AppSettings& s = settings.read(app);
    // The page is held weakly and may be gone by now. In that case the key counts as not edited,
    // so the save carries only the base URL and no key.
    auto page = self.upgrade();
    // An edited key is passed on even when it is empty: clearing the field sends an empty text,
    // whereas an untouched field sends no key at all.
    const bool edited = page && page->read(app).ai_api_key_edited;
    // Both values are copied out here on the UI thread, so the background task owns its strings
    // and never reads the settings entity.
    std::string base_url = s.ai_base_url;
    std::optional<std::string> key = edited ? std::optional(s.ai_api_key) : std::nullopt;
    // Files and the credential manager: off the UI thread.
    if (save && *save)
        (void)app.background_executor().spawn([save, base_url = std::move(base_url), key = std::move(key)]() mutable {
            (*save)(std::move(base_url), std::move(key));
        });
    app.refresh_windows();
}

// Neither field commits: the typed values wait in the edited copy until the button below hands
// them to save_agent_settings. The key field also marks itself as edited, which is how the save
// tells a typed key from the one shown at the start.
SettingPage agent_page(const Binder& bind) {
    return SettingPage("AI Agent")
        .description("Configure the OpenAI-compatible provider. These values remain local and are never saved to the database.")
        .group(SettingGroup()
                   .title("Provider")
                   .item(SettingItem("Base URL", bind(&AppSettings::ai_base_url, SettingFieldType::of(SettingFieldKind::Input),
                                                      After::Nothing)))
                   .item(SettingItem("API Key",
                                     bind(&AppSettings::ai_api_key, SettingFieldType::masked_input(), After::MarkKeyEdited))
                             .description("Saved only on this machine; never sent to the Orvane database."))
                   .item(SettingItem::element(
                       [settings = bind.page.settings, self = bind.self, save = bind.page.save_agent_settings](
                           const quenril::SettingRenderOptions&, pui::Window&, pui::App&) {
                           // The click handler takes its own copies of the handles, because it
                           // runs after the closure that drew the button has returned.
                           return section_button(
                               quenril::Button("save-agent-settings")
                                   .label("Save Agent Settings")
                                   .on_click([settings, self, save](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                                       save_agent_settings(settings, self, save, app);
                                   }));
                       })));
}

// Needs the page and not the binder, as no AppSettings field is bound here. It embeds the view
// made in the constructor; creating one here instead would throw away its state on every render.
SettingPage apis_page(const SettingsPage& page) {
    return SettingPage("APIs Management")
        .description("Configure and manage local exchange API keys. Stored only on this machine with 0600 permissions.")
        .group(SettingGroup().item(
            SettingItem::element([view = page.api_management](const quenril::SettingRenderOptions&, pui::Window&, pui::App&) {
                return pui::into_any_element(pui::div().w_full().child(pui::AnyView(view)));
            })));
}

// Both fields commit on change. The pair is free text with no check at this point, so whatever is
// typed goes into the applied copy.
SettingPage trading_page(const Binder& bind) {
    return SettingPage("Trading & Exchange")
        .description("Configure your default trading preferences. Changes are saved automatically.")
        .group(SettingGroup()
                   .title("Exchange Settings")
                   .item(SettingItem("Default Exchange", bind(&AppSettings::default_ticker_exchange,
                                                              SettingFieldType::dropdown(exchange_options()), After::Commit)
                                                             .with_default(std::string("binance")))
                             .description("Select your primary trading exchange"))
                   .item(SettingItem("Default Trading Pair", bind(&AppSettings::default_trading_pair,
                                                                  SettingFieldType::of(SettingFieldKind::Input), After::Commit)
                                                                 .with_default(std::string("BTC/USDT")))
                             .description("Default symbol to load on startup")));
}

// Three plain switches, all on by default and all using the automatic save, so flipping several in
// quick succession ends in one save for the lot.
SettingPage alerts_page(const Binder& bind) {
    return SettingPage("Alerts & Notifications")
        .description("Manage your trading alerts and notification preferences. Changes are saved automatically.")
        .group(SettingGroup()
                   .title("Price Alerts")
                   .item(SettingItem("Enable Price Alerts", switch_field(bind, &AppSettings::enable_price_alerts))
                             .description("Get notified when price targets are hit"))
                   .item(SettingItem("Sound Alerts", switch_field(bind, &AppSettings::alert_sound_enabled))
                             .description("Play sound when alerts trigger")))
        .group(SettingGroup()
                   .title("System Notifications")
                   .item(SettingItem("Desktop Notifications", switch_field(bind, &AppSettings::alert_desktop_notifications))
                             .description("Show system notifications for alerts")));
}

// The limits given to each number field repeat the range its description tells the trader, 30 to
// 120 and 50 to 1000. Change both together, and keep the defaults of 60 and 100 inside them.
SettingPage performance_page(const Binder& bind) {
    return SettingPage("Performance")
        .description("Optimize performance for your system capabilities. Changes are saved automatically.")
        .group(SettingGroup()
                   .title("Rendering")
                   .item(SettingItem("Max FPS",
                                     bind(&AppSettings::max_fps, SettingFieldType::number_input({30, 120, 10}), After::Commit)
                                         .with_default(60.0))
                             .description("Maximum frames per second (30-120)"))
                   .item(SettingItem("Data Update Frequency (ms)",
                                     bind(&AppSettings::data_update_frequency, SettingFieldType::number_input({50, 1000, 50}),
                                          After::Commit)
                                         .with_default(100.0))
                             .description("How often to refresh market data (50-1000ms)")));
}

// The default "UTC" is a zone id, not a label, since the combobox stores the ids that
// timezone_options takes from the shared zone list.
SettingPage layout_page(const Binder& bind) {
    return SettingPage("Layout Management")
        .description("Save and restore your panel layouts. Changes are saved automatically.")
        .group(SettingGroup()
                   .title("Layout & Formatting")
                   .item(SettingItem("Sync Dashboard Tabs", switch_field(bind, &AppSettings::link_dashboard_tabs))
                             .description("Automatically sync layout changes across all open tabs"))
                   .item(SettingItem("Default Timezone",
                                     bind(&AppSettings::timezone, SettingFieldType::combobox(timezone_options()), After::Commit)
                                         .with_default(std::string("UTC")))
                             .description("Used for timestamp displays on charts"))
                   .item(SettingItem("Auto-Save Dashboard", switch_field(bind, &AppSettings::auto_backup_enabled))
                             .description("Automatically save dashboard changes on exit")));
}

// "Save Section": the start-up choice into the applied copy, saved at once.
void save_startup_section(const pui::Entity<AppSettings>& settings, const pui::Entity<AppSettings>& applied,
                          const std::shared_ptr<const SettingsSaveCallback>& on_save, pui::App& app) {
    // The start-up choice reaches the applied copy only through this function, so leaving the page
    // without pressing the button does not apply it.
    const AppSettings& edited = settings.read(app);
    applied.update(app, [&](AppSettings& s, pui::Context<AppSettings>&) { s.replace_startup_choice(edited); });
    // Called directly, without the delay. The generation is not raised, so an automatic save
    // already waiting from another field still runs afterwards.
    if (on_save && *on_save) (*on_save)(app);
}

// Unlike the pages that save by themselves, this one keeps its edits in the edited copy until the
// button calls save_startup_section.
SettingPage tabs_page(const Binder& bind) {
    const SettingsPage& page = bind.page;
    // The settings are captured as a handle and read when drawn, but the dashboards are copied
    // from the page, so a changed list shows only after the page has been rendered again.
    auto multiselect = quenril::setting_element_field([settings = page.settings, dashboards = page.dashboards](
                                                          const quenril::SettingRenderOptions&, pui::Window& w, pui::App& a) {
        return SettingsPage::render_dashboard_multiselect(settings, dashboards, w, a);
    });
    auto save = SettingItem::element([settings = page.settings, applied = page.applied_settings, on_save = page.on_save](
                                         const quenril::SettingRenderOptions&, pui::Window&, pui::App&) {
        return section_button(quenril::Button("save-tabs")
                                  .label("Save Section")
                                  .on_click([settings, applied, on_save](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                                      save_startup_section(settings, applied, on_save, app);
                                  }));
    });
    return SettingPage("Tabs")
        .description(
            "Choose which dashboard tabs open when Orvane starts. These preferences are stored locally on this machine, are "
            "never synced to your account, and require Save Section to apply.")
        .group(
            SettingGroup()
                .title("Startup behavior")
                .item(SettingItem("Tabs on startup", bind(&AppSettings::startup_mode,
                                                          SettingFieldType::dropdown(startup_options()), After::RefreshWindows)
                                                         .with_default(std::string("restore")))
                          .description(
                              "Restore reopens the tabs you had open last time. Open all shows every dashboard. Start as empty "
                              "opens no tabs. Selected uses the dashboards chosen below."))
                .item(SettingItem("Dashboards to open", std::move(multiselect))
                          .description(
                              "Choose multiple dashboards. Used when startup behavior is set to \"Open selected dashboards\".")))
        .group(SettingGroup().item(std::move(save)));
}

// The channel buttons and the switch below them take different paths: a channel choice is applied
// and reported at once by render_update_channel_select, while the switch goes through the delayed
// commit.
SettingPage updates_page(const Binder& bind) {
    auto channels =
        quenril::setting_element_field([self = bind.self](const quenril::SettingRenderOptions&, pui::Window&, pui::App& a) {
            // A weak handle, so this closure does not keep the page alive; once the page is gone
            // an empty element is drawn in its place.
            auto page = self.upgrade();
            return page ? page->read(a).render_update_channel_select(a) : pui::into_any_element(pui::div());
        });
    return SettingPage("Updates")
        .description("Configure automatic updates and version information. Changes are saved automatically.")
        .group(
            SettingGroup()
                .title(fmt::format("Current Version: v{}", data::APP_VERSION))
                .item(SettingItem("Update Channel", std::move(channels))
                          .description(
                              "Selecting a channel immediately checks that channel and installs its current version. Switching "
                              "channels can upgrade or downgrade the app."))
                .item(SettingItem("Auto-Check for Updates", switch_field(bind, &AppSettings::auto_check_updates))
                          .description("Automatically check for new versions every 24 hours")));
}

}  // namespace

// Draws one button per channel from the edited copy's current choice. With "beta" stored, that
// button is the primary one and the other two are outlined; a stored name outside the list
// highlights none. The page is only read here, and all changes happen in the click handlers.
pui::AnyElement SettingsPage::render_update_channel_select(pui::App& app) const {
    static constexpr std::pair<const char*, const char*> kChannels[] = {
        {"stable", "Stable"}, {"beta", "Beta"}, {"alpha", "Alpha"}};
    const std::string& current = settings.read(app).update_channel;
    auto row = pui::div().flex().flex_row().gap(pui::px(8));
    for (const auto& [value, label] : kChannels) {
        auto button = quenril::Button(fmt::format("update-channel-{}", value)).label(label).size(quenril::ComponentSize::small());
        button =
            current == value ? std::move(button).variant(quenril::ButtonVariant::Kind::Primary) : std::move(button).outline();
        // The handler owns the channel name and copies of the handles, so it relies on neither the
        // loop variables nor the page when the click comes.
        row.child(std::move(button).on_click([edited = settings, applied = applied_settings, callback = on_update_channel_change,
                                              name = std::string(value)](const pui::ClickEvent&, pui::Window&, pui::App& a) {
            // Both copies change before the callback runs, so it finds the new channel whichever
            // copy it reads. This path skips commit_settings_change: no generation is raised and
            // no delayed save is started. Pressing the channel already chosen runs the callback
            // again.
            for (const auto& copy : {edited, applied})
                copy.update(a, [&](AppSettings& s, pui::Context<AppSettings>&) { s.set_update_channel(name); });
            if (callback && *callback) (*callback)(a);
            a.refresh_windows();
        }));
    }
    return pui::into_any_element(std::move(row));
}

pui::AnyElement SettingsPage::render(pui::Window& window, pui::Context<SettingsPage>& cx) {
    // Made anew for each render, so the closures pick up the page's present handles, callbacks and
    // dashboard list.
    const Binder bind{*this, cx.weak_entity()};
    // The order here is the order of the pages, and the render-view samples find pages by
    // position: counting from 0, "0/1/item" is the network page and "0/8/item" the Tabs page.
    // Inserting a page before these means changing the samples too.
    return quenril::Settings("app-settings")
        .page(theme_page(bind))
        .page(network_page(bind, cx.app()))
        .page(agent_page(bind))
        .page(apis_page(*this))
        .page(trading_page(bind))
        .page(alerts_page(bind))
        .page(performance_page(bind))
        .page(layout_page(bind))
        .page(tabs_page(bind))
        .page(updates_page(bind))
        .render(window, cx.app());
}

// The same content as render, on a full-size surface in the theme's background colour, for a
// caller that shows the page as a whole view of its own.
pui::AnyElement SettingsPage::render_view(pui::Window& window, pui::Context<SettingsPage>& cx) {
    return pui::into_any_element(
        pui::div().size_full().bg(quenril::Theme::global(cx).colors.background).child(render(window, cx)));
}

}  // namespace orvane::ui
