// The main view as the agent's hands in the workspace: the terminal directives (dashboards,
// markets, time zone, theme, alert sound), the registry of open dashboards that the UI directives
// act on, and the runners the agent services call for a reply's file, terminal and UI directives.
// Everything runs on the UI thread; each terminal directive inside one update of the main view.
#include "src/components/mainview/main_view.hpp"

#include "platform/log/log.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/theme/preset.hpp"
#include "src/components/mainview/detached_dashboard.hpp"
#include "src/components/ui/dashboard_manager/delete_dashboard_dialog.hpp"
#include "src/data/agent/file_directives.hpp"
#include "src/data/agent/terminal_directives.hpp"
#include "src/data/agent/ui_directives.hpp"
#include "src/data/layout_workspace/layout_files.hpp"
#include "src/data/layout_workspace/workspace_files.hpp"
#include "src/data/layout_workspace/workspace_paths.hpp"
#include "src/data/pane_layout/dashboard_registry.hpp"
#include "src/data/pane_layout/pane_grid_model.hpp"
#include "src/data/pane_layout/pane_tree_ops.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvane::ui {

namespace pui = platform::ui;
namespace agent = data::agent;
using agent::UiActionResult;
using data::TerminalAction;

namespace {

constexpr std::string_view kMainViewDirectivesLog = "orvane::components::mainview";

// Refusals made before the selector is resolved leave `dashboard` empty; later ones usually pass
// the id, so the agent can tell which dashboard was meant. The fourth field stays unset here and
// in `done`.
UiActionResult refuse(std::string_view action, std::string message, std::optional<std::string> dashboard = std::nullopt) {
    return {std::string(action), false, std::move(dashboard), std::nullopt, std::move(message)};
}
UiActionResult done(std::string_view action, std::string message, std::optional<std::string> dashboard = std::nullopt) {
    return {std::string(action), true, std::move(dashboard), std::nullopt, std::move(message)};
}

// A workspace error as the agent's receipt names it: paths relative to the workspace.
std::string relative_text(std::string message) {
    // Without a workspace root there is nothing to shorten against, so the message goes out
    // unchanged.
    auto root = data::workspace_root();
    return root ? data::workspace_relative_text(*root, message) : message;
}

// A module whose id is unset matches no id, so an unlisted or id-less dashboard falls back to the
// plain word.
std::string module_name(const std::vector<data::DashboardModule>& modules, std::string_view id) {
    for (const auto& module : modules)
        if (module.id == id) return module.name;
    return "Dashboard";
}

// Goes from the page through its renderer to the grid model and hands out a weak handle, so a
// holder such as the dashboard registry does not keep a closed dashboard's grid alive.
pui::WeakEntity<data::PaneGrid> grid_of(const pui::Entity<HomePage>& view, const pui::App& app) {
    return view.read(app).grid.read(app).grid.downgrade();
}

bool window_exists(pui::App& app, pui::WindowId id) { return app.window(id) != nullptr; }

// Pushes a market into one grid's panes and returns how many changed; a change is announced, so
// the grid redraws and its layout is saved. A refused push is shown in the dashboard's window,
// and `refusal` says why.
std::size_t push_market(const pui::Entity<HomePage>& view, const agent::MarketChange& change, std::string_view scope,
                        std::optional<std::string>& refusal, pui::App& app) {
    const auto grid = view.read(app).grid.read(app).grid;
    std::optional<std::string> refused;
    // The refusal is caught in a local first, so `refusal` keeps what an earlier grid reported
    // unless this grid refuses as well.
    const std::size_t changed = data::update_pane_grid(grid, app, [&](data::PaneGridModel& model) {
        return data::apply_market_to_home_grid(model, change.exchange, change.symbol, change.timeframe, scope, &refused);
    });
    if (refused) {
        // The window is given the text before the move on the next line empties it.
        view.update(app, [&](HomePage& page, pui::Context<HomePage>& cx) { page.show_refusal(*refused, cx); });
        refusal = std::move(refused);
    }
    return changed;
}

// Visitor over the terminal actions: each overload handles one directive and answers with a
// receipt, failures included. It holds references to the main view, its context and the caller's
// hosting id, so it must not outlive the call that built it.
struct Executor {
    MainView& v;
    pui::Context<MainView>& cx;
    const std::optional<std::string>& hosting;

    // The common first step for directives that name a dashboard. The active dashboard's id and a
    // way to reload the workspace go along with the selector; the error text comes back ready to
    // be used as a refusal.
    tl::expected<std::string, std::string> resolve(const std::optional<std::string>& selector) {
        return agent::resolve_dashboard_selector(v.workspace.dashboards(), selector, v.active_dashboard_id(),
                                                 [&] { v.reload_layout_workspace(cx); });
    }
    // Ids are workspace paths, so the test also covers a target that is a folder above the host:
    // with the conversation in "desk/fx", both "desk/fx" and "desk" are protected. With no hosting
    // dashboard nothing is protected.
    bool protects(const std::string& target) const { return hosting && data::path_at_or_under(*hosting, target); }

    UiActionResult operator()(const TerminalAction::OpenDashboard& a) {
        constexpr std::string_view tag = "open_dashboard";
        auto id = resolve(a.dashboard);
        if (!id) return refuse(tag, id.error());
        // A dashboard in a window of its own is brought forward and the directive ends there;
        // going on would open a second view of it in the main window.
        if (v.focus_detached_dashboard(*id, cx)) return done(tag, fmt::format("Focused {} on its detached window.", *id), *id);
        // The closed mark is lifted before the layout is loaded, because `open_dashboard_views`
        // skips a cached view whose id still counts as closed.
        v.workspace.reopen(*id);
        v.load_and_apply_module(*id, cx);
        return done(tag, fmt::format("Opened {}.", *id), *id);
    }

    UiActionResult operator()(const TerminalAction::CloseTab& a) {
        constexpr std::string_view tag = "close_tab";
        auto id = resolve(a.dashboard);
        if (!id) return refuse(tag, id.error());
        // Comes before the detached branch, so the host is protected both as a tab and in a window
        // of its own.
        if (protects(*id)) return refuse(tag, "The dashboard hosting this conversation cannot close its own view.", *id);
        if (auto window = detached_dashboard_window(cx, *id)) {
            // The window id comes from a lookup and its window may already be gone, so it is
            // checked before removal; the registry clean-up below runs in either case.
            if (window_exists(cx, *window)) cx.app().remove_window(*window);
            // `register_open_dashboards` keeps a detached entry for as long as its grid handle can
            // be upgraded. Dropping the entry here stops the UI directives of the same reply from
            // reaching a dashboard that has just been closed.
            cx.app().update_global<data::DashboardRegistry>([&](data::DashboardRegistry& r, pui::App&) {
                std::erase_if(r.entries, [&](const data::DashboardRegistryEntry& e) { return e.id == *id; });
            });
            // At once, not when the window has closed: an open in the same reply makes its view here.
            v.forget_detached_dashboard(*id);
            return done(tag, fmt::format("Closed the detached window for {}.", *id), *id);
        }
        // Closing twice counts as success, so an agent that repeats the directive gets a receipt
        // and not an error.
        if (v.workspace.is_closed(*id)) return done(tag, fmt::format("{} is already closed.", *id), *id);
        v.close_dashboard_tab(*id, cx);
        return done(tag, fmt::format("Closed the tab for {}; the layout is saved.", *id), *id);
    }

    UiActionResult operator()(const TerminalAction::CreateDashboard& a) {
        constexpr std::string_view tag = "create_dashboard";
        // Trimmed before any test, so a name made only of blanks counts as missing and outer
        // blanks cannot get past the duplicate check.
        const std::string name(platform::text::trim(a.name));
        if (name.empty()) return refuse(tag, "A dashboard name is required.");
        if (platform::text::has_control_character(name) || (a.parent && platform::text::has_control_character(*a.parent)))
            return refuse(tag, std::string(agent::kControlCharacterRefusal));
        // The whole workspace is searched, not just the chosen parent, and ASCII case is ignored:
        // with "Scalping" in one folder, "scalping" is refused in another.
        for (const auto& module : v.workspace.dashboards())
            if (platform::text::equals_ignoring_ascii_case(module.name, name))
                return refuse(tag, fmt::format("A dashboard named '{}' already exists.", name));
        // A missing parent and a blank one reach the workspace call as the same empty text.
        const std::string parent = a.parent ? std::string(platform::text::trim(*a.parent)) : std::string();
        auto created = data::workspace_create_layout(parent, name);
        if (!created) {
            // The full error goes to the log and to the trader's notification; the agent only gets
            // a general sentence.
            platform::log::error(kMainViewDirectivesLog, "Failed to create layout {}: {}", name, created.error().to_string());
            v.notify_error(created.error().to_string(), cx);
            return refuse(tag, fmt::format("Could not create '{}'. Check the workspace folder permissions.", name));
        }
        // The new layout has to be in the module list before it can be opened, so the workspace is
        // read again and the id is then taken from that list.
        v.reload_layout_workspace(cx);
        std::optional<std::string> id;
        for (const auto& module : v.workspace.dashboards())
            if (module.id == created->path) id = module.id;
        if (!id) return refuse(tag, fmt::format("Could not create '{}'. Check the workspace folder permissions.", name));
        v.workspace.reopen(*id);
        v.load_and_apply_module(*id, cx);
        // The new entry keeps the name the agent gave it: no rename stays open in the explorer.
        if (v.dashboard_manager)
            v.dashboard_manager->update(
                cx, [](DashboardManager& explorer, DashboardManager::Cx& ecx) { explorer.cancel_rename(ecx); });
        // The dashboard is loaded in every case and its tab closed again when `open` is false, so
        // both variants run the same creation steps.
        if (a.open == false) v.close_dashboard_tab(*id, cx);
        return done(tag, fmt::format("Created '{}'.", name), *id);
    }

    UiActionResult operator()(const TerminalAction::RenameDashboard& a) {
        constexpr std::string_view tag = "rename_dashboard";
        auto id = resolve(a.dashboard);
        if (!id) return refuse(tag, id.error());
        // The detached and hosting checks come before the new name is looked at, so a dashboard
        // that may not be renamed gets that reason even when the name is bad too.
        if (auto refused = detached_rename_refusal(cx, *id)) return refuse(tag, std::move(*refused), *id);
        if (protects(*id)) return refuse(tag, "The dashboard hosting this conversation cannot be renamed from here.", *id);
        const std::string name(platform::text::trim(a.name));
        if (name.empty()) return refuse(tag, "A new name is required.");
        if (platform::text::has_control_character(name)) return refuse(tag, std::string(agent::kControlCharacterRefusal), *id);
        // Both values are taken while the old path still holds. `reopen` is also true when a
        // folder above the active dashboard is renamed: active "desk/fx" and target "desk" give
        // true, target "macro" gives false.
        const auto active = v.active_dashboard_id();
        const bool reopen = active && data::path_at_or_under(*active, *id);
        auto renamed = data::workspace_rename_entry(*id, name);
        if (!renamed) return refuse(tag, relative_text(renamed.error().to_string()));
        // Gets the old and the new path together with the earlier active id, so the main view can
        // carry its own state over to the new path.
        v.apply_path_rename(reopen, active, *id, *renamed, cx);
        return done(tag, fmt::format("Renamed to '{}'.", name), *renamed);
    }

    UiActionResult operator()(const TerminalAction::DuplicateDashboard& a) {
        constexpr std::string_view tag = "duplicate_dashboard";
        auto id = resolve(a.dashboard);
        if (!id) return refuse(tag, id.error());
        // The ids known before the copy; comparing them with the reloaded list shows which entry
        // is new.
        std::set<std::string> before;
        for (const auto& module : v.workspace.dashboards())
            if (module.id) before.insert(*module.id);
        auto copied = data::workspace_duplicate_entry(*id);
        if (!copied) return refuse(tag, relative_text(copied.error().to_string()));
        v.reload_layout_workspace(cx);
        v.workspace.reopen(*copied);
        v.load_and_apply_module(*copied, cx);
        // The copy is now an open tab, so the stored tab list, the explorer's open marks and the
        // settings page's dashboard list are each brought up to date.
        v.persist_open_tabs();
        v.sync_manager_open_dashboards(cx);
        v.sync_settings_dashboard_list(cx);
        // The receipt names the first listed id that was not there before: with "a" and "b" before
        // and "a", "a copy" and "b" after, it is "a copy". If no id is new, the path returned by
        // the copy stands.
        std::string fresh = *copied;
        for (const auto& module : v.workspace.dashboards())
            if (module.id && !before.contains(*module.id)) {
                fresh = *module.id;
                break;
            }
        return done(tag, "Duplicated the layout.", fresh);
    }

    UiActionResult operator()(const TerminalAction::DeleteDashboard& a) {
        constexpr std::string_view tag = "delete_dashboard";
        auto id = resolve(a.dashboard);
        if (!id) return refuse(tag, id.error());
        // The refusals run in a fixed order: detached window, missing confirmation, hosting
        // dashboard, last dashboard. Only a request that passes all four reaches the trader.
        if (auto refused = detached_delete_refusal(cx, *id)) return refuse(tag, std::move(*refused), *id);
        if (!a.confirm)
            return refuse(tag, R"(Deleting a dashboard is destructive; re-issue the directive with "confirm":true.)", *id);
        if (protects(*id)) return refuse(tag, "Refusing to delete the dashboard hosting this conversation.", *id);
        if (v.workspace.dashboards().size() <= 1)
            return refuse(tag, "Refusing to delete the last dashboard in the workspace.", *id);
        // Nothing is deleted on the agent's word: the trader confirms in the dialog.
        auto request = DashboardManagerEvent::of(DashboardManagerEvent::Kind::RequestDelete, *id);
        request.name = module_name(v.workspace.dashboards(), *id);
        // Only a request is left here. `MainView::render` passes the window to
        // `open_pending_delete` on its next run, and the notify below asks for that frame.
        v.pending_delete = std::move(request);
        cx.notify();
        // Reported as not done although the request is under way: nothing has been deleted yet,
        // and a success receipt would tell the agent otherwise.
        return refuse(tag, fmt::format("Deleting {} needs the trader's confirmation in the terminal.", *id), *id);
    }

    UiActionResult operator()(const TerminalAction::SetMarket& a) {
        constexpr std::string_view tag = "set_market";
        auto change = agent::market_change_of(a);
        if (!change) return refuse(tag, change.error());
        std::vector<std::pair<std::string, pui::Entity<HomePage>>> targets;
        // Adds one dashboard to `targets`, or returns the refusal to hand back. An empty result
        // means success, which is why the callers return when it holds something.
        const auto one = [&](const std::optional<std::string>& selector) -> std::optional<UiActionResult> {
            auto id = resolve(selector);
            if (!id) return refuse(tag, id.error());
            auto view = v.dashboard_view_for(*id, cx);
            if (!view) return refuse(tag, fmt::format("{} is not open. Open it first, then change its market.", *id), *id);
            targets.emplace_back(*id, *view);
            return std::nullopt;
        };
        const bool dashboard_scope = a.scope && platform::text::equals_ignoring_ascii_case(*a.scope, "dashboard");
        // A named dashboard wins over everything else. Otherwise the scope "dashboard" means the
        // hosting dashboard, or the active one when there is no host, and any other scope goes to
        // every open dashboard, detached windows included.
        if (a.dashboard) {
            if (auto refused = one(a.dashboard)) return *refused;
        } else if (dashboard_scope) {
            if (hosting) {
                if (auto refused = one(hosting)) return *refused;
            } else {
                const auto id = v.active_dashboard_id();
                auto view = id ? v.dashboard_view_for(*id, cx) : std::nullopt;
                if (!view) return refuse(tag, "No dashboard is open to target.");
                targets.emplace_back(*id, *view);
            }
        } else {
            targets = v.open_dashboard_views(cx);
            if (targets.empty()) return refuse(tag, "No open dashboards to update.");
        }
        // Naming a dashboard picks the dashboards; the panes are those of every market kind.
        const std::string scope =
            dashboard_scope ? std::string("all") : platform::text::ascii_lower(platform::text::trim(change->scope));
        // Only dashboards where something changed are counted: grids that change 2, 0 and 3 panes
        // give 5 panes in 2 dashboards.
        std::size_t panes = 0;
        std::size_t dashboards = 0;
        std::optional<std::string> refusal;
        for (const auto& [id, view] : targets) {
            const std::size_t changed = push_market(view, *change, scope, refusal, cx);
            if (changed == 0) continue;
            ++dashboards;
            panes += changed;
        }
        // Nothing took the market because a dashboard could not: the agent is told why.
        if (panes == 0 && refusal) return refuse(tag, std::move(*refusal));
        return done(tag, agent::market_update_message(panes, dashboards));
    }

    // The settings directives' shared steps: change a copy, keep it, hand it to every open
    // dashboard, save it and redraw.
    template <typename F>
    void change_settings(F&& edit) {
        data::SettingsData record = v.settings_cache ? *v.settings_cache : data::SettingsData{};
        edit(record);
        // The cache is set before the views are touched, so later directives in the reply and the
        // next frame start from the edited record.
        v.settings_cache = record;
        for (const auto& [id, view] : v.open_dashboard_views(cx)) {
            // This marker is one field of the main view, not one per dashboard, so it is cleared
            // again before each view gets the record.
            v.applied_home_settings.reset();
            v.apply_settings_to_home_view(view, record, cx);
        }
        // The record is moved away here, so this has to stay after the loop that hands it to the
        // views.
        v.save_settings(std::move(record), cx);
        cx.notify();
    }

    UiActionResult operator()(const TerminalAction::SetTimezone& a) {
        constexpr std::string_view tag = "set_timezone";
        const std::string zone(platform::text::trim(a.timezone));
        if (zone.empty()) return refuse(tag, "A timezone is required.");
        change_settings([&](data::SettingsData& s) { s.timezone = zone; });
        return done(tag, fmt::format("Timezone set to {}.", zone));
    }

    UiActionResult operator()(const TerminalAction::SetTheme& a) {
        constexpr std::string_view tag = "set_theme";
        auto preset = agent::theme_preset_of(a.theme);
        if (!preset) return refuse(tag, preset.error());
        // An explicit `dark` wins. Otherwise the saved mode is kept, and a mode that was never
        // saved counts as dark: saved "light" gives false, saved "dark" or nothing gives true.
        const bool dark =
            a.dark.value_or(!(v.settings_cache && v.settings_cache->darkMode && *v.settings_cache->darkMode != "dark"));
        // The colours change at once; the settings step after it records the same preset and mode,
        // so both happen in one update.
        quenril::apply_theme_preset(*preset, dark, cx);
        change_settings([&](data::SettingsData& s) {
            s.theme = *preset;
            s.darkMode = dark ? "dark" : "light";
        });
        return done(tag, fmt::format("Theme set to {}.", *preset));
    }

    UiActionResult operator()(const TerminalAction::SetAlertSound& a) {
        change_settings([&](data::SettingsData& s) { s.alertSoundEnabled = a.enabled; });
        return done("set_alert_sound", a.enabled ? "Alert sounds enabled." : "Alert sounds muted.");
    }
};

// The file directives' view of the main view: the file on the File page, the open file editors;
// after a write the path's editor reloads and the snapshot's cached file is read again.
struct MainViewFileHost final : agent::FileDirectiveHost {
    MainView& v;
    pui::Context<MainView>& cx;
    MainViewFileHost(MainView& view, pui::Context<MainView>& context) : v(view), cx(context) {}
    std::optional<std::string> active_file_path() const override { return v.active_file_path(); }
    bool has_unsaved_editor(std::string_view path) const override {
        // A path without an open editor has nothing unsaved and answers false.
        const auto editor = v.file_editors.find(std::string(path));
        return editor != v.file_editors.end() && editor->second.read(cx.app()).dirty;
    }
    void file_written(const std::string& path) override {
        if (const auto editor = v.file_editors.find(path); editor != v.file_editors.end())
            editor->second.update(cx, [](FileEditor& e, FileEditor::Cx& ecx) { e.reload(ecx); });
        // The order matters: the cached file is dropped and the workspace read again before the
        // snapshot is published, so the snapshot is not built from what was there before the
        // write.
        v.active_file_cache.reset();
        v.reload_layout_workspace(cx);
        v.publish_workspace_snapshot(cx);
    }
};

// Empty both when no main view was registered and when the registered one is gone; the runners
// below handle the two alike.
std::optional<pui::Entity<MainView>> main_view_of(const pui::App& app) {
    if (!app.has_global<GlobalMainView>()) return std::nullopt;
    return app.global<GlobalMainView>().view.upgrade();
}

// Each terminal directive in its own update of the main view.
struct MainViewTerminalExecutor final : agent::TerminalDirectiveExecutor {
    pui::Entity<MainView> view;
    pui::App& app;
    MainViewTerminalExecutor(pui::Entity<MainView> v, pui::App& a) : view(std::move(v)), app(a) {}
    UiActionResult execute_terminal_directive(const TerminalAction& action, const std::optional<std::string>& hosting) override {
        // The update returns the receipt once the directive has run, so the next directive sees
        // its effects, such as a dashboard created just before.
        return view.update(
            app, [&](MainView& v, pui::Context<MainView>& cx) { return v.execute_terminal_directive(action, hosting, cx); });
    }
};

AgentFileStep run_file_step(std::string_view reply, bool reads_allowed, pui::App& app) {
    agent::AgentFileBatch batch;
    if (auto view = main_view_of(app)) {
        // All file directives of a reply share one update, and the host lives on the stack for
        // that call only. Without a main view the directives still run, with no host to ask about
        // open or unsaved files.
        batch = view->update(app, [&](MainView& v, pui::Context<MainView>& cx) {
            MainViewFileHost host(v, cx);
            return agent::run_agent_file_directives(reply, reads_allowed, &host);
        });
    } else {
        batch = agent::run_agent_file_directives(reply, reads_allowed, nullptr);
    }
    AgentFileStep step;
    step.receipts = std::move(batch.results);
    // `read_results` stays unset when nothing was read, while `asked_to_read` is carried over by
    // itself, so a request to read shows even when no result came of it.
    if (!batch.reads.empty()) step.read_results = agent::format_workspace_file_results(batch.reads);
    step.asked_to_read = batch.read_requested;
    return step;
}

AgentDirectiveReceipts run_reply_directives(std::string_view reply, const std::optional<std::string>& host_dashboard,
                                            const std::optional<std::string>& host_pane, pui::App& app) {
    // `first` collects the UI receipts and `second` the terminal ones, although the terminal
    // directives run first.
    AgentDirectiveReceipts receipts;
    auto view = main_view_of(app);
    if (view) {
        MainViewTerminalExecutor executor(*view, app);
        receipts.second = agent::run_terminal_directives(reply, &executor, host_dashboard, host_pane);
        // The registry is rebuilt between the two kinds of directive, so a UI directive can act on
        // a dashboard that a terminal directive of the same reply has just opened.
        view->read(app).register_open_dashboards(app);
    } else {
        receipts.second = agent::run_terminal_directives(reply, nullptr, host_dashboard, host_pane);
    }

    // A copy, so the entries stay the same for the whole loop below even though each action is
    // given the app to change.
    const data::DashboardRegistry registry =
        app.has_global<data::DashboardRegistry>() ? app.global<data::DashboardRegistry>() : data::DashboardRegistry{};
    // The dashboard a UI directive falls back to: the hosting one if there is one, otherwise
    // whichever the registry lookup finds from the grid on show.
    std::optional<std::string> fallback = host_dashboard;
    if (!fallback) {
        std::optional<pui::Entity<data::PaneGrid>> home_grid;
        if (view)
            if (const auto& shown = view->read(app).active_dashboard_view) home_grid = shown->read(app).grid.read(app).grid;
        fallback = data::active_dashboard_id(&registry, home_grid);
    }
    // Both views borrow from `fallback` and `host_pane`, which must stay unchanged until the loop
    // is over.
    const std::optional<std::string_view> caller = fallback ? std::optional<std::string_view>(*fallback) : std::nullopt;
    const std::optional<std::string_view> pane = host_pane ? std::optional<std::string_view>(*host_pane) : std::nullopt;
    for (agent::UiDirective& directive : agent::parse_ui_directives(reply)) {
        // A directive that could not be parsed arrives as its error text. It becomes a refusal in
        // its place, and the directives after it still run.
        if (auto* error = std::get_if<std::string>(&directive)) {
            receipts.first.push_back(refuse("ui", std::move(*error)));
            continue;
        }
        auto results = data::apply_ui_action_to_dashboards(app, registry, std::get<data::UiAction>(directive), caller, pane);
        // One action can touch several dashboards, so all its receipts are appended in order.
        std::move(results.begin(), results.end(), std::back_inserter(receipts.first));
    }
    return receipts;
}

}  // namespace

UiActionResult MainView::execute_terminal_directive(const TerminalAction& action,
                                                    const std::optional<std::string>& hosting_dashboard,
                                                    pui::Context<MainView>& cx) {
    // The overload is chosen by the action's type, so a new kind of terminal action needs its own
    // overload in `Executor` before this compiles.
    return std::visit(Executor{*this, cx, hosting_dashboard}, action.action);
}

// Empty when no module is loaded, and also when the loaded module has no id.
std::optional<std::string> MainView::active_dashboard_id() const {
    if (current_module && current_module->id) return current_module->id;
    return std::nullopt;
}

// Gathers the cached views not marked closed, then the shown view if it is not cached, then the
// detached windows, with no window listed under an id already present. With "a" and a closed "b"
// cached and "b" in its own window, the result is "a" and the window's "b".
std::vector<std::pair<std::string, pui::Entity<HomePage>>> MainView::open_dashboard_views(const pui::App& app) const {
    std::vector<std::pair<std::string, pui::Entity<HomePage>>> views;
    for (const auto& [id, view] : dashboard_views)
        if (!workspace.is_closed(id)) views.emplace_back(id, view);
    if (const auto id = active_dashboard_id(); id && active_dashboard_view && !dashboard_views.contains(*id))
        views.emplace_back(*id, *active_dashboard_view);
    // Dashboards in windows of their own are open too: their window's view stands for them.
    for (auto& [id, view] : detached_dashboard_views(app)) {
        const bool listed = std::any_of(views.begin(), views.end(), [&](const auto& entry) { return entry.first == id; });
        if (!listed) views.emplace_back(id, std::move(view));
    }
    return views;
}

void MainView::register_open_dashboards(pui::App& app) const {
    std::vector<data::DashboardRegistryEntry> main_entries;
    // The entries are collected before the registry is opened for change, so the views are read
    // outside that update.
    for (const auto& [id, view] : open_dashboard_views(app))
        main_entries.push_back({id, module_name(workspace.dashboards(), id), grid_of(view, app), false, std::nullopt});
    if (!app.has_global<data::DashboardRegistry>()) app.set_global(data::DashboardRegistry{});
    app.update_global<data::DashboardRegistry>([&](data::DashboardRegistry& registry, pui::App&) {
        // Main-window entries are all dropped and rebuilt, so tabs closed since the last call
        // disappear. Detached entries stay while their grid is alive.
        std::erase_if(registry.entries, [](const data::DashboardRegistryEntry& e) { return !e.detached || !e.handle.upgrade(); });
        for (auto& entry : main_entries) {
            // A surviving detached entry wins over a main-window entry with the same id, so its
            // `detached` mark is not overwritten.
            const bool held = std::any_of(registry.entries.begin(), registry.entries.end(),
                                          [&](const data::DashboardRegistryEntry& e) { return e.id == entry.id; });
            if (!held) registry.entries.push_back(std::move(entry));
        }
    });
}

// Hooks the two runners into the agent services, which have to exist in the app by then. A later
// call simply sets them again.
void install_agent_directives(pui::App& app) {
    const auto& services = agent_services(app);
    services->run_file_directives = run_file_step;
    services->apply_reply_directives = run_reply_directives;
}

}  // namespace orvane::ui
