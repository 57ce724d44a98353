// A dashboard taken into a window of its own and brought back, against the doubles: its panes go
// with it as the trader left them (the chart's zoom, the desk's typed order), on the connections
// they had, and the move itself writes no layout.
#include "tests/src/session/trader_session.hpp"

#include "platform/os/files.hpp"
#include "src/components/mainview/detached_dashboard.hpp"
#include "src/components/ui/newsfeed_panel/newsfeed_panel.hpp"
#include "src/components/ui/trade_desk/execution_panel.hpp"

#include <fstream>

namespace orvane::session_testing {
namespace {

const std::string kDesk = "Desk.orvane.json";

std::string read_file(const fs::path& path) { return platform::os::read_file(path).value_or(""); }

class DetachSessionTest : public ::testing::Test {
protected:
    TraderSession s;

    // The panel of `pane` in `home`, as its kind's view.
    template <typename V>
    std::optional<Entity<V>> panel_in(const Entity<ui::HomePage>& home, std::string_view pane) {
        const auto* record = home.read(s.app()).grid.read(s.app()).panel_for(pane);
        if (!record) return std::nullopt;
        return record->view.downcast<V>();
    }
    // The time of the first candle in view: the offset counts from the oldest candle held, so
    // history paged in meanwhile moves it while the view stays.
    static std::int64_t first_in_view(const ui::ChartPanel& chart) {
        const auto candles = chart.candle_feed->candles();
        if (candles.empty()) return 0;
        const auto at = static_cast<std::size_t>(std::max(0.0, chart.chart_state.offset));
        return candles[std::min(at, candles.size() - 1)].timestamp;
    }
    std::optional<Entity<ui::HomePage>> window_view() {
        for (auto& [id, view] : ui::detached_dashboard_views(s.app()))
            if (id == kDesk) return view;
        return std::nullopt;
    }
    // The desk's limit price field in `window`: the first text field of the desk's pane body.
    std::string limit_field(WindowId window) {
        const auto& scene = s.cx().scene(window);
        for (std::uint32_t i = 0; i < scene.elements().size(); ++i) {
            const std::string path = scene.element_path(i);
            const auto own = path.substr(path.rfind('/') + 1);
            if (path.find("pane-body-desk/") != std::string::npos && own.starts_with("input-") && own != "input-state")
                return path;
        }
        return {};
    }
};

TEST_F(DetachSessionTest, PanesMoveWithTheirDashboardAndBack) {
    ASSERT_NO_FATAL_FAILURE(s.start_doubles());
    const fs::path dashboards = s.orvane_dir() / "dashboards";
    fs::create_directories(dashboards);
    std::ofstream(dashboards / kDesk)
        << R"({"version":1,"name":"Desk","tree":{"kind":"split","id":"s","axis":"horizontal","ratio":0.6,)"
           R"("a":{"kind":"pane","id":"chart","data":{"type":"chart","config":{"exchange":"binance","symbol":"BTC/USDT","timeframe":"1h","interval":"1h"}}},)"
           R"("b":{"kind":"pane","id":"desk","data":{"type":"execution","config":{"exchange":"binance","symbol":"BTC/USDT"}}}},)"
           R"("created_at":"2026-01-01T00:00:00+00:00","updated_at":"2026-01-01T00:00:00+00:00"})";
    std::ofstream(dashboards / "Other.orvane.json")
        << R"({"version":1,"name":"Other","tree":{"kind":"pane","id":"clock","data":{"type":"time","config":{}}},)"
           R"("created_at":"2026-01-01T00:00:00+00:00","updated_at":"2026-01-01T00:00:00+00:00"})";
    ASSERT_NO_FATAL_FAILURE(s.start());
    auto tabs = [&] { return ui::collect_open_dashboard_ids(s.main().workspace.tabs().tabs); };
    const std::vector<std::string> order{kDesk, "Other.orvane.json"};
    ASSERT_EQ(tabs(), order);
    if (s.main().current_module->id != kDesk) s.click("dashboard-tab-" + kDesk);

    std::optional<Entity<ui::ChartPanel>> chart;
    std::optional<Entity<ui::ExecutionPanel>> desk;
    std::string typed;
    std::size_t bars = 0, open_connections = 0, opened = 0;
    std::int64_t first_shown = 0;
    std::string layout;
    {
        auto step = s.step("the trader zooms the chart and types a limit order");
        chart = s.chart_panel("chart");
        desk = s.panel<ui::ExecutionPanel>("desk");
        ASSERT_TRUE(chart && desk);
        ASSERT_TRUE(s.wait_for("candles and the desk's price", [&] {
            return s.shows("chart_interactive_area") && s.shows("main_legend_row") &&
                   s.text("pane-body-desk").find("BTC/USDT $") != std::string::npos;
        }));
        bars = chart->read(s.app()).chart_state.visible_bars;
        s.cx().simulate_scroll_on(s.window(), "chart_interactive_area", {ScrollDelta::Unit::Pixels, {0, 120}});
        ASSERT_LT(chart->read(s.app()).chart_state.visible_bars, bars);
        bars = chart->read(s.app()).chart_state.visible_bars;
        first_shown = first_in_view(chart->read(s.app()));

        s.click("tab-limit");
        const std::string field = limit_field(s.window());
        ASSERT_FALSE(field.empty());
        s.click(field);
        s.keys("ctrl-a backspace");
        typed = "12345.50";
        s.type(typed);
        s.click("pane-body-chart");  // leaves the field: the desk takes the price
        ASSERT_EQ(desk->read(s.app()).order_type, data::OrderType::LIMIT);
        ASSERT_EQ(desk->read(s.app()).limit_price_input->read(s.app()).value(), typed);
        s.check();
        open_connections = s.market->open_connections();
        opened = s.market->connections_opened();
        layout = read_file(dashboards / kDesk);
    }

    auto expect_as_left = [&](const Entity<ui::HomePage>& home, const char* where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(panel_in<ui::ChartPanel>(home, "chart"), chart) << "the same chart panel, not one made anew";
        EXPECT_EQ(panel_in<ui::ExecutionPanel>(home, "desk"), desk);
        EXPECT_EQ(chart->read(s.app()).chart_state.visible_bars, bars);
        EXPECT_EQ(first_in_view(chart->read(s.app())), first_shown) << "nor scrolled";
        EXPECT_EQ(desk->read(s.app()).order_type, data::OrderType::LIMIT);
        EXPECT_EQ(desk->read(s.app()).limit_price_input->read(s.app()).value(), typed);
        s.settle();
        EXPECT_EQ(s.market->connections_opened(), opened) << "no pane connected again";
        EXPECT_EQ(s.market->open_connections(), open_connections) << "none left behind either";
        EXPECT_EQ(read_file(dashboards / kDesk), layout) << "the move writes no layout";
    };

    // The field holds the focus in `window` exactly while the desk leaves it to the trader.
    auto field_focused = [&](WindowId window) {
        const bool focused = desk->read(s.app()).limit_price_input->read(s.app()).is_focused(*s.app().window(window));
        EXPECT_EQ(desk->read(s.app()).limit_price_editing, focused) << "the desk and the field agree";
        return focused;
    };
    WindowId own{};
    {
        auto step = s.step("detached from within the desk's field");
        // The chart's indicator window, beside the window the chart leaves, closes with the move.
        s.press_and_release("chart_interactive_area");
        (void)s.keys("i");
        s.cx().run_until_parked();
        ASSERT_EQ(s.other_windows().size(), 1u) << "the indicator window";
        s.click(limit_field(s.window()));
        ASSERT_TRUE(field_focused(s.window()));
        s.click("detach-dashboard-tab-" + kDesk);
        s.cx().run_until_parked();
        ASSERT_EQ(s.other_windows().size(), 1u) << "the dashboard's window alone";
        own = s.other_windows().front();
        const auto home = window_view();
        ASSERT_TRUE(home);
        s.cx().run_until_parked();
        expect_as_left(*home, "in its own window");
        EXPECT_EQ(tabs(), std::vector<std::string>{"Other.orvane.json"});
        EXPECT_FALSE(field_focused(s.window())) << "the field let go of the main window's focus as it left";
        EXPECT_FALSE(field_focused(own));

        // Its fields answer in the new window: in the field, the desk leaves it to the trader;
        // out of it, the desk writes it again.
        const std::string field = limit_field(own);
        ASSERT_FALSE(field.empty());
        s.cx().simulate_click_on(own, field);
        EXPECT_TRUE(desk->read(s.app()).limit_price_editing) << "the press focused the field there";
        s.cx().simulate_click_on(own, "pane-body-chart");
        EXPECT_FALSE(desk->read(s.app()).limit_price_editing) << "and leaving it is heard there";
        // The chart's indicator window opens from the grid it is drawn in now.
        s.cx().simulate_click_on(own, "chart_interactive_area");
        (void)s.cx().simulate_keystrokes(own, "i");
        s.cx().run_until_parked();
        ASSERT_EQ(s.other_windows().size(), 2u) << "the indicator window";
        const WindowId tool = s.other_windows().back() == own ? s.other_windows().front() : s.other_windows().back();
        s.app().update([&] { s.app().remove_window(tool); });
        s.cx().run_until_parked();
        s.check({}, own);
        s.cx().simulate_click_on(own, field);
        ASSERT_TRUE(field_focused(own));
    }
    {
        auto step = s.step("attached from within the field");
        s.cx().simulate_click_on(own, "attach-tab-btn");
        ASSERT_TRUE(s.other_windows().empty());
        const auto home = s.main().dashboard_view_for(kDesk, s.app());
        ASSERT_TRUE(home);
        expect_as_left(*home, "back in the main window");
        EXPECT_EQ(tabs(), order) << "the tab where it was";
        EXPECT_EQ(s.main().current_module->id, kDesk);
        s.cx().run_until_parked();
        EXPECT_FALSE(field_focused(s.window()));
        s.check();
    }
}

// A dashboard of a news pane, moved to its own window after the trader scrolled its list: the
// list stays where they left it, and a category picked there is the pane's in its layout file, back
// in the main window and after a restart.
TEST_F(DetachSessionTest, NewsPaneKeepsItsScrollAndItsCategory) {
    ASSERT_NO_FATAL_FAILURE(s.start_doubles());
    std::vector<std::string> articles;
    for (int i = 0; i < 30; ++i)
        articles.push_back(fmt::format(R"({{"id":"n{}","title":"Headline {}","url":"https://news.example/{}","source":"Wire",)"
                                       R"("published_at":"2024-05-01T10:05:00Z","summary":"Summary","category":"business","priority":50}})",
                                       i, i, i));
    s.info.set_articles(articles);
    const fs::path dashboards = s.orvane_dir() / "dashboards";
    fs::create_directories(dashboards);
    std::ofstream(dashboards / kDesk)
        << R"({"version":1,"name":"Desk","tree":{"kind":"pane","id":"news","data":{"type":"newsfeed","config":{"priority":"latest"}}},)"
           R"("created_at":"2026-01-01T00:00:00+00:00","updated_at":"2026-01-01T00:00:00+00:00"})";
    std::ofstream(dashboards / "Other.orvane.json")
        << R"({"version":1,"name":"Other","tree":{"kind":"pane","id":"clock","data":{"type":"time","config":{}}},)"
           R"("created_at":"2026-01-01T00:00:00+00:00","updated_at":"2026-01-01T00:00:00+00:00"})";
    ASSERT_NO_FATAL_FAILURE(s.start());
    if (s.main().current_module->id != kDesk) s.click("dashboard-tab-" + kDesk);
    ASSERT_TRUE(s.wait_for("the articles", [&] { return s.shows("news-n0"); }));

    // How far the list is scrolled in `window`: its first row's top above the top of the pane.
    auto scrolled = [&](WindowId window) {
        return s.cx().bounds_of(window, "pane-body-news").origin.y.value - s.cx().bounds_of(window, "news-n0").origin.y.value;
    };
    const float unscrolled = scrolled(s.window());
    s.cx().simulate_scroll_on(s.window(), "pane-body-news", {ScrollDelta::Unit::Pixels, {0, -200}});
    s.cx().run_until_parked();
    const float left_at = scrolled(s.window());
    ASSERT_FLOAT_EQ(left_at, unscrolled + 200);

    auto detach = [&] {
        s.click("detach-dashboard-tab-" + kDesk);
        EXPECT_EQ(s.other_windows().size(), 1u);
        s.cx().run_until_parked();
        return s.other_windows().front();
    };
    WindowId own = detach();
    EXPECT_FLOAT_EQ(scrolled(own), left_at) << "the list where the trader left it";
    s.cx().simulate_click_on(own, "attach-tab-btn");
    s.cx().run_until_parked();
    EXPECT_FLOAT_EQ(scrolled(s.window()), left_at) << "and back";

    // Away again, the trader picks a category there, last having been in the main window's other
    // dashboard.
    own = detach();
    s.click("dashboard-tab-Other.orvane.json");
    s.cx().simulate_click_on(own, "news-category");
    ASSERT_TRUE(s.click_menu_item("World", own));
    s.cx().run_until_parked();
    auto category = [&](const Entity<ui::HomePage>& home) {
        const auto panel = panel_in<ui::NewsfeedPanel>(home, "news");
        return panel ? panel->read(s.app()).category : std::string("no news pane");
    };
    const auto home = window_view();
    ASSERT_TRUE(home);
    EXPECT_EQ(category(*home), "world");
    EXPECT_NE(read_file(dashboards / kDesk).find(R"("priority": "world")"), std::string::npos) << read_file(dashboards / kDesk);
    EXPECT_EQ(read_file(dashboards / "Other.orvane.json").find("world"), std::string::npos);

    s.cx().simulate_click_on(own, "attach-tab-btn");
    const auto back = s.main().dashboard_view_for(kDesk, s.app());
    ASSERT_TRUE(back);
    EXPECT_EQ(category(*back), "world");

    s.stop();
    ASSERT_NO_FATAL_FAILURE(s.start());
    const auto again = s.main().dashboard_view_for(kDesk, s.app());
    ASSERT_TRUE(again);
    EXPECT_EQ(category(*again), "world") << "after a restart";
}

}  // namespace
}  // namespace orvane::session_testing
