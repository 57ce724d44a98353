// The page that shows the current dashboard: a full-size workspace holding its pane grid view.
// It is the one place where the grid's tree changes in answer to the mouse: it applies every
// `PaneGridEvent` of its view, or sent by panes through `GlobalHomeView`, to the grid, and
// re-emits the grid's `GridLayoutChanged` as `HomeLayoutChanged`, the one signal the main view
// saves the layout on. UI thread only.
#pragma once

#include "platform/ui/ui.hpp"
#include "src/components/ui/pane_grid/pane_grid_event.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"
#include "src/data/pane_layout/pane_grid.hpp"

#include <functional>
#include <optional>
#include <string>

namespace orvane::ui {

// The dashboard's stored layout is out of date.
struct HomeLayoutChanged {};

struct HomePage : platform::ui::EventEmitter<HomeLayoutChanged> {
    HomePage(platform::ui::Entity<PaneGridRenderer> grid, platform::ui::Context<HomePage>& cx);

    platform::ui::Entity<PaneGridRenderer> grid;

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<HomePage>& cx);

    // Applies one command to the grid; the grid announces a change worth saving, which this page
    // re-emits.
    void apply_command(const HomePaneCommand& command, platform::ui::Context<HomePage>& cx);
    void set_pane_module(std::string pane_id, std::string kind, platform::ui::Context<HomePage>& cx);
    void toggle_maximize(std::string pane_id, platform::ui::Context<HomePage>& cx);
    void set_news_priority(std::string pane_id, std::string priority, platform::ui::Context<HomePage>& cx);
    // Tells the trader, in the window the page was last drawn in, why a change to its grid was
    // refused (and logs it).
    void show_refusal(std::string message, platform::ui::Context<HomePage>& cx);

private:
    platform::ui::Subscription grid_events_;
    platform::ui::Subscription layout_changes_;
    // The window the page was last drawn in, where a refused step is told.
    std::optional<platform::ui::WindowId> window_;
};

// The home page the trader last worked in; registering again replaces it.
struct GlobalHomeView {
    platform::ui::WeakEntity<HomePage> page;
};
void register_home_view(platform::ui::App& app, const platform::ui::Entity<HomePage>& page);

// One command on the grid's model, with the view's drag state; true when the layout should be
// saved. Nothing happens without a tree. A step that would take a tree whose layout file reads
// back past the reader's bound is refused: the layout stays, and `refusal` (when given) says why.
bool apply_pane_command(data::PaneGridModel& model, std::optional<std::string>& dragged_pane, const HomePaneCommand& command,
                        std::optional<std::string>* refusal = nullptr);

// Commands through the global; dropped when no home page is registered or it is gone.
void send_home_command(platform::ui::App& app, HomePaneCommand command);
// A panel's write into its own pane's configuration, as a command through the global.
std::function<void(const std::string& pane_id, platform::json::Value patch, platform::ui::App& app)> home_pane_config_sink();
void toggle_maximize_in_home_view(platform::ui::App& app, std::string pane_id);
// Where a panel stores a change of its pane's configuration (the news panel's category and
// filter): the patch's keys are merged into the pane's module configuration.
void update_pane_config_in_home_view(platform::ui::App& app, std::string pane_id, platform::json::Value patch);

// `to` shows the dashboard `from` showed, built anew in another window: the live panels of
// `from`'s panes move to it, with their streams and all the trader set in them (a chart's zoom,
// the desk's typed fields), and `from` keeps none; so do the focused and the maximised pane.
// Panels of panes `to`'s tree does not hold go. Call it before `to` is first drawn and when `from` is on its way out: drawn again, `from`
// would start its panels anew.
void hand_over_panels(const platform::ui::Entity<HomePage>& from, const platform::ui::Entity<HomePage>& to,
                      platform::ui::App& app);

// A dashboard's grid, its view and the home page applying the view's events.
struct PaneGridHandles {
    platform::ui::Entity<data::PaneGrid> grid;
    platform::ui::Entity<PaneGridRenderer> renderer;
    platform::ui::Entity<HomePage> home;
};
PaneGridHandles new_pane_grid_renderer(platform::ui::App& app);

}  // namespace orvane::ui
