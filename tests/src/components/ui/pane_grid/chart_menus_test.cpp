/*
 * Checks the row of chart controls in a pane and the menus it opens. chart_menu_look turns a state
 * and a width into labels, tooltips, badge and dot, and is tested by table; the other tests click
 * the drawn row in a GridHost. TestChart takes the place of a real chart panel: the row reads its
 * getters and calls its menu methods, and the chart logs the requests as strings, so one
 * comparison covers both what was asked and in which order.
 */
#include "tests/src/components/ui/pane_grid/grid_host.hpp"

#include "src/components/ui/pane_grid/chart_menus.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"

namespace {

using namespace grid_test;
using namespace orvane::ui;
using pui::px;
using quenril::menu::PopupMenu;
using quenril::menu::PopupMenuItem;

// A chart panel as the menus see it, recording what they asked of it.
struct TestChart : ChartMenuHost {
    std::uint8_t style = 0;
    std::size_t indicators = 0;
    std::uint8_t tool = kNoDrawingTool;
    std::vector<std::string> calls;

    std::uint8_t chart_style() const override { return style; }
    std::size_t indicator_count() const override { return indicators; }
    std::uint8_t armed_drawing_tool() const override { return tool; }
    bool snap_to_candles() const override { return true; }
    bool horizontal_grid() const override { return false; }
    std::string drawing_color() const override { return "#112233"; }
    void open_indicator_window(std::string_view pane_id, pui::WeakEntity<PaneGridRenderer>, pui::Window&, pui::App&) override {
        calls.push_back("indicators " + std::string(pane_id));
    }
    PopupMenu drawing_tools_menu(PopupMenu menu, std::string_view pane_id, PopupMenuItem color_row,
                                 pui::WeakEntity<PaneGridRenderer>, pui::Window&, pui::App&) override {
        // "Ray" goes in before the colour row, so tests reach it as item 0. The handler copies the
        // id into a string because the view may no longer be valid when the click comes. It also
        // holds `this`, so the chart must outlive the menu.
        return std::move(menu)
            .item(PopupMenuItem::item("Ray").on_click(
                [this, id = std::string(pane_id)](const pui::ClickEvent&, pui::Window&, pui::App&) {
                    calls.push_back("arm ray " + id);
                }))
            .item(std::move(color_row));
    }
    PopupMenu chart_view_menu(PopupMenu menu, pui::WeakEntity<PaneGridRenderer> renderer, pui::Window&, pui::App&) override {
        // Like a real setting, the item changes the chart and then asks the grid to draw again
        // through the weak handle.
        return std::move(menu).item(
            PopupMenuItem::item("Grid").on_click([this, renderer](const pui::ClickEvent&, pui::Window&, pui::App& app) {
                calls.push_back("grid");
                notify_pane_grid(renderer, app);
            }));
    }
};

// A pane needs some view, but the menus take their data from TestChart, so an empty div is enough.
struct Empty {
    pui::AnyElement render(pui::Window&, pui::Context<Empty>&) { return pui::into_any_element(pui::div()); }
};

// Registers a chart kind whose panels are `chart`.
void register_chart(pui::App& app, std::shared_ptr<TestChart> chart) {
    // The registered function shares ownership of `chart` and returns it for whichever panel is
    // asked about. A test can therefore keep its own pointer and change what the row reads later.
    pane_module_registry(app).add(
        {.name = "chart",
         .types = {"chart"},
         .create = [](const PaneModuleContext&, pui::App& app) -> pui::AnyView {
             return app.new_entity<Empty>([](auto&) { return Empty{}; });
         },
         .chart_panel = [chart](const PanelRecord&) -> std::shared_ptr<ChartMenuHost> { return chart; }});
}

TEST(ChartMenuLook, LabelsBadgeAndDotFollowTheWidthAndThePanel) {
    struct Case {
        float width;
        ChartMenuState state;
        const char* type_label;  // "" when icons only
        const char* drawings_label;
        const char* drawings_tooltip;
        const char* indicators_tooltip;
        std::optional<std::size_t> badge;
        bool dot;
    };
    const ChartMenuState three{.style = 6, .indicator_count = 3, .has_panel = true};
    const ChartMenuState channel{.tool = 6, .has_panel = true};
    // Both limits are inclusive: labels need a width of 720 and the badge needs 500. At 499 the
    // count is left to the tooltip. The dot marks an armed tool when there is no label to name it,
    // so the same channel state gives "Chan" at 720 and a dot at 600.
    const Case cases[] = {
        {720, {}, "Solid", "Drawings", "Drawings", "Indicators", {}, false},
        {719.5f, {}, "", "", "Drawings", "Indicators", {}, false},
        {500, three, "", "", "Drawings", "Indicators (3 on chart)", 3, false},
        {499, three, "", "", "Drawings", "Indicators (3 on chart)", {}, false},
        {720, three, "Heikin", "Drawings", "Drawings", "Indicators (3 on chart)", 3, false},
        {720, channel, "Solid", "Chan", "Parallel Channel", "Indicators", {}, false},
        {600, channel, "", "", "Parallel Channel", "Indicators", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + c.drawings_tooltip + " " + std::to_string(c.state.indicator_count));
        const auto look = chart_menu_look(c.state, c.width);
        // An absent label and an empty one count as the same here.
        EXPECT_EQ(look.type_label.value_or(""), c.type_label);
        EXPECT_EQ(look.drawings_label.value_or(""), c.drawings_label);
        EXPECT_EQ(look.drawings_tooltip, c.drawings_tooltip);
        EXPECT_EQ(look.indicators_tooltip, c.indicators_tooltip);
        EXPECT_EQ(look.badge, c.badge);
        EXPECT_EQ(look.dot, c.dot);
    }
    // A null panel is valid input and gives the default style, tooltip and drawing colour.
    const auto none = chart_menu_look(chart_menu_state(nullptr), 720);
    EXPECT_EQ(none.type_tooltip, "Chart type: Candle Solid");
    EXPECT_EQ(chart_menu_state(nullptr).drawing_color, "#C4E855");
}

TEST(ChartMenus, RowByPaneWidthWithoutAChartPanel) {
    struct Case {
        float width;
        const char* type_text;
        float gap;
    };
    for (const Case c : {Case{720, "Solid", 4}, Case{719.5f, "", 2}}) {
        SCOPED_TRACE(c.width);
        GridHost host(pane("p", "chart", config(R"({"interval":"1h"})")), window_around(c.width, 400));
        EXPECT_EQ(host.cx.text_of(host.window, "chart-type-p"), c.type_text);
        const auto type = host.cx.bounds_of(host.window, "chart-type-p");
        const auto indicators = host.cx.bounds_of(host.window, "chart-indicators-p");
        // The gap runs from the right edge of the first button to the left edge of the second; it
        // halves from 4 to 2 when the labels go.
        EXPECT_FLOAT_EQ((indicators.origin.x - (type.origin.x + type.size.width)).value, c.gap);
        EXPECT_FALSE(host.shows("chart-indicator-count-p"));
        // Disabled without a panel: a click opens nothing and nothing fails.
        host.cx.simulate_click_on(host.window, "chart-indicators-p");
        EXPECT_FALSE(host.shows("popup-menu"));
    }
}

TEST(ChartMenus, TheChartTypeMenuSetsThePaneType) {
    GridHost host(pane("p", "chart", config(R"({"type":"ohlc"})")), {px(800), px(400)});
    host.cx.simulate_click_on(host.window, "chart-type-p");
    ASSERT_TRUE(host.shows("popup-menu"));
    EXPECT_EQ(host.cx.text_of(host.window, "popup-menu"),
              "Candles Solid Heikin-Ashi Line & area Stroke Up Stroke Down Stroke OHLC Area");
    // Headings count as items too: "Candles" is 0 and "Solid" is 1.
    host.cx.simulate_click_on(host.window, "popup-menu/items/2");  // "Heikin-Ashi"
    EXPECT_EQ(platform::json::to_text(std::get<PaneNode::Pane>(host.model().layout()->node).data.config),
              R"({"type":"heikin_ashi"})");
    EXPECT_EQ(host.saves(), 1);
    EXPECT_FALSE(host.shows("popup-menu"));

    // The check mark doesn't appear in the menu's text, so the menu is built directly, with a
    // callback that does nothing, and its items are inspected. One checked item means that the
    // style before is not marked as well.
    const auto menu = chart_type_menu(PopupMenu{}, "p", "ohlc", [](PaneGridEvent, pui::App&) {});
    std::vector<std::string> checked;
    for (const auto& item : menu.menu_items)
        if (item.checked) checked.push_back(item.label);
    EXPECT_EQ(checked, std::vector<std::string>{"OHLC"});
}

TEST(ChartMenus, TheDrawingsMenuWithoutAPanelShowsTheDefaultColour) {
    GridHost host(pane("p", "chart"), {px(800), px(400)});
    host.cx.simulate_click_on(host.window, "chart-drawings-p");
    ASSERT_TRUE(host.shows("popup-menu"));
    // The tools come from the chart panel. Without one the menu still opens, unlike the indicators
    // button, but holds just the heading and the colour item.
    EXPECT_EQ(host.cx.text_of(host.window, "popup-menu"), "Style Drawing color\u2026");
}

TEST(ChartMenus, TheRowReadsAndDrivesTheChartPanel) {
    // A width of 600 lies between the two limits: the badge fits but the labels don't, so the
    // armed tool shows as a dot.
    GridHost host(std::nullopt, {px(600), px(400)});
    auto chart = std::make_shared<TestChart>();
    chart->indicators = 3;
    chart->tool = 6;
    register_chart(host.cx.app(), chart);
    // Installed after the registration, so that the pane is created with the test's chart kind.
    host.install(pane("p", "chart"));

    ASSERT_EQ(host.handles.renderer.read(host.cx.app()).chart_panel_for("p", host.cx.app()), chart);
    EXPECT_EQ(host.handles.renderer.read(host.cx.app()).module_kind_of("p", host.cx.app()), "chart");
    EXPECT_EQ(host.cx.text_of(host.window, "chart-indicator-count-p"), "3");
    EXPECT_TRUE(host.shows("chart-drawings-dot-p"));

    // The indicators button calls the chart directly, while the other two open a popup that
    // TestChart filled. The same path "popup-menu/items/0" therefore means "Ray" the first time
    // and "Grid" the second.
    host.cx.simulate_click_on(host.window, "chart-indicators-p");
    host.cx.simulate_click_on(host.window, "chart-drawings-p");
    ASSERT_TRUE(host.shows("popup-menu"));
    host.cx.simulate_click_on(host.window, "popup-menu/items/0");
    host.cx.simulate_click_on(host.window, "chart-view-p");
    host.cx.simulate_click_on(host.window, "popup-menu/items/0");
    EXPECT_EQ(chart->calls, (std::vector<std::string>{"indicators p", "arm ray p", "grid"}));

    // The row follows the panel on the next render.
    chart->tool = kNoDrawingTool;
    chart->indicators = 0;
    // Writing the chart's fields tells nobody, so the grid has to be asked for a new render, and
    // parking lets it happen before the checks.
    notify_pane_grid(host.handles.renderer.downgrade(), host.cx.app());
    host.cx.run_until_parked();
    EXPECT_FALSE(host.shows("chart-drawings-dot-p"));
    EXPECT_FALSE(host.shows("chart-indicator-count-p"));
}

}  // namespace
