// A trader's session, start to finish, on the real main window against the doubles: each step is
// driven through the window and ends with the scene checker and what the trader expects of it.
#include "tests/src/session/trader_session.hpp"

#include "tests/src/components/ui/chart_panel/chart_scene_regions.hpp"
#include "quenril/src/theme/theme.hpp"

#include "platform/json/json.hpp"

#include <cmath>
#include <regex>

namespace orvane::session_testing {
namespace {

using namespace std::chrono_literals;

// The figures of a text as numbers ("$65,331.42" → 65331.42), in order.
std::vector<double> figures(const std::string& text) {
    std::vector<double> out;
    std::string digits;
    auto flush = [&] {
        if (!digits.empty() && digits != ".") out.push_back(std::stod(digits));
        digits.clear();
    };
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == '.') digits += c;
        else if (c != ',') flush();
    }
    flush();
    return out;
}

// The figure after `label` in a text ("C 65331.30" after "C "); none when absent.
std::optional<double> figure_after(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) return std::nullopt;
    const auto found = figures(text.substr(at + label.size()));
    if (found.empty()) return std::nullopt;
    return found.front();
}

struct Prices {
    std::optional<double> chart, tape, watchlist;
};

class TraderSessionTest : public ::testing::Test {
protected:
    TraderSession s;
    std::string chart_pane, tape_pane, watchlist_pane;

    Prices prices() {
        Prices p;
        if (s.shows("main_legend_row")) p.chart = figure_after(s.text("main_legend_row"), " C ");
        if (s.shows("tape-scroll/0/price")) {
            const auto f = figures(s.text("tape-scroll/0/price"));
            if (!f.empty()) p.tape = f.front();
        }
        if (s.shows("watchlist-scroll/0")) p.watchlist = figure_after(s.text("watchlist-scroll/0"), "$");
        return p;
    }
    double market_price() { return s.market->candles("binance", "BTC/USDT", "1h").back().close; }

    // The last price the double sent on a feed of the chart's market: the close of the candle, the
    // ticker's last, the newest trade. Each pane streams on a connection of its own, and the double
    // moves its market on every connection's tick, so each feed is judged by what it was told.
    std::optional<double> last_reported(const std::string& feed) {
        std::optional<double> out;
        for (const auto& connection : s.market->sent_frames()) {
            for (const auto& frame : connection) {
                if (frame.find("\"feed\":\"" + feed + "\"") == std::string::npos) continue;
                auto value = platform::json::parse(frame);
                if (!value) continue;
                const auto* data = value->find("data");
                if (!data) continue;
                const platform::json::Value* price = nullptr;
                if (const auto* list = data->find("ohlcv"); list && list->as_array() && !list->as_array()->empty())
                    price = list->as_array()->back().find("close");
                else if (const auto* trades = data->as_array(); trades && !trades->empty()) price = trades->back().find("price");
                else price = data->find("last");
                if (price && price->as_number()) out = price->as_number()->as_double();
            }
        }
        return out;
    }

    // Every candle of the chart lies inside its price pane, and inside the painted price range.
    void expect_candles_inside_the_price_pane() {
        auto panel = s.chart_panel(chart_pane);
        ASSERT_TRUE(panel);
        const auto& state = panel->read(s.app()).chart_state;
        const auto regions = chart_test::chart_regions(state, panel->read(s.app()).indicators.size() > 0 ? 0 : 0);
        const auto& theme = quenril::Theme::global(s.app()).colors;
        std::size_t seen = 0;
        for (const auto& primitive : s.cx().scene(s.window()).primitives()) {
            const auto colour = chart_test::colour_of(primitive);
            if (!colour || std::holds_alternative<GlyphRun>(primitive)) continue;
            if (!chart_test::same_colour(*colour, theme.bullish) && !chart_test::same_colour(*colour, theme.bearish)) continue;
            const auto extent = chart_test::extent_of(primitive, s.app().text_system());
            if (!extent.painted.within(regions.canvas)) continue;  // another pane's colour
            if (extent.painted.within(regions.price_axis)) continue;  // the last price's tag
            ++seen;
            EXPECT_TRUE(extent.painted.within(regions.main_pane))
                << "candle at y " << extent.painted.y << ".." << extent.painted.bottom() << " outside the price pane "
                << regions.main_pane.y << ".." << regions.main_pane.bottom();
        }
        EXPECT_GT(seen, 10u) << "candles drawn";
    }

    // The chart's close, the newest trade and the watchlist's price are the double's last price.
    Prices reported() {
        return {last_reported("ohlcv:binance:BTC/USDT:1h"), last_reported("trades:binance:BTC/USDT"),
                last_reported("ticker:binance:BTC/USDT")};
    }
    bool prices_agree_with_the_market() {
        const Prices p = prices(), r = reported();
        auto near = [&](const std::optional<double>& a, const std::optional<double>& b) { return a && b && std::abs(*a - *b) < 0.011; };
        return near(p.chart, r.chart) && near(p.tape, r.tape) && near(p.watchlist, r.watchlist);
    }
    std::string describe_prices() {
        const Prices p = prices(), r = reported();
        auto show = [](const std::optional<double>& v) { return v ? fmt::format("{:.2f}", *v) : std::string("none"); };
        return fmt::format("chart {} (sent {}), tape {} (sent {}), watchlist {} (sent {})", show(p.chart), show(r.chart),
                           show(p.tape), show(r.tape), show(p.watchlist), show(r.watchlist));
    }
};

TEST_F(TraderSessionTest, FirstHour) {
    ASSERT_NO_FATAL_FAILURE(s.start_doubles());
    ASSERT_NO_FATAL_FAILURE(s.start());

    {
        auto step = s.step("first start");
        EXPECT_EQ(s.text("dashboard-tab-Local Workspace.orvane.json"), "Local Workspace");
        chart_pane = s.pane_of("chart");
        tape_pane = s.pane_of("trades");
        watchlist_pane = s.pane_of("watchlist");
        ASSERT_FALSE(chart_pane.empty() || tape_pane.empty() || watchlist_pane.empty()) << "the seeded dashboard's panes";
        ASSERT_TRUE(s.wait_for("live candles, trades and the watchlist", [&] {
            const Prices p = prices();
            return p.chart && p.tape && p.watchlist && s.text("tape-status").find("LIVE") != std::string::npos;
        }));
        ASSERT_TRUE(s.wait_for("the update check to find no update", [&] {
            return s.main().update_manager->status().is<data::UpdateStatus::Idle>() && s.main().update_check_started;
        }));
        for (const auto& id : s.ids()) {
            EXPECT_EQ(id.find("error"), std::string::npos) << "an error on screen: " << id;
        }
        EXPECT_FALSE(s.shows("update-banner")) << s.text("update-banner");
        expect_candles_inside_the_price_pane();
        s.check();
    }

    {
        auto step = s.step("the market pauses and the feeds reconnect");
        const std::size_t opened = s.market->connections_opened();
        s.market->set_paused(true);
        s.market->drop_connections();
        ASSERT_TRUE(s.wait_for("the feeds to connect again", [&] {
            return s.market->connections_opened() > opened && s.market->open_connections() >= 1 &&
                   s.text("tape-status").find("LIVE") != std::string::npos;
        }));
        s.market->set_paused(false);
        const double before = market_price();
        ASSERT_TRUE(s.wait_for("the market to move", [&] { return market_price() != before; }));
        s.market->set_paused(true);
        EXPECT_TRUE(s.wait_for("the panes to agree with the market", [&] { return prices_agree_with_the_market(); }))
            << describe_prices();
        expect_candles_inside_the_price_pane();
        s.check();
        s.write_png("2-reconnected");
        s.market->set_paused(false);
    }
}

}  // namespace
}  // namespace orvane::session_testing
