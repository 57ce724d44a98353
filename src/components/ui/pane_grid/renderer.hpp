// The view of one dashboard: draws the pane tree of its `PaneGrid` entity as nested splits with
// resize handles, one titled container per pane, or only the maximised subtree. It observes the
// grid and never edits the tree: every change the trader asks for with the mouse is emitted as
// a `PaneGridEvent`, which the home page applies to the grid (home.hpp). It keeps what spans
// panes while the trader works: the split being resized and the pane being dragged. UI thread.
#pragma once

#include "platform/json/json.hpp"
#include "platform/ui/ui.hpp"
#include "src/components/ui/pane_grid/module_split.hpp"
#include "src/components/ui/pane_grid/pane_grid_event.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/components/ui/pane_grid/settings_menu.hpp"
#include "src/data/bridge/gateway_services.hpp"
#include "src/data/pane_layout/pane_grid.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::data {
class GatewayRegistry;
}

namespace orvane::ui {

struct PaneView;
struct TitleColors;

// The split whose handle is being dragged, as it was at the press.
struct ResizeState {
    std::string split_id;
    platform::ui::Point<platform::ui::Pixels> start_position;
    float start_ratio = 0.5f;
    float extent = 0.0f;  // the split's drawn length along its axis, px
    bool side_by_side = false;
};

// The split's ratio with the pointer at `position`, clamped to [0.1, 0.9]; none when the extent
// is not a finite length above 0 (nothing to divide by).
std::optional<float> resized_ratio(const ResizeState& state, platform::ui::Point<platform::ui::Pixels> position);

// Title bar height, the padding around a pane's container and the grid's own padding, px.
inline constexpr float kPaneTitleBarHeight = 33.0f;
inline constexpr float kPanePadding = 3.0f;
inline constexpr float kGridPadding = 4.0f;
// How far below the grid's top the title bars of its top row end (past the container's border):
// what lies over the grid above that line covers a pane's buttons.
inline constexpr float kTopTitleBarsEnd = kGridPadding + kPanePadding + 1.0f + kPaneTitleBarHeight;

// The boxes of a split's two sides inside its own `width` x `height`: side by side at its ratio,
// or one above the other; the resize handle between them takes no room.
struct SplitSides {
    float a_width, a_height;
    float b_x, b_y, b_width, b_height;
};
SplitSides split_sides(const data::PaneNode::Split& split, float width, float height);

// Where a pane's title bar lies inside the grid's box (its padding included), px: across the
// pane's column, from the top of its container's border to the bar's bottom border.
struct TitleBarBox {
    float x, y, width, height;
};
// The title bars of the panes the grid shows in a box `width` x `height` (the maximised pane's
// alone while one is maximised), as the renderer lays them out; none without a layout.
std::vector<TitleBarBox> title_bar_boxes(const data::PaneGridModel& model, float width, float height);

struct PaneGridRenderer : platform::ui::EventEmitter<PaneGridEvent> {
    explicit PaneGridRenderer(platform::ui::Entity<data::PaneGrid> grid, platform::ui::Context<PaneGridRenderer>& cx);

    platform::ui::Entity<data::PaneGrid> grid;
    std::string timezone = "UTC";
    bool sound_enabled = true;
    std::shared_ptr<const platform::json::Value> agent_context;
    std::optional<ResizeState> resize;
    // The grid's own box as the last frame laid it out, which its panes are sized from (inside its
    // padding); the window's viewport until a frame has (inside the main window the grid is smaller).
    std::optional<platform::ui::Size<platform::ui::Pixels>> box;
    // The market catalogue the panes' exchange and symbol lists come from; none: the fallbacks.
    std::shared_ptr<data::GatewayRegistry> catalogue;
    // The session's access token for the catalogue's symbol fetches; none for a guest.
    std::optional<std::string> catalogue_token;
    // Where the panes' streams connect; none: the program's configured service.
    std::optional<data::GatewayServices> services;
    // The live panels by pane id; shared with the callbacks the panes create.
    std::shared_ptr<PanelMap> panels = std::make_shared<PanelMap>();
    // The pane whose title bar is being dragged; shared with the drag preview and the home page.
    std::shared_ptr<std::optional<std::string>> dragged_pane = std::make_shared<std::optional<std::string>>();

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<PaneGridRenderer>& cx);

    // Installs a tree in the grid (which redraws this view).
    void set_layout(data::PaneNode tree, platform::ui::App& app);
    // The display time zone and the alert-sound switch handed to new panels; redraws.
    void apply_display_settings(std::string zone, bool sound, platform::ui::Context<PaneGridRenderer>& cx);
    // The last workspace snapshot, handed to new agent panels.
    void set_agent_context(std::shared_ptr<const platform::json::Value> snapshot);
    // {"tickers", "charts", "order_books", "tape", "news", "fear_greed"}: the state of each live
    // panel whose kind reports one.
    platform::json::Object market_data_snapshot(platform::ui::App& app) const;
    const PanelRecord* panel_for(std::string_view pane_id) const;
    // The chart panel of a pane whose chart body has started; none before.
    std::shared_ptr<ChartMenuHost> chart_panel_for(std::string_view pane_id, platform::ui::App& app) const;
    // The lower-cased module type of a pane of the tree; none for an unknown id.
    std::optional<std::string> module_kind_of(std::string_view pane_id, platform::ui::App& app) const;
    // The highlighted cells of each pane's split popover; shared with the popovers.
    std::shared_ptr<SplitHoverMap> split_picker_states = std::make_shared<SplitHoverMap>();

private:
    platform::ui::AnyElement render_node(const data::PaneNode& node, float width, float height, platform::ui::Window& window,
                                         platform::ui::Context<PaneGridRenderer>& cx);
    platform::ui::AnyElement render_split(const data::PaneNode::Split& split, float width, float height,
                                          platform::ui::Window& window, platform::ui::Context<PaneGridRenderer>& cx);
    // pane.cpp: the wrapper, container, title bar and body of one pane.
    platform::ui::AnyElement render_pane(const data::PaneNode::Pane& pane, float width, float height,
                                         platform::ui::Window& window, platform::ui::Context<PaneGridRenderer>& cx);
    // The title bar's left side: the market badge and kind label or the title, and a chart's
    // timeframes and menus.
    platform::ui::Div pane_title(const PaneView& pane, bool focused, const TitleColors& colors, const PaneEventSender& send,
                                 platform::ui::Window& window, platform::ui::Context<PaneGridRenderer>& cx);
    // A market-bound pane's side of it, whose parts give way whole in a narrow bar.
    platform::ui::FitStack market_title(const PaneView& pane, bool focused, const TitleColors& colors,
                                        const PaneEventSender& send, platform::ui::Window& window,
                                        platform::ui::Context<PaneGridRenderer>& cx);
    // The title bar's right side: split, settings, maximize and close; in a pane too narrow for
    // all four, split goes first, close last.
    platform::ui::FitStack pane_buttons(const PaneView& pane, const data::PaneNode::Pane& node, bool focused,
                                   const TitleColors& colors, const PaneEventSender& send,
                                   platform::ui::Context<PaneGridRenderer>& cx);
    // The draggable title bar, a drop target that swaps panes.
    platform::ui::Div pane_title_bar(const PaneView& pane, const data::PaneNode::Pane& node, bool focused,
                                     const TitleColors& colors, const PaneEventSender& send, platform::ui::Window& window,
                                     platform::ui::Context<PaneGridRenderer>& cx);
    // The module body under the drop zones shown while a pane is dragged.
    platform::ui::Div pane_body(const PaneView& pane, platform::ui::AnyElement module_body,
                                platform::ui::Context<PaneGridRenderer>& cx);
    // The bordered column of title bar and body; a press in it focuses the pane.
    platform::ui::Div pane_container(const PaneView& pane, const TitleColors& colors, platform::ui::Div title_bar,
                                     platform::ui::Div body, platform::ui::Context<PaneGridRenderer>& cx);

    // pane_body.cpp: the module body below a pane's title bar.
    platform::ui::AnyElement render_body(const PaneView& pane, const data::PaneNode::Pane& node,
                                         platform::ui::Context<PaneGridRenderer>& cx);

    platform::ui::Subscription grid_observation_;
};

// Emits a change from the grid's view once the current event has been handled, so that controls
// drawn by the view (menus, pickers, popovers) never update it from inside its own update.
PaneEventSender pane_event_sender(platform::ui::WeakEntity<PaneGridRenderer> renderer);

// Redraws the grid's view after a chart panel changed what its title bar shows.
void notify_pane_grid(const platform::ui::WeakEntity<PaneGridRenderer>& renderer, platform::ui::App& app);

// A new grid's view over `grid`.
platform::ui::Entity<PaneGridRenderer> new_pane_grid_view(platform::ui::App& app,
                                                          const platform::ui::Entity<data::PaneGrid>& grid);

}  // namespace orvane::ui
