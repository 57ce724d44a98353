/*
 * Puts a dashboard into a separate window and keeps three parties in step: the window's own grid,
 * the application-wide `DashboardRegistry` and the main view. Opening fills a new grid from the
 * request's layout, registers it, subscribes to its layout changes and records the window in the
 * `DetachedWindowWatch` global. From then on layout changes flow to the main view's
 * `save_detached_layout`. When the window closes, `on_window_closed` takes those records away
 * again. Lookups by id and the rename and delete refusals read the registry, while listing the
 * live views and closing windows in bulk start from the watch.
 */
#include "src/components/mainview/detached_dashboard.hpp"

#include "platform/ui/window.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/app_icon.hpp"
#include "src/components/mainview/main_view.hpp"
#include "src/components/ui/title_bar.hpp"
#include "src/data/layout_workspace/workspace_paths.hpp"
#include "src/startup.hpp"

#include <algorithm>
#include <map>

namespace orvane::ui {

namespace pui = platform::ui;
using data::DashboardRegistry;

namespace {

// One observer for every detached window: when one closes, its registry entry goes and the main
// view forgets the window; the dashboard stays closed until the trader opens it again.
struct DetachedWindowWatch {
    // What is still needed once the window is gone. Both references are weak, so a record keeps
    // neither the main view nor the dashboard's page alive.
    struct Open {
        std::string id;
        pui::WeakEntity<MainView> main_view;
        pui::WeakEntity<HomePage> view;
    };
    std::map<pui::WindowId, Open> windows;
    // Lives in the global beside the map, so a single subscription serves however many windows are
    // opened.
    std::shared_ptr<pui::Subscription> closed;
};

// Gets every window close the application reports, so a window that was not recorded by
// `watch_window` leaves at the lookup below.
void on_window_closed(pui::App& app, pui::WindowId window) {
    auto& watch = app.global_mut<DetachedWindowWatch>();
    auto found = watch.windows.find(window);
    if (found == watch.windows.end()) return;
    // Copied because the erase on the next line destroys the map's record, while its id and main
    // view are still needed at the end.
    const DetachedWindowWatch::Open open = found->second;
    watch.windows.erase(found);
    // After `close_detached_dashboard_windows` or an earlier sweep this window's entry may already
    // be gone; the erase then simply matches nothing for it, and the main view is still told.
    if (app.has_global<DashboardRegistry>()) {
        auto& entries = app.global_mut<DashboardRegistry>().entries;
        // Entries whose grid has gone with its window (the main one included) go with it.
        std::erase_if(entries, [&](const data::DashboardRegistryEntry& e) {
            return (e.detached && e.window == window) || !e.handle.upgrade();
        });
    }
    (void)open.main_view.update(app, [&](MainView& view, pui::Context<MainView>&) { view.forget_detached_dashboard(open.id); });
}

void watch_window(pui::App& app, pui::WindowId window, DetachedWindowWatch::Open open) {
    if (!app.has_global<DetachedWindowWatch>()) {
        DetachedWindowWatch watch;
        watch.closed = std::make_shared<pui::Subscription>(app.observe_window_closed(&on_window_closed));
        app.set_global(std::move(watch));
    }
    // A window id recorded a second time replaces its old record.
    app.global_mut<DetachedWindowWatch>().windows.insert_or_assign(window, std::move(open));
}

}  // namespace

pui::WindowOptions detached_window_options() {
    pui::WindowOptions options;
    options.titlebar = pui::TitlebarOptions{std::nullopt, true, pui::Point<pui::Pixels>{pui::px(9), pui::px(9)}};
    options.app_id = std::string(kAppId);
    const auto icon = app_icon();
    options.icon_png.assign(icon.begin(), icon.end());
    return options;
}

// The builder given to `open_window` captures `request` and the other locals by reference, so it
// has to run before this function returns.
tl::expected<pui::WindowId, std::string> open_detached_dashboard_window(DetachRequest request, pui::App& app) {
    auto opened = app.open_window(detached_window_options(), [&](pui::Window& window, pui::App& app) {
        auto handles = new_pane_grid_renderer(app);
        handles.renderer.update(app, [&](PaneGridRenderer& grid, pui::Context<PaneGridRenderer>& gcx) {
            // The layout goes in before the hand-over below, so the grid has its tree of panes by
            // the time the live panels arrive.
            data::update_pane_grid(grid.grid, gcx, [&](data::PaneGridModel& model) {
                data::apply_module_json_to_grid(model, request.layout, request.id);
            });
        });
        // The panes move with the dashboard rather than start again: what the trader set in them
        // and their streams stay. The main window drops its view once this window is open.
        if (request.panes_from)
            if (auto from = request.panes_from->upgrade()) hand_over_panels(*from, handles.home, app);
        // Made on first use; the readers further down take a missing registry to mean that nothing
        // is detached.
        if (!app.has_global<DashboardRegistry>()) app.set_global(DashboardRegistry{});
        // The registry holds the grid weakly. Once the grid is gone, `upgrade` fails and the next
        // recorded window to close sweeps the entry out.
        app.global_mut<DashboardRegistry>().entries.push_back(
            {request.id, request.name, handles.grid.downgrade(), true, window.id()});

        auto view = app.new_entity<DetachedDashboard>([&](pui::Context<DetachedDashboard>& dcx) {
            // Each layout change goes back to the main view while both are there.
            dcx.subscribe<HomeLayoutChanged>(
                   handles.home,
                   [id = request.id, main = request.main_view](DetachedDashboard&, const pui::Entity<HomePage>& home,
                                                               const HomeLayoutChanged&, pui::Context<DetachedDashboard>& dcx) {
                       const auto& layout = home.read(dcx).grid.read(dcx).grid.read(dcx).model.layout();
                       // A grid without a layout sends nothing, so no empty tree is saved over the
                       // dashboard's last one.
                       if (!layout) return;
                       // A copy of its own, so the main view works on a tree that does not point
                       // into this grid's model.
                       const data::PaneNode tree = layout->clone();
                       (void)main.update(
                           dcx, [&](MainView& view, pui::Context<MainView>& vcx) { view.save_detached_layout(id, tree, vcx); });
                   })
                .detach();
            // The view owns the page through a full handle, unlike the registry and the watch, and
            // that is what keeps the grid alive while the window shows it.
            return DetachedDashboard{request.id, request.name, handles.home, request.main_view};
        });
        watch_window(app, window.id(), {request.id, request.main_view, handles.home.downgrade()});
        return pui::AnyView(quenril::Root::make(pui::AnyView(view), window, app, pui::px(kTitleBarHeight)));
    });
    // Not the macro: the window's whole builder is the expression, too long for a macro argument.
    if (!opened) return tl::unexpected(opened.error());
    return *opened;
}

// A view is listed when its window is recorded, its page is alive and the registry still marks it
// detached. The last test matters between `close_detached_dashboard_windows` dropping an entry and
// the close event clearing the watch: in that gap the dashboard is left out.
std::vector<std::pair<std::string, pui::Entity<HomePage>>> detached_dashboard_views(const pui::App& app) {
    std::vector<std::pair<std::string, pui::Entity<HomePage>>> views;
    if (!app.has_global<DetachedWindowWatch>()) return views;
    for (const auto& [window, open] : app.global<DetachedWindowWatch>().windows)
        if (auto view = open.view.upgrade(); view && dashboard_is_detached(app, open.id)) views.emplace_back(open.id, *view);
    return views;
}

bool dashboard_is_detached(const pui::App& app, std::string_view id) {
    if (!app.has_global<DashboardRegistry>()) return false;
    const auto& entries = app.global<DashboardRegistry>().entries;
    return std::any_of(entries.begin(), entries.end(),
                       [&](const data::DashboardRegistryEntry& e) { return e.detached && e.id == id; });
}

std::optional<pui::WindowId> detached_dashboard_window(const pui::App& app, std::string_view id) {
    if (!app.has_global<DashboardRegistry>()) return std::nullopt;
    for (const auto& entry : app.global<DashboardRegistry>().entries)
        if (entry.detached && entry.id == id && entry.window) return entry.window;
    return std::nullopt;
}

// Works in two passes. The windows are collected first because removing one leads to
// `on_window_closed`, which erases from the very map being walked.
void close_detached_dashboard_windows(pui::App& app, const std::function<bool(std::string_view)>& gone) {
    if (!app.has_global<DetachedWindowWatch>()) return;
    std::vector<pui::WindowId> closing;
    for (const auto& [window, open] : app.global<DetachedWindowWatch>().windows)
        if (gone(open.id)) closing.push_back(window);
    if (closing.empty()) return;
    // The entries go before the windows, so `dashboard_is_detached` already answers false for
    // these dashboards while their windows are closing.
    if (app.has_global<DashboardRegistry>())
        std::erase_if(app.global_mut<DashboardRegistry>().entries, [&](const data::DashboardRegistryEntry& e) {
            return e.detached && e.window && std::find(closing.begin(), closing.end(), *e.window) != closing.end();
        });
    for (const auto window : closing) app.remove_window(window);
}

namespace {

// Ids are compared as paths. With a window showing `desk/fx`, asking about `desk/fx` or its folder
// `desk` gives true, and asking about `desk/rates` gives false.
bool window_shows_at_or_under(const pui::App& app, std::string_view path) {
    if (!app.has_global<DashboardRegistry>()) return false;
    const auto& entries = app.global<DashboardRegistry>().entries;
    return std::any_of(entries.begin(), entries.end(), [&](const data::DashboardRegistryEntry& e) {
        return e.detached && e.window && data::path_at_or_under(e.id, path);
    });
}

}  // namespace

std::optional<std::string> detached_rename_refusal(const pui::App& app, std::string_view path) {
    if (!window_shows_at_or_under(app, path)) return std::nullopt;
    return "That dashboard is open in its own window; rename it after attaching it.";
}

std::optional<std::string> detached_delete_refusal(const pui::App& app, std::string_view path) {
    if (!window_shows_at_or_under(app, path)) return std::nullopt;
    return "That dashboard is open in its own window; close the window first.";
}

// The main view receives the grid while this view still holds it; removing the window first could
// let the page and its live panels go before anyone else owned them.
void DetachedDashboard::attach(pui::Window& window, pui::Context<DetachedDashboard>& cx) {
    if (main_view) {
        const std::string id = dashboard_id;
        (void)main_view->update(cx, [&](MainView& view, pui::Context<MainView>& vcx) { view.attach_dashboard(id, grid, vcx); });
    }
    // Reached whether or not the main view was there to take the grid. The registry entry is left
    // to `on_window_closed`.
    cx.app().remove_window(window.id());
}

pui::AnyElement DetachedDashboard::render(pui::Window& window, pui::Context<DetachedDashboard>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    OrvaneTitleBar bar(name);
    bar.trailing.push_back(
        pui::into_any_element(quenril::Button("attach-tab-btn")
                                  .icon(quenril::Icon::blank().with_path("icons/panel-left.svg"))
                                  .variant(quenril::ButtonVariant::Kind::Ghost)
                                  .size(quenril::ComponentSize::small())
                                  .tooltip("Attach to Main Window")
                                  .on_click(cx.listener([](DetachedDashboard& self, const pui::ClickEvent&, pui::Window& window,
                                                           pui::Context<DetachedDashboard>& cx) { self.attach(window, cx); }))));
    // The zero basis and zero minimum height make the grid take what the title bar leaves and
    // shrink with the window, instead of its content pushing past the bottom edge.
    return pui::into_any_element(
        pui::div()
            .id("detached-dashboard-root")
            .flex()
            .flex_col()
            .size_full()
            .bg(c.background)
            .child(std::move(bar).render(window, cx))
            .child(
                pui::div().flex_grow(1).flex_shrink(1).flex_basis(pui::px(0)).min_h(pui::px(0)).overflow_hidden().child(grid)));
}

}  // namespace orvane::ui
