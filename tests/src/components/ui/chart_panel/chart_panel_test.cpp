#include "tests/src/components/ui/chart_panel/chart_host.hpp"

#include "src/chart/persistence.hpp"

#include <filesystem>

namespace {

using namespace chart_test;
using namespace std::chrono_literals;

TEST(ChartPanelScreens, StatusScreensUntilTheFirstCandle) {
    struct Case {
        const char* name;
        std::string rest;
        std::optional<std::string> error;
        bool candles;
        std::string title;  // "" when the chart shows
        std::string detail;
    };
    const Case cases[] = {
        {"loading", "http://127.0.0.1:9", {}, false, "LOADING MARKET DATA", "BTC/USDT \u00b7 1d"},
        {"guest", "  ", {}, false, "NO DATA FETCHED",
         "Guest session: no API service URL configured. Configure in Settings to stream candles."},
        {"error", "http://127.0.0.1:9", "HTTP 500", false, "CONNECTION ERROR", "HTTP 500"},
        {"error with candles", "http://127.0.0.1:9", "HTTP 500", true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChartHost host({.candles = c.candles ? daily_candles(10) : std::vector<OhlcvCandle>{}, .rest = c.rest});
        if (c.error) {
            host.feed->set_error(*c.error);
            host.update([](ChartPanel&, ChartPanel::Cx& cx) { cx.notify(); });
        }
        if (c.title.empty()) {
            EXPECT_TRUE(host.cx.text_of(host.window, "main_legend_row").starts_with("BTC/USDT O"));
            continue;
        }
        EXPECT_EQ(host.cx.text_of(host.window, "chart_status_title"), c.title);
        EXPECT_EQ(host.cx.text_of(host.window, "chart_status_detail"), c.detail);
    }
}

TEST(ChartPanelView, FollowsTheLiveEdgeAndAnswersItsKeys) {
    ChartHost host({.candles = daily_candles(500)});
    EXPECT_EQ(host.read().chart_state.offset, 403.0);
    EXPECT_EQ(host.read().chart_state.visible_bars, 100u);

    host.cx.simulate_click_on(host.window, "chart_interactive_area");
    host.cx.simulate_keystrokes(host.window, "g");
    EXPECT_TRUE(host.read().show_grid);
    host.update([](ChartPanel& p, ChartPanel::Cx&) {
        p.chart_state.visible_bars = 80;
        p.chart_state.offset = 10;
        p.chart_state.follow_live = false;
    });
    host.cx.simulate_keystrokes(host.window, "l");
    EXPECT_EQ(host.read().chart_state.offset, 423.0);
    EXPECT_TRUE(host.read().chart_state.follow_live);
    host.cx.simulate_keystrokes(host.window, "f");
    EXPECT_EQ(host.read().chart_state.visible_bars, 100u);
    EXPECT_EQ(host.read().chart_state.offset, 403.0);

    int opened = 0;
    host.update([&](ChartPanel& p, ChartPanel::Cx&) { p.open_indicators = [&](pui::Window&, pui::App&) { ++opened; }; });
    host.cx.simulate_keystrokes(host.window, "i");
    EXPECT_EQ(opened, 1);
}

}  // namespace
