// The chart tool windows and the chart pane's menus for tools/render-view: a dashboard with one
// chart pane (no market service, so the pane waits for data) and what opens from it.
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "src/components/pages/home.hpp"
#include "src/components/ui/chart_panel/chart_pane_kind.hpp"
#include "src/components/ui/chart_panel/chart_panel.hpp"
#include "src/components/ui/chart_tools/chart_tool_registry.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"
#include "src/data/pane_layout/pane_tree_ops.hpp"

namespace {

using namespace platform::ui;
using orvane::data::PaneNode;
using orvane::klinechart::IndicatorKindId;

// The window's root view: it holds the home page entity and draws that, so the window shows the
// very page that belongs to the grid handles.
struct ChartToolsDashboard {
    Entity<orvane::ui::HomePage> home;
    AnyElement render(Window&, Context<ChartToolsDashboard>&) { return into_any_element(home); }
};

// What the openers below need afterwards: the window to click in, and the handles through which a
// tool window is bound to the pane.
struct ChartDashboard {
    WindowId window;
    orvane::ui::PaneGridHandles handles;
};

// One chart pane of BTC/USDT whose chart carries MA, MACD (hidden) and RSI and a trendline tool.
ChartDashboard open_chart_dashboard(TestAppContext& cx, Size<Pixels> size) {
    // The module is registered before the layout names a "chart" pane, because the grid creates
    // its panes through this registry.
    orvane::ui::register_chart_pane(orvane::ui::pane_module_registry(cx.app()));
    auto handles = orvane::ui::new_pane_grid_renderer(cx.app());
    // Only the two endpoint lookups of the system services are replaced, and before the layout is
    // set, so that a pane created from it finds these services.
    handles.renderer.update(cx.app(), [](orvane::ui::PaneGridRenderer& r, auto&) {
        auto services = orvane::data::GatewayServices::system();
        services.rest_base_url = [] { return std::string(); };
        services.ws_url_variable = [] { return std::optional<std::string>(); };
        r.services = services;
    });
    // A single pane is the whole layout. Its id "chart" is used again for the focus, the panel
    // lookup, the tool target and the end of the element ids clicked below, so all of them change
    // together.
    orvane::data::update_pane_grid(handles.grid, cx.app(), [&](orvane::data::PaneGridModel& m) {
        m.set_layout(PaneNode{PaneNode::Pane{
            "chart", {"chart", *platform::json::from_text<platform::json::Value>(R"({"symbol":"BTC/USDT","interval":"15m"})")}}});
        m.set_focused_pane("chart");
    });
    const auto window = quenril::open_in_root<ChartToolsDashboard>(cx, size, [&](Context<ChartToolsDashboard>&) {
                            return ChartToolsDashboard{handles.home};
                        }).first;
    // Looked up only once the window is open. Without a panel record the setup is skipped, and the
    // chart is left without indicators or an armed tool.
    if (const auto* record = handles.renderer.read(cx.app()).panel_for("chart"))
        record->view.downcast<orvane::ui::ChartPanel>()->update(cx.app(), [](orvane::ui::ChartPanel& p, auto& pcx) {
            p.layout_base.reset();
            // The order matters: MACD is added second, so indicators[1] below hides it, and MA
            // comes first, which the clicked id ending in "ma-1" relies on.
            for (auto kind : {IndicatorKindId::Ma, IndicatorKindId::Macd, IndicatorKindId::Rsi}) p.add_indicator(kind, pcx);
            p.toggle_indicator_visibility(p.indicators[1].id, pcx);
            p.arm_tool(orvane::klinechart::DrawingTool::Trendline, pcx);
            // Cleared last, so that the setup calls above do not leave the layout marked as
            // changed.
            p.layout_dirty = false;
        });
    // Lets the queued work finish, so the window is settled before anything is clicked or opened
    // from it.
    cx.run_until_parked();
    return {window, handles};
}

// Opens the tool from a dashboard of fixed size and returns the tool's window, found as the first
// one that is not the dashboard. That holds only while the context has no other windows. If no
// tool window opened, the dashboard's own is returned.
WindowId open_tool(TestAppContext& cx, orvane::ui::ChartToolKind kind) {
    const auto dashboard = open_chart_dashboard(cx, {px(1200), px(800)});
    (void)cx.app().update_window(dashboard.window, [&](Window& w, App& app) {
        orvane::ui::ChartToolRegistry::open_window(kind, {"chart", dashboard.handles.renderer.downgrade()}, w, app);
    });
    cx.run_until_parked();
    for (const auto id : cx.app().windows())
        if (id != dashboard.window) return id;
    return dashboard.window;
}

// The constant exists for its initializer, which registers the views at program start. Each entry
// gives a name, a size, an opener and a click made in the opened window; the two tool entries
// ignore the size passed to their opener, while the menu entries open the dashboard at it.
const bool chart_tools_views = quenril::register_views({
    // The three indicators of the chart (MACD hidden), MA's editor open, the catalogue below.
    {"indicator-window",
     {px(440), px(600)},
     [](TestAppContext& cx, Size<Pixels>) { return open_tool(cx, orvane::ui::ChartToolKind::Indicators); },
     [](TestAppContext& cx, WindowId window) { cx.simulate_click_on(window, "indicator-active-chart-ma-1"); }},
    {"color-window",
     {px(240), px(340)},
     [](TestAppContext& cx, Size<Pixels>) { return open_tool(cx, orvane::ui::ChartToolKind::DrawingColor); },
     [](TestAppContext& cx, WindowId window) { cx.simulate_click_on(window, "color-swatch-chart-10"); }},
    {"chart-drawing-menu",
     {px(900), px(560)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_chart_dashboard(cx, size).window; },
     [](TestAppContext& cx, WindowId window) { cx.simulate_click_on(window, "chart-drawings-chart"); }},
    {"chart-view-menu",
     {px(900), px(400)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_chart_dashboard(cx, size).window; },
     [](TestAppContext& cx, WindowId window) { cx.simulate_click_on(window, "chart-view-chart"); }},
});

}  // namespace
