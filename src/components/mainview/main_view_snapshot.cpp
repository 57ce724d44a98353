// The workspace snapshot the agent reads: what the trader has open (page, dashboards with their
// pane trees and live market data, the file on show), a few settings, the saved dashboards and
// workspace files, and the pane commands' vocabulary. Rebuilt every 500 ms and after workspace
// changes, on the UI thread; handed over without asking any agent view to redraw.
#include "src/components/mainview/main_view.hpp"

#include "src/data/agent/file_directives.hpp"
#include "src/data/layout_workspace/explorer_model.hpp"
#include "src/data/pane_layout/dashboard_registry.hpp"

#include <algorithm>
#include <chrono>

namespace orvane::ui {

namespace pui = platform::ui;
namespace json = platform::json;

namespace {

// Only the first 200 saved dashboards and 300 files are listed. The dashboards' full number goes
// out beside their list, so with 250 saved the reader gets 200 items and a count of 250; the file
// list carries no such count.
constexpr std::size_t kSavedDashboardLimit = 200;
constexpr std::size_t kWorkspaceFileLimit = 300;
constexpr auto kSnapshotPeriod = std::chrono::milliseconds(500);

// The table is indexed by the enum's value, so its names must stay in the order of the MainPage
// enumerators. A value past the table's end reads as "home" instead of running off the array.
std::string_view page_name(MainPage page) {
    static constexpr std::string_view kNames[] = {"login",    "home",    "dashboard", "simpledashboard", "feeds", "notification",
                                                  "settings", "profile", "file"};
    const auto index = static_cast<std::size_t>(page);
    return index < std::size(kNames) ? kNames[index] : std::string_view("home");
}

// An empty optional becomes an explicit JSON null, so the key stays in the document whether or not
// there is a value.
template <typename T>
json::Value or_null(const std::optional<T>& value) {
    return value ? json::Value(*value) : json::Value();
}

// Publishes first and waits afterwards, so the first snapshot does not have to wait out a period.
// The weak handle does not keep the view alive; once an update through it fails, the loop ends.
pui::Task<void> snapshot_task(pui::WeakEntity<MainView> view, pui::AsyncApp cx) {
    for (;;) {
        const auto published =
            view.update(cx, [](MainView& v, pui::Context<MainView>& vcx) { v.publish_workspace_snapshot(vcx); });
        if (!published) co_return;
        co_await cx.foreground_executor().tick(kSnapshotPeriod);
    }
}

}  // namespace

// The page is checked too, because the path alone does not say that the file is what the trader is
// looking at.
std::optional<std::string> MainView::active_file_path() const { return page == MainPage::File ? open_file_path : std::nullopt; }

json::Object MainView::dashboard_snapshot_json(const std::string& id, const pui::Entity<HomePage>& view, pui::App& app) const {
    const auto& renderer = view.read(app).grid;
    const auto& layout = renderer.read(app).grid.read(app).model.layout();
    // Stays as the name when no saved dashboard has this id.
    std::string name = "Dashboard";
    for (const auto& module : workspace.dashboards())
        if (module.id == id) {
            name = module.name;
            break;
        }
    json::Object out;
    out.insert("id", id);
    out.insert("name", std::move(name));
    out.insert("layout", layout ? layout->to_value() : json::Value());
    out.insert("market_data", renderer.read(app).market_data_snapshot(app));
    return out;
}

void MainView::publish_workspace_snapshot(pui::App& app) {
    // Comes before the registry is read, since the detached flags and the control section below
    // are both built from it.
    register_open_dashboards(app);
    const auto& registry = app.global<data::DashboardRegistry>();
    // The open tabs' dashboards, then those in windows of their own: their agent panes read the
    // same document. A detached dashboard's tab is closed, so its window's view is the one listed.
    const auto views = open_dashboard_views(app);
    const auto active = active_dashboard_id();

    json::Object app_state;
    app_state.insert("authenticated", signed_in);
    app_state.insert("page", page_name(page));
    app_state.insert("active_dashboard", or_null(active));
    data::agent::ActiveFileText file;
    const auto shown_file = active_file_path();
    // With no file on show, the default value is kept and nothing is read.
    if (shown_file) file = data::agent::active_file_text(*shown_file, active_file_cache);
    app_state.insert("active_file", shown_file ? json::Value(*shown_file) : json::Value());
    app_state.insert("active_file_content", or_null(file.content));
    app_state.insert("active_file_truncated", file.truncated);

    json::Object settings;
    settings.insert("theme", settings_cache ? or_null(settings_cache->theme) : json::Value());
    // Three outcomes: true for "dark", false for another stored mode, null when no settings or no
    // mode are known.
    settings.insert(
        "dark", settings_cache && settings_cache->darkMode ? json::Value(*settings_cache->darkMode == "dark") : json::Value());
    settings.insert("timezone", settings_cache ? or_null(settings_cache->timezone) : json::Value());
    settings.insert("alert_sound", settings_cache ? or_null(settings_cache->alertSoundEnabled) : json::Value());

    json::Array saved;
    for (const auto& module : workspace.dashboards()) {
        if (saved.size() == kSavedDashboardLimit) break;
        bool detached = false;
        bool open = false;
        if (module.id) {
            const auto* entry = data::registry_entry_for_id(registry, *module.id);
            // The flag alone is not enough: the entry must also hold a window for the dashboard to
            // count as detached.
            detached = entry && entry->detached && entry->window;
            // Any one of a live view, being the active dashboard or a window of its own counts as
            // open. The id is known to be set here, so two empty optionals cannot match.
            open = dashboard_views.contains(*module.id) || active == module.id || detached;
        }
        json::Object item;
        item.insert("id", or_null(module.id));
        item.insert("name", module.name);
        item.insert("open", open);
        item.insert("detached", detached);
        saved.emplace_back(std::move(item));
    }
    json::Array files = data::workspace_file_entries(workspace.entries());
    // Files the agent may not touch are not offered to it either.
    std::erase_if(files, [](const json::Value& file) {
        const auto* path = file.find("path");
        // An entry without a text path cannot be judged and stays in the list.
        return path && path->as_string() && data::agent::is_hidden_workspace_path(*path->as_string());
    });
    // Cut after the filter, so that hidden files do not use up places in the list.
    if (files.size() > kWorkspaceFileLimit) files.resize(kWorkspaceFileLimit);
    json::Object limits;
    limits.insert("max_panes", std::uint64_t{12});

    json::Object terminal;
    terminal.insert("app", std::move(app_state));
    terminal.insert("settings", std::move(settings));
    terminal.insert("saved_dashboards", std::move(saved));
    terminal.insert("saved_dashboard_count", static_cast<std::uint64_t>(workspace.dashboards().size()));
    terminal.insert("workspace_files", std::move(files));
    terminal.insert("limits", std::move(limits));

    json::Array dashboards;
    for (const auto& [id, view] : views) dashboards.emplace_back(dashboard_snapshot_json(id, view, app));

    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    json::Object document;
    document.insert("captured_at", data::agent::snapshot_time_text(now.count()));
    document.insert("control", data::pane_control_capabilities(app, registry));
    document.insert("terminal", std::move(terminal));
    document.insert("dashboards", std::move(dashboards));
    // Held as a shared pointer to const: the receivers get the same document without copying it,
    // and none can change it under another.
    const auto snapshot = std::make_shared<const json::Value>(std::move(document));

    // One document, shared: each grid keeps it for the agent panes it makes later and hands it to
    // those it has.
    for (const auto& [id, view] : views) {
        const auto renderer = view.read(app).grid;
        renderer.update(app, [&](PaneGridRenderer& grid, pui::Context<PaneGridRenderer>&) { grid.set_agent_context(snapshot); });
        for (const auto& [pane, record] : *renderer.read(app).panels) {
            // Panes of other kinds fail the downcast and are passed over.
            if (auto panel = record.view.downcast<AgentPanel>())
                panel->update(app, [&](AgentPanel& p, AgentPanel::Cx& pcx) { p.set_workspace_snapshot(snapshot, pcx); });
        }
    }
    // Kept on the view as well. The overlay agent is not a pane of a grid, so the loop above does
    // not reach it and it is handed the document here.
    last_workspace_snapshot = snapshot;
    if (overlay_agent)
        overlay_agent->update(app, [&](AgentPanel& p, AgentPanel::Cx& pcx) { p.set_workspace_snapshot(snapshot, pcx); });
}

// Detached, so nobody has to hold the task; it ends by itself when the view is gone.
void MainView::start_snapshot_task(pui::Context<MainView>& cx) { cx.spawn(snapshot_task).detach(); }

}  // namespace orvane::ui
