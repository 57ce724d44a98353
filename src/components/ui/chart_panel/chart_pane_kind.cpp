/*
 * Plugs the chart panel into the pane grid as its "chart" module. The registered callbacks build a
 * ChartPanel from a pane's context, pass later context and size changes on to it, save its
 * snapshot and hand out a ChartPanelHost for the chart menus. Creation and updates both go through
 * apply_context, so a new panel and a reused one get their style and market the same way. The host
 * reaches its panel through a weak handle and the App recorded when the panel was created, which
 * is why the create and chart_panel callbacks share one map.
 */
#include "src/components/ui/chart_panel/chart_pane_kind.hpp"

#include "platform/ui/window.hpp"
#include "src/components/ui/chart_panel/chart_panel.hpp"
#include "src/components/ui/chart_tools/chart_tool_registry.hpp"
#include "src/components/ui/pane_grid/chart_menus.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"

#include <array>
#include <unordered_map>

namespace orvane::ui {

namespace pui = platform::ui;
using klinechart::DrawingTool;
using quenril::menu::PopupMenu;
using quenril::menu::PopupMenuItem;

namespace {

// A row with an empty section falls under the last section opened above it, so Ray and Segment
// appear under "Lines".
struct ToolRow {
    DrawingTool tool;
    std::string_view section;  // opens a section when not empty
};
// Menu order, independent of the enum's. The size must match the rows: a missing one would leave a
// zeroed entry that the menu shows as one more tool.
constexpr std::array<ToolRow, 10> kToolRows{{{DrawingTool::Trendline, "Lines"},
                                             {DrawingTool::Ray, ""},
                                             {DrawingTool::Segment, ""},
                                             {DrawingTool::HorizontalLine, ""},
                                             {DrawingTool::VerticalLine, ""},
                                             {DrawingTool::PriceChannel, "Channels & Fib"},
                                             {DrawingTool::Fibonacci, ""},
                                             {DrawingTool::Text, "Annotations"},
                                             {DrawingTool::LongPosition, "Positions"},
                                             {DrawingTool::ShortPosition, ""}}};

// The chart menus' view of one panel; reads and updates it through the App that made it.
class ChartPanelHost final : public ChartMenuHost {
public:
    // Keeps a weak handle, so an open menu does not hold a closed panel alive; the readers below
    // then return their fallbacks.
    ChartPanelHost(pui::WeakEntity<ChartPanel> panel, pui::App& app) : panel_(std::move(panel)), app_(&app) {}

    std::uint8_t chart_style() const override {
        return read([](const ChartPanel& p) { return p.candle_style; }, 0);
    }
    std::size_t indicator_count() const override {
        return read([](const ChartPanel& p) { return p.indicators.size(); }, std::size_t{0});
    }
    std::uint8_t armed_drawing_tool() const override {
        // The armed tool travels as its enum value, which drawing_tools_menu compares with each
        // row's; kNoDrawingTool stands for the plain pointer.
        return read([](const ChartPanel& p) { return p.armed_tool ? static_cast<std::uint8_t>(*p.armed_tool) : kNoDrawingTool; },
                    kNoDrawingTool);
    }
    bool snap_to_candles() const override {
        return read([](const ChartPanel& p) { return p.magnet; }, true);
    }
    bool horizontal_grid() const override {
        return read([](const ChartPanel& p) { return p.show_grid; }, false);
    }
    std::string drawing_color() const override {
        // The same colour that chart_drawing_layer.cpp falls back to for text it cannot parse;
        // keep the two in step.
        return read([](const ChartPanel& p) { return p.drawing_color; }, std::string("#C4E855"));
    }

    void open_indicator_window(std::string_view pane_id, pui::WeakEntity<PaneGridRenderer> renderer, pui::Window& window,
                               pui::App& app) override {
        // The pane id is copied into a string because the window can outlast the text the view
        // points at.
        ChartToolRegistry::open_window(ChartToolKind::Indicators, {std::string(pane_id), std::move(renderer)}, window, app);
    }

    PopupMenu drawing_tools_menu(PopupMenu menu, std::string_view pane_id, PopupMenuItem color_row,
                                 pui::WeakEntity<PaneGridRenderer> renderer, pui::Window&, pui::App&) override {
        // Settled once, when the menu is built. A panel that goes away while the menu is open is
        // caught by the weak handle in the click handlers.
        const bool has = static_cast<bool>(panel_.upgrade());
        const auto armed = armed_drawing_tool();
        // Makes the click handler for one tool, or for the pointer when given none. The handlers
        // hold copies of the weak handles and not `this`, since a click comes after this call has
        // returned and the host may be gone by then.
        auto choose = [panel = panel_, renderer](std::optional<DrawingTool> tool) {
            return [panel, renderer, tool](const pui::ClickEvent&, pui::Window& window, pui::App& app) {
                (void)panel.update(app, [&](ChartPanel& p, ChartPanel::Cx& cx) {
                    p.arm_tool(tool, cx);
                    // Gives the chart the keyboard focus, so that keys pressed after the choice go
                    // to the chart.
                    window.focus(p.focus_handle);
                });
                // Comes after the panel's update, so the grid redraws from the new state. The
                // host's reads are untracked, so the grid would not learn of the change from them.
                notify_pane_grid(renderer, app);
                window.refresh();
            };
        };
        // The builder calls take the menu as an rvalue and return it, so each result is assigned
        // back. This row is also checked when the panel is gone, as armed_drawing_tool then
        // reports no tool.
        menu = std::move(menu).item(
            PopupMenuItem::item("Pointer").with_checked(armed == kNoDrawingTool).on_click(choose(std::nullopt)));
        for (const auto& row : kToolRows) {
            if (!row.section.empty()) menu = std::move(menu).item(PopupMenuItem::section(std::string(row.section)));
            // The enum value doubles as an index into kDrawingTools, so that table has to follow
            // the enum's order.
            const auto index = static_cast<std::uint8_t>(row.tool);
            menu = std::move(menu).item(PopupMenuItem::item(std::string(kDrawingTools[index].full_label))
                                            .with_checked(armed == index)
                                            .with_disabled(!has)
                                            .on_click(choose(row.tool)));
        }
        // Wraps a panel action in a click handler that updates the panel first and then notifies
        // the grid. Unlike `choose`, it leaves the focus where it is.
        auto command = [panel = panel_, renderer](auto run) {
            return [panel, renderer, run](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                (void)panel.update(app, [&](ChartPanel& p, ChartPanel::Cx& cx) { run(p, cx); });
                notify_pane_grid(renderer, app);
            };
        };
        return std::move(menu)
            .separator()
            .item(PopupMenuItem::section("Style"))
            .item(std::move(color_row).with_disabled(!has).on_click(
                [target = ChartToolTarget{std::string(pane_id), renderer}](const pui::ClickEvent&, pui::Window& window,
                                                                           pui::App& app) {
                    // Opens the colour window for this pane; the row itself, with its label, comes
                    // from the caller.
                    ChartToolRegistry::open_window(ChartToolKind::DrawingColor, target, window, app);
                }))
            .item(PopupMenuItem::item("Snap to candles")
                      .with_checked(snap_to_candles())
                      .with_disabled(!has)
                      .on_click(command([](ChartPanel& p, ChartPanel::Cx& cx) { p.toggle_magnet(cx); })))
            .item(PopupMenuItem::item("Clear all drawings")
                      .with_disabled(!has)
                      .on_click(command([](ChartPanel& p, ChartPanel::Cx& cx) { p.clear_drawings(cx); })));
    }

    // The letters in the labels are plain text; no key is bound here, so a changed shortcut has to
    // be changed in the label too.
    PopupMenu chart_view_menu(PopupMenu menu, pui::WeakEntity<PaneGridRenderer> renderer, pui::Window&, pui::App&) override {
        const bool has = static_cast<bool>(panel_.upgrade());
        auto command = [panel = panel_, renderer](auto run) {
            return [panel, renderer, run](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                (void)panel.update(app, [&](ChartPanel& p, ChartPanel::Cx& cx) { run(p, cx); });
                notify_pane_grid(renderer, app);
            };
        };
        return std::move(menu)
            .item(PopupMenuItem::item("Horizontal grid (G)")
                      .with_checked(horizontal_grid())
                      .with_disabled(!has)
                      .on_click(command([](ChartPanel& p, ChartPanel::Cx& cx) { p.toggle_grid(cx); })))
            .separator()
            .item(
                PopupMenuItem::item("Reset view (F)").with_disabled(!has).on_click(command([](ChartPanel& p, ChartPanel::Cx& cx) {
                    p.reset_view(cx);
                })))
            .item(PopupMenuItem::item("Go to latest (L)")
                      .with_disabled(!has)
                      .on_click(command([](ChartPanel& p, ChartPanel::Cx& cx) { p.go_to_latest(cx); })));
    }

private:
    // The type of the fallback decides the type returned, so `f`'s result is converted to it:
    // chart_style passes an int 0 and narrows back on return.
    template <typename F, typename T>
    T read(F f, T fallback) const {
        // The strong handle lives to the end of the call, so the panel cannot go away while `f`
        // reads it.
        auto panel = panel_.upgrade();
        if (!panel) return fallback;
        // The title bar does not depend on the panel: the panel tells it when what it shows
        // changed (ChartPanel::set_title_bar_view).
        return app_->untracked([&] { return f(panel->read(*app_)); });
    }

    pui::WeakEntity<ChartPanel> panel_;
    pui::App* app_;  // the App outlives every panel and its host
};

// The App of each live panel, by entity id: the host needs one to read the panel, and the grid's
// lookup gives none. No handle is kept here, so nothing outlives the App's entities.
using PanelApps = std::unordered_map<std::uint64_t, pui::App*>;

// Runs at creation and again on every update, so each step must bear repeating with the same
// context.
void apply_context(ChartPanel& panel, const PaneModuleContext& context, ChartPanel::Cx& cx) {
    // The grid drawing the pane: the one that made the panel, or the one of another window its
    // dashboard moved to. The title bar and the indicator window go with the grid drawing it now.
    if (auto grid = context.renderer.upgrade(); grid && panel.title_bar_view() != grid->entity_id()) {
        panel.set_title_bar_view(grid->entity_id());
        // Rebuilt only when the drawing grid changes, as the test above sees to. The target holds
        // the grid weakly, and the handler does nothing once that grid is gone.
        panel.open_indicators = [target = ChartToolTarget{context.pane_id, context.renderer}](pui::Window& window, pui::App& app) {
            if (target.pane_grid.upgrade()) ChartToolRegistry::open_window(ChartToolKind::Indicators, target, window, app);
        };
    }
    // A context without a type draws solid candles, and an empty time zone counts as UTC.
    panel.set_style(context.text("type", "candle_solid"), context.zone.empty() ? "UTC" : context.zone, cx);
    panel.set_market(context.exchange, context.symbol, cx);
}

}  // namespace

void register_chart_pane(PaneModuleRegistry& registry) {
    // Shared by the callbacks that capture it and by the panels' release handlers, so the map
    // lives as long as the last of them.
    auto apps = std::make_shared<PanelApps>();
    registry.add({.name = "chart",
                  .types = {"chart"},
                  .stream = PaneStreamKind::Chart,
                  .reuse_key =
                      [](const PaneModuleContext& c) {
                          // The timeframe belongs in the key because apply_context passes on the
                          // exchange and the symbol but no timeframe: an existing panel keeps the
                          // one it was created with.
                          return std::vector{c.exchange, c.symbol, c.timeframe};
                      },
                  .create = [apps](const PaneModuleContext& context, pui::App& app) -> pui::AnyView {
                      ChartPanelOptions options;
                      options.feed = context.stream ? context.stream->candles : nullptr;
                      if (!options.feed) {
                          // Without a stream the panel still gets a feed, just one that stays
                          // empty: the sending end is dropped at the end of this block, so no
                          // batch can arrive.
                          auto [tx, rx] = platform::runtime::broadcast::channel<data::CandleBatch>(1);
                          options.feed = std::make_shared<data::CandleFeed>(std::move(rx), std::nullopt, context.timeframe);
                      }
                      options.requested_symbol = context.symbol;
                      options.timeframe = context.timeframe;
                      if (context.stream) options.rest_base_url = context.stream->config.base_url;
                      // The options are moved into the panel, so this builder can run once only,
                      // and they must not be used afterwards.
                      auto panel = app.new_entity<ChartPanel>([&](ChartPanel::Cx& cx) {
                          ChartPanel p(std::move(options), cx);
                          // Without a history source both callbacks stay unset.
                          if (context.history) {
                              p.request_history = context.history->load_history_through;
                              p.on_new_bar = context.history->reload_latest_history;
                          }
                          p.set_pane_size(context.width, context.height);
                          // Takes the panel's entry out of the map on release, so a lookup cannot
                          // find the App of a panel that no longer exists. The id is captured by
                          // value for that later call.
                          cx.on_release([apps, id = cx.entity_id().value](ChartPanel&, pui::App&) { apps->erase(id); });
                          return p;
                      });
                      panel.update(app, [&](ChartPanel& p, ChartPanel::Cx& cx) { apply_context(p, context, cx); });
                      (*apps)[panel.entity_id().value] = &app;
                      return panel;
                  },
                  .update =
                      [](PanelRecord& record, const PaneModuleContext& context, pui::App& app) {
                          // A record whose view is not a ChartPanel is passed over, here and in
                          // the resize callback.
                          if (auto panel = record.view.downcast<ChartPanel>())
                              panel->update(app, [&](ChartPanel& p, ChartPanel::Cx& cx) { apply_context(p, context, cx); });
                      },
                  .resize =
                      [](PanelRecord& record, pui::App& app) {
                          if (auto panel = record.view.downcast<ChartPanel>())
                              panel->update(
                                  app, [&](ChartPanel& p, ChartPanel::Cx&) { p.set_pane_size(record.width, record.height); });
                      },
                  .snapshot_array = "charts",
                  .snapshot_type = "chart",
                  .snapshot = [](const PanelRecord& record, pui::App& app) -> platform::json::Value {
                      // A view of another type is saved as JSON null.
                      if (auto panel = record.view.downcast<ChartPanel>()) return panel->read(app).snapshot_json();
                      return nullptr;
                  },
                  .chart_panel = [apps](const PanelRecord& record) -> std::shared_ptr<ChartMenuHost> {
                      // Finds entries made by the create callback; a panel made any other way has
                      // none and gets no host.
                      const auto found = apps->find(record.view.entity_id().value);
                      const auto panel = record.view.downcast<ChartPanel>();
                      // Both are needed: the App to read with and the panel to read. Callers must
                      // expect a null host.
                      if (found == apps->end() || !panel) return nullptr;
                      // A fresh host for each call. It gets a downgraded handle, so the strong one
                      // taken here ends with the call.
                      return std::make_shared<ChartPanelHost>(panel->downgrade(), *found->second);
                  }});
}

}  // namespace orvane::ui
