// The chart panes' tool windows: the registry that keeps one per pane, window and kind, the
// drawing colour window and the indicator window, on a dashboard with one chart pane.
#include "tests/src/components/ui/pane_grid/grid_host.hpp"

#include "platform/ui/window.hpp"
#include "quenril/src/lib.hpp"
#include "src/components/ui/chart_panel/chart_pane_kind.hpp"
#include "src/components/ui/chart_panel/chart_panel.hpp"
#include "src/components/ui/chart_tools/chart_tool_registry.hpp"
#include "src/components/ui/chart_tools/color_window.hpp"
#include "src/components/ui/chart_tools/indicator_window.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"
#include "tests/support/gateway_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"

#include <algorithm>

namespace {

using namespace grid_test;
using namespace std::chrono_literals;
using namespace orvane::ui;
using klinechart_kind = orvane::klinechart::IndicatorKindId;
using pui::px;

// An opening is remembered under pane, parent window and kind together, so changing any one of the
// three gives a key that is free at once. The refusal at 14 s must not restart the wait: the same
// key is accepted at 15 s, counted from the first request. Registering the window ends the opening
// early and makes the key resolve to that window's id.
TEST(ChartToolRegistryRules, OneOpeningPerKeyForFifteenSecondsAndCentredBounds) {
    ChartToolRegistry registry;
    const ChartToolKey key{"c", {1}, ChartToolKind::Indicators};
    const pui::TimePoint t0{};
    EXPECT_TRUE(registry.mark_opening(key, t0));
    EXPECT_FALSE(registry.mark_opening(key, t0 + 14s));
    EXPECT_TRUE(registry.mark_opening({"c", {2}, ChartToolKind::Indicators}, t0)) << "another parent window";
    EXPECT_TRUE(registry.mark_opening({"c", {1}, ChartToolKind::DrawingColor}, t0)) << "another kind";
    EXPECT_TRUE(registry.mark_opening(key, t0 + 15s)) << "an open that never finished expires";
    registry.register_window(key, {7}, {});
    EXPECT_FALSE(registry.opening.contains(key));
    EXPECT_EQ(registry.window_for(key), pui::WindowId{7});

    // Both cases place a 240 x 340 window. In the 1200 x 800 parent it is truly centred: (1200 -
    // 240) / 2 = 480 and (800 - 340) / 2 = 230. The 200 x 200 parent is smaller than the tool, so
    // centring would give 80 and 30, left of and above the parent; the result is held at 24 px
    // inside the parent's origin instead, 100 + 24 = 124.
    auto at = [](pui::Bounds<pui::Pixels> b) { return std::pair{b.origin.x.value, b.origin.y.value}; };
    EXPECT_EQ(at(centered_tool_window_bounds({{px(100), px(100)}, {px(200), px(200)}}, 240, 340)), (std::pair{124.0f, 124.0f}));
    EXPECT_EQ(at(centered_tool_window_bounds({{px(0), px(0)}, {px(1200), px(800)}}, 240, 340)), (std::pair{480.0f, 230.0f}));
}

// Parsing trims spaces, drops more than one leading "#" and takes either letter case, then wants
// exactly six characters. They are read in pairs, and a pair may be a plus sign and one digit, so
// "+F" counts as 0F. Five, seven and eight digits are refused, as is a letter outside the hex
// range.
TEST(ColorTexts, ParseAndConvert) {
    EXPECT_EQ(hex_text(*parse_hex_color("#c4e855")), "#C4E855");
    EXPECT_EQ(hex_text(*parse_hex_color("  ##C4e855 ")), "#C4E855");
    EXPECT_EQ(hex_text(*parse_hex_color("+F+F+F")), "#0F0F0F");
    for (const char* bad : {"#C4E85", "#C4E8555", "#C4E85580", "#C4E8G5", ""}) EXPECT_FALSE(parse_hex_color(bad)) << bad;
    // Hue runs from 0 to 1 and closes on itself, so both ends are the same red and two thirds is
    // blue. With no saturation or no value the hue has no effect: the same 0.3 gives white in one
    // case and black in the other.
    EXPECT_EQ(hex_text(hsv_to_hsla(0, 1, 1)), "#FF0000");
    EXPECT_EQ(hex_text(hsv_to_hsla(1, 1, 1)), "#FF0000");
    EXPECT_EQ(hex_text(hsv_to_hsla(2.0f / 3.0f, 1, 1)), "#0000FF");
    EXPECT_EQ(hex_text(hsv_to_hsla(0.3f, 0, 1)), "#FFFFFF");
    EXPECT_EQ(hex_text(hsv_to_hsla(0.3f, 1, 0)), "#000000");
}

// The order of the members matters. The folder must exist before the variable can point at it, and
// the variable must be set before the host is built, so that the host already runs with the
// temporary folder as its APPDATA. Destruction goes the other way round, the host first.
struct ToolWindows : ::testing::Test {
    orvane::testing::TempFolder config{"chart-tools"};
    orvane::testing::ScopedEnv env{"APPDATA", config.path().c_str()};
    GridHost host{std::nullopt, {px(1000), px(600)}};

    // The chart kind is registered and the renderer gets its services before the pane is
    // installed, so both are in place when the pane is built. The assertion at the end is fatal on
    // purpose: a fatal failure in SetUp keeps the test body from running, which is why the tests
    // use chart() without checking it.
    void SetUp() override {
        quenril::init_component_library(host.cx.app());
        register_chart_pane(pane_module_registry(host.cx.app()));
        host.handles.renderer.update(host.cx.app(), [&](PaneGridRenderer& r, auto&) {
            r.services = orvane::data::testing::services_for("http://127.0.0.1:9");
        });
        host.install(pane("c", "chart", config_of(R"({"exchange":"binance","symbol":"BTC/USDT"})")));
        ASSERT_TRUE(chart());
    }
    static platform::json::Value config_of(std::string_view text) { return grid_test::config(text); }
    // Looks the panel up afresh on each call instead of keeping a handle, so it follows the pane
    // when its module changes. The result is empty when the renderer has no record for the pane or
    // when the view there is not a chart.
    std::optional<pui::Entity<ChartPanel>> chart() {
        const auto* record = host.handles.renderer.read(host.cx.app()).panel_for("c");
        return record ? record->view.downcast<ChartPanel>() : std::nullopt;
    }
    // Makes the request from inside an update of the parent, as a click there would, since the
    // parent is part of the key. The window need not exist when open_window returns, so pending
    // work is run before the caller counts windows.
    void open(ChartToolKind kind, pui::WindowId parent) {
        (void)host.cx.app().update_window(parent, [&](pui::Window& w, pui::App& app) {
            ChartToolRegistry::open_window(kind, {"c", host.handles.renderer.downgrade()}, w, app);
        });
        host.cx.run_until_parked();
    }
    // Leaves out only the dashboard's own window. A plain window that a test opens for itself is
    // counted too.
    std::vector<pui::WindowId> tool_windows() {
        auto all = host.cx.app().windows();
        std::erase(all, host.window);
        return all;
    }
};

// Both requests are made within one update, before the first window has had a chance to open, so
// the second can only be held back by the opening mark and not by a registered window.
TEST_F(ToolWindows, RequestsShareOneWindowPerPaneParentAndKind) {
    (void)host.cx.app().update_window(host.window, [&](pui::Window& w, pui::App& app) {
        ChartToolRegistry::open_window(ChartToolKind::DrawingColor, {"c", host.handles.renderer.downgrade()}, w, app);
        ChartToolRegistry::open_window(ChartToolKind::DrawingColor, {"c", host.handles.renderer.downgrade()}, w, app);
    });
    host.cx.run_until_parked();
    ASSERT_EQ(tool_windows().size(), 1u);
    const auto color = tool_windows()[0];
    const auto& options = host.cx.platform_window(color).options();
    EXPECT_EQ(options.kind, pui::WindowKind::Floating);
    EXPECT_FALSE(options.is_resizable);
    // The host is 1000 px wide and the colour window 240 px, so centring gives (1000 - 240) / 2 =
    // 380.
    EXPECT_EQ(options.bounds->origin.x.value, 380.0f);
    EXPECT_EQ(options.bounds->size.height.value, 340.0f);

    open(ChartToolKind::DrawingColor, host.window);
    EXPECT_EQ(tool_windows().size(), 1u) << "the open one comes to the front";
    // A repeated request after the window is open takes the other path: the registered window is
    // found and asked to come forward.
    EXPECT_EQ(host.cx.platform_window(color).requests().back(), "activate");

    open(ChartToolKind::Indicators, host.window);
    EXPECT_EQ(tool_windows().size(), 2u);

    // Another window showing the pane gets its own; a closed one opens again.
    struct Blank {
        pui::AnyElement render(pui::Window&, pui::Context<Blank>&) { return pui::into_any_element(pui::div()); }
    };
    // A second parent for the same pane. The count of four below is the first colour window, the
    // indicator window, this blank window and the colour window opened from it.
    const auto other = host.cx.open_window<Blank>(pui::Size<pui::Pixels>{px(400), px(300)}, [](auto&) { return Blank{}; }).first;
    open(ChartToolKind::DrawingColor, other);
    EXPECT_EQ(tool_windows().size(), 4u);
    host.cx.simulate_keystrokes(color, "escape");
    EXPECT_EQ(tool_windows().size(), 3u) << "escape closes the colour window without a click";
    // The closed window must no longer hold its key, or this request would try to raise a window
    // that is gone and the count would stay at three.
    open(ChartToolKind::DrawingColor, host.window);
    EXPECT_EQ(tool_windows().size(), 4u);
}

TEST_F(ToolWindows, TheColourWindowSetsTheColourOfNewDrawings) {
    open(ChartToolKind::DrawingColor, host.window);
    const auto window = tool_windows().at(0);
    EXPECT_EQ(host.cx.text_of(window, "color-window-hex"), "#C4E855");

    const auto strip = host.cx.bounds_of(window, "color-hue-c");
    // Half a pixel inside the right edge keeps the click on the strip while picking a hue close to
    // 1. The colour is read back from the chart's hex text, where that red gives a hue near 0, so
    // the check compares with 0 and not with 1.
    host.cx.simulate_click(window, {strip.origin.x + strip.size.width - px(0.5f), strip.origin.y + px(8)});
    const auto picked = chart()->read(host.cx.app()).drawing_color;
    const auto hue_end = parse_hex_color(picked);
    ASSERT_TRUE(hue_end);
    EXPECT_NEAR(hue_end->h, 0.0f, 0.01f) << "the right end is red, as the left end " << picked;
    EXPECT_EQ(host.cx.text_of(window, "color-window-hex"), picked);

    const auto square = host.cx.bounds_of(window, "color-square-c");
    // The top left corner of the square has no saturation and full value, which is white whatever
    // hue the strip was left at.
    host.cx.simulate_click(window, square.origin + pui::Point<pui::Pixels>{px(1), px(1)});
    EXPECT_EQ(chart()->read(host.cx.app()).drawing_color, "#FFFFFF");
    host.cx.simulate_click_on(window, "color-swatch-c-10");
    EXPECT_EQ(chart()->read(host.cx.app()).drawing_color, "#2979FF");
    // Picking a colour also marks the chart's layout as changed.
    EXPECT_TRUE(chart()->read(host.cx.app()).layout_dirty);

    // The home view has to be registered before the command is sent, as the command is addressed
    // to it. Changing the pane's module takes the chart away while its colour window is still
    // open; the window stays and says so.
    register_home_view(host.cx.app(), host.handles.home);
    send_home_command(host.cx.app(), SetModuleKind{"c", "tape"});
    host.cx.run_until_parked();
    EXPECT_EQ(host.cx.text_of(window, "color-window-closed"), "Chart pane closed");
}

TEST_F(ToolWindows, TheIndicatorWindowAddsEditsAndRemoves) {
    register_home_view(host.cx.app(), host.handles.home);
    // Goes through the chart's own button, unlike the other tests, which ask the registry
    // directly.
    host.cx.simulate_click_on(host.window, "chart-indicators-c");
    ASSERT_EQ(tool_windows().size(), 1u);
    const auto window = tool_windows()[0];
    // Returns a copy of the list on each call, so every check sees the state after the latest step
    // and no reference outlives an edit.
    auto indicators = [&] { return chart()->read(host.cx.app()).indicators; };

    // Enter with nothing typed adds the first catalogue entry.
    host.cx.simulate_keystrokes(window, "enter");
    ASSERT_EQ(indicators().size(), 1u);
    EXPECT_EQ(indicators()[0].kind.id, klinechart_kind::Ma);

    host.cx.simulate_input(window, "rsi");
    host.cx.simulate_keystrokes(window, "enter");
    ASSERT_EQ(indicators().size(), 2u);
    // The rows and buttons of an added indicator are named by its id, so the id is taken here for
    // the element names below.
    const auto rsi = indicators()[1].id;

    // The editor: unreadable and refused values keep the chart's parameters.
    host.cx.simulate_click_on(window, "indicator-active-c-" + rsi);
    // Replaces the field's text and presses apply. Five backspaces from the end are enough for any
    // text this test leaves there, so each call starts from an empty field whatever the previous
    // attempt typed.
    auto set_period = [&](std::string_view text) {
        host.cx.simulate_click_on(window, "indicator-param-period");
        host.cx.simulate_keystrokes(window, "end backspace backspace backspace backspace backspace");
        host.cx.simulate_input(window, text);
        host.cx.simulate_click_on(window, "indicator-apply-" + rsi);
    };
    set_period("abc");
    EXPECT_EQ(host.cx.text_of(window, "indicator-editor-error"), "Period must be a number");
    set_period("0");
    EXPECT_EQ(host.cx.text_of(window, "indicator-editor-error"), "Period must be at least 1");
    // Still the 14 from before both refused attempts: the first fails as text, the second on the
    // lower bound, and neither reaches the chart.
    EXPECT_EQ(indicators()[1].params.at("period"), 14.0);
    set_period(" 21 ");
    EXPECT_EQ(indicators()[1].params.at("period"), 21.0);

    // Removal takes two presses.
    host.cx.simulate_click_on(window, "indicator-remove-" + rsi);
    EXPECT_EQ(host.cx.text_of(window, "indicator-remove-" + rsi), "Remove?");
    EXPECT_EQ(indicators().size(), 2u);
    host.cx.simulate_click_on(window, "indicator-remove-" + rsi);
    EXPECT_EQ(indicators().size(), 1u);
}

TEST_F(ToolWindows, EscapeUndoesTheSearchThenTheEditorThenClosesAndSlashFocusesTheSearch) {
    // Adds the indicator straight to the chart, so the search field is still empty when the window
    // opens.
    chart()->update(host.cx.app(), [](ChartPanel& p, ChartPanel::Cx& cx) { p.add_indicator(klinechart_kind::Rsi, cx); });
    open(ChartToolKind::Indicators, host.window);
    const auto window = tool_windows().at(0);
    const auto rsi = chart()->read(host.cx.app()).indicators[0].id;
    host.cx.simulate_input(window, "rsi");
    host.cx.simulate_click_on(window, "indicator-active-c-" + rsi);
    ASSERT_TRUE(host.cx.text_of(window, "indicator-editor-" + rsi).find("Period") != std::string::npos);

    // The focus was on the row just clicked. The slash moves it and is not typed itself: the
    // search then holds "rsix", not "rsi/x".
    host.cx.simulate_keystrokes(window, "/");
    host.cx.simulate_input(window, "x");
    EXPECT_TRUE(host.cx.text_of(window, "indicator-no-match-c").find("rsix") != std::string::npos)
        << "\"/\" put the keyboard in the search";

    host.cx.simulate_keystrokes(window, "escape");
    // A presence check: the lookup of the element's bounds must not raise a fatal failure. For the
    // absence of the editor further down, the scene's elements are compared by name instead.
    EXPECT_NO_FATAL_FAILURE(host.cx.bounds_of(window, "indicator-editor-" + rsi)) << "the editor stays";
    // The search is already empty, so this press closes the editor and leaves the window; the one
    // after it finds nothing left to undo and closes the window.
    host.cx.simulate_keystrokes(window, "escape");
    EXPECT_EQ(tool_windows().size(), 1u);
    for (const auto& e : host.cx.scene(window).elements()) EXPECT_NE(e.id.name(), "indicator-editor-" + rsi);
    host.cx.simulate_keystrokes(window, "escape");
    EXPECT_TRUE(tool_windows().empty());
}

// The switch lies at 380 px: 379 shows the menu and 380 the tabs again, so the bound itself
// belongs to the wide form. The window is redrawn after each resize, since the elements are looked
// up in the last drawn scene.
TEST_F(ToolWindows, NarrowIndicatorWindowsShowACategoryMenu) {
    open(ChartToolKind::Indicators, host.window);
    const auto window = tool_windows().at(0);
    EXPECT_NO_FATAL_FAILURE(host.cx.bounds_of(window, "indicator-category-tabs-c"));
    host.cx.platform_window(window).resize({px(379), px(600)});
    host.cx.refresh(window);
    host.cx.run_until_parked();
    EXPECT_NO_FATAL_FAILURE(host.cx.bounds_of(window, "indicator-category-menu-c"));
    host.cx.platform_window(window).resize({px(380), px(600)});
    host.cx.refresh(window);
    host.cx.run_until_parked();
    EXPECT_NO_FATAL_FAILURE(host.cx.bounds_of(window, "indicator-category-tabs-c"));
}

}  // namespace
