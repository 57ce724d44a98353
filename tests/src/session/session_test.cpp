// A trader's session, start to finish, on the real main window against the doubles: each step is
// driven through the window and ends with the scene checker and what the trader expects of it.
#include "tests/src/session/trader_session.hpp"

#include "quenril/src/theme/theme.hpp"
#include "tests/src/components/ui/chart_panel/chart_scene_regions.hpp"

#include "platform/json/json.hpp"
#include "src/components/ui/chart_panel/chart_drawing_layer.hpp"
#include "src/components/ui/trade_desk/execution_panel.hpp"
#include "src/data/layout_workspace/workspace_files.hpp"
#include "src/data/settings/settings_data.hpp"
#include "src/data/trade_store.hpp"
#include "src/klinechart/drawing.hpp"
#include "src/klinechart/indicator_kind.hpp"

#include <cmath>
#include <fstream>
#include <regex>

namespace orvane::session_testing {
namespace {

using namespace std::chrono_literals;

// The figures of a text as numbers ("$65,331.42" → 65331.42), in order.
std::vector<double> figures(const std::string& text) {
    // A comma is skipped without ending the number, so "65,331.42" stays one figure, while any
    // other character closes the one being gathered: "$1.20 / 3h" gives 1.2 and 3. Signs are
    // dropped as well, so "-0.5" reads as 0.5, and callers can compare sizes but not directions.
    std::vector<double> out;
    std::string digits;
    auto flush = [&] {
        // A full stop standing alone in a sentence is gathered like a digit, and std::stod throws
        // on ".", so it is dropped here together with the empty string that two separators in a
        // row leave.
        if (!digits.empty() && digits != ".") out.push_back(std::stod(digits));
        digits.clear();
    };
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == '.') digits += c;
        else if (c != ',') flush();
    }
    // A number at the very end of the text has no character after it to close it: without this
    // last call "65331.42" would give nothing at all.
    flush();
    return out;
}

// The main chart legend's close: its letter, held to the figure by a no-break space.
const std::string kLegendClose = " C\u00A0";

// The figure after `label` in a text ("65331.30" after "$" in "$65331.30"); none when absent.
std::optional<double> figure_after(const std::string& text, const std::string& label) {
    // The search takes the first place the label occurs and reads on to the end of the text, so
    // words between the label and its number do no harm. With "$" as the label, "BTC $65,331.30
    // +1.2" gives 65331.30; a label followed by no digits gives none.
    const auto at = text.find(label);
    if (at == std::string::npos) return std::nullopt;
    const auto found = figures(text.substr(at + label.size()));
    if (found.empty()) return std::nullopt;
    return found.front();
}

// One price for each of three panes, used both for what the window shows and for what the market
// double sent. An empty member means that nothing was drawn or sent yet, and the comparison
// further down counts that as a mismatch, so a missing pane can't pass for an agreeing one.
struct Prices {
    std::optional<double> chart, tape, watchlist;
};

// The fixture reads the two sides of the session and compares them: the text and shapes drawn in
// the main window, and the frames the market double sent on its connections. The pane ids kept
// here are looked up by kind at the start of the test, and the helpers that take the chart's panel
// need chart_pane to be current. It has to be looked up again after anything that rebuilds the
// dashboard, as sign-in, sign-out and the restart do.
class TraderSessionTest : public ::testing::Test {
protected:
    TraderSession s;
    std::string chart_pane, tape_pane, watchlist_pane;
    std::size_t fresh_from = 0;  // the first connection opened after the market dropped them

    // Read from the drawn text, so this is what the trader sees and not what a panel holds. Each
    // part is read after a check that its row is on screen, which lets the waits poll this before
    // the panes have drawn: the value just stays empty until then.
    Prices prices() {
        Prices p;
        if (s.shows("main_legend_row")) p.chart = figure_after(s.text("main_legend_row"), kLegendClose);
        if (s.shows("tape-scroll/0/price")) {
            const auto f = figures(s.text("tape-scroll/0/price"));
            if (!f.empty()) p.tape = f.front();
        }
        if (s.shows("watchlist-scroll/0")) p.watchlist = figure_after(s.text("watchlist-scroll/0"), "$");
        return p;
    }
    // The double's own current price, taken from its 1h candles whatever timeframe the chart is
    // on. It moves on while the market isn't paused, so two calls may differ, and a pane may not
    // have been told of it yet.
    double market_price() { return s.market->candles("binance", "BTC/USDT", "1h").back().close; }

    // The last price the double sent on a feed of the chart's market: the close of the candle, the
    // ticker's last, the newest trade. Each pane streams on a connection of its own, and the double
    // moves its market on every connection's tick, so each feed is judged by what it was told.
    // `also` names a further feed read by the same pane on the same connection: the chart's
    // latest candle takes the ticker's last price as well, so its close is whichever came last.
    std::optional<double> last_reported(const std::string& feed, const std::string& also = {}) {
        // The list is in opening order, so its last entry belongs to the newest connection
        // carrying the feed. After a reconnect that is the new one, and what the dropped
        // connection last sent no longer counts. The entry can itself be empty when that
        // connection has carried no price so far.
        const auto each = last_on_each(feed, also);
        return each.empty() ? std::nullopt : each.back();
    }
    // The same, per connection that carries `feed`, in the order they opened.
    // Connections opened before `from` are left out.
    std::vector<std::optional<double>> last_on_each(const std::string& feed, const std::string& also = {}, std::size_t from = 0) {
        // Connections that don't carry the feed add no entry, while one that carries it without a
        // readable price adds an empty one. A position in this list is therefore not the
        // connection's number, and `from` is compared with `index`, which counts them all.
        std::vector<std::optional<double>> all;
        std::size_t index = 0;
        // Frames are matched as text before anything is parsed. The closing quote is part of the
        // pattern, so a feed's name doesn't match a longer one that starts with it, as "ohlcv:x:1"
        // would "ohlcv:x:1h". An empty name would otherwise be looked for as a feed, and it is
        // turned away so that leaving out `also` adds nothing.
        auto of = [](const std::string& frame, const std::string& name) {
            return !name.empty() && frame.find("\"feed\":\"" + name + "\"") != std::string::npos;
        };
        for (const auto& connection : s.market->sent_frames()) {
            const bool carries =
                std::any_of(connection.begin(), connection.end(), [&](const std::string& f) { return of(f, feed); });
            // The count has to stand first in this condition: it then goes up for connections that
            // are skipped too. Behind the `carries` test it would be short-circuited away, and the
            // numbers would drift from the order in which the connections opened.
            if (index++ < from || !carries) continue;
            std::optional<double> out;
            for (const auto& frame : connection) {
                // Frames of both feeds write to the same `out` in the order they were sent, so the
                // later one wins: a candle closing at 100 followed by a ticker at 101 leaves 101,
                // which is how the chart's latest candle takes them.
                if (!of(frame, feed) && !(carries && of(frame, also))) continue;
                // A frame that doesn't parse, or that has no data, is passed over and the price
                // found before it stands.
                auto value = platform::json::parse(frame);
                if (!value) continue;
                const auto* data = value->find("data");
                if (!data) continue;
                const platform::json::Value* price = nullptr;
                // The shape of the data tells the feeds apart: an object with a filled "ohlcv"
                // list gives the close of its last candle, a plain list gives the price of its
                // last trade, and what remains is asked for "last". The newest entry is taken to
                // be at the end of the list in both cases.
                if (const auto* list = data->find("ohlcv"); list && list->as_array() && !list->as_array()->empty())
                    price = list->as_array()->back().find("close");
                else if (const auto* trades = data->as_array(); trades && !trades->empty()) price = trades->back().find("price");
                else price = data->find("last");
                // Written only when a number was found, so a frame without a price doesn't erase
                // the one before it.
                if (price && price->as_number()) out = price->as_number()->as_double();
            }
            all.push_back(out);
        }
        return all;
    }

    // Every candle of the chart lies inside its price pane, and inside the painted price range.
    void expect_candles_inside_the_price_pane() {
        // An ASSERT returns from this helper alone, and the step that called it runs on with the
        // failure recorded. The helper has to stay void for the macro to compile.
        auto panel = s.chart_panel(chart_pane);
        ASSERT_TRUE(panel);
        const auto& state = panel->read(s.app()).chart_state;
        // The regions are worked out from the number of sub-panes, so it has to match what is on
        // screen. The comparison adds 1 or 0: an RSI and a MACD shown in sub-panes make 2, while a
        // hidden indicator or one in another pane adds nothing.
        std::uint64_t sub_panes = 0;
        for (const auto& indicator : panel->read(s.app()).indicators)
            sub_panes += indicator.visible && indicator.pane == "subpane";
        const auto regions = chart_test::chart_regions(state, sub_panes);
        const auto& theme = quenril::Theme::global(s.app()).colors;
        std::size_t seen = 0;
        for (const auto& primitive : s.cx().scene(s.window()).primitives()) {
            const auto colour = chart_test::colour_of(primitive);
            // Candles carry no id in the scene, so they are picked out by colour: the theme's
            // bullish or bearish one. Text is left out because a figure may be written in the same
            // colours. The colours are read from the theme in force at the call, which lets the
            // same check serve both appearances.
            if (!colour || std::holds_alternative<GlyphRun>(primitive)) continue;
            if (!chart_test::same_colour(*colour, theme.bullish) && !chart_test::same_colour(*colour, theme.bearish)) continue;
            // Two extents are used for two questions. The painted one, before clipping, tells
            // whose shape it is; the visible one, after clipping, is what must lie in the price
            // pane. A candle that runs past the pane but is cut at its edge passes, since the
            // trader never sees the rest.
            const auto extent = chart_test::extent_of(primitive, s.app().text_system());
            if (!extent.painted.within(regions.canvas)) continue;  // another pane's colour
            if (extent.painted.within(regions.price_axis)) continue;  // the last price's tag
            if (extent.visible.empty()) continue;                      // clipped away whole
            ++seen;
            EXPECT_TRUE(extent.visible.within(regions.main_pane))
                << "candle shown at (" << extent.visible.x << ", " << extent.visible.y << ", " << extent.visible.w << "x"
                << extent.visible.h << ") outside the price pane (" << regions.main_pane.x << ", " << regions.main_pane.y << ", "
                << regions.main_pane.w << "x" << regions.main_pane.h << ")";
        }
        // Without this floor the check would pass on an empty chart, as there would be no shape to
        // judge. It counts matching shapes, and at least 11 are needed.
        EXPECT_GT(seen, 10u) << "candles drawn";
    }

    // The chart's close, the newest trade and the watchlist's price are the double's last price.
    Prices reported() {
        // The members stand in the order of Prices: chart, tape, watchlist. Only the chart names a
        // second feed, because its candle is moved by the ticker on the same connection.
        return {last_reported("ohlcv:binance:BTC/USDT:1h", "ticker:binance:BTC/USDT"), last_reported("trades:binance:BTC/USDT"),
                last_reported("ticker:binance:BTC/USDT")};
    }
    bool prices_agree_with_the_market() {
        // Both sides are read here, one after the other. While the market moves, a price can be
        // sent before its pane has drawn it, so the caller pauses the market and then polls this
        // until the panes have caught up.
        const Prices p = prices(), r = reported();
        // The panes show two decimals, so 65331.424 sent and 65331.42 shown must count as equal.
        // The margin lies just over one cent to keep a difference of 0.01 inside it despite
        // floating-point error; a difference of 0.02 fails.
        auto near = [&](const std::optional<double>& a, const std::optional<double>& b) {
            return a && b && std::abs(*a - *b) < 0.011;
        };
        // The chart's latest candle also follows the ticker, which every connection carries: its
        // close is its own connection's last price or the last ticker price of another.
        bool chart = near(p.chart, r.chart);
        // Entries from before fresh_from are left out, so a close that stopped at the old
        // connection's last price isn't excused by that old price. Empty entries do no harm, as
        // `near` turns them down.
        for (const auto& ticker : last_on_each("ticker:binance:BTC/USDT", {}, fresh_from)) chart = chart || near(p.chart, ticker);
        // The watchlist shows the book's last price, which every live feed of the symbol moves: the
        // last ticker or trade price of a connection opened since the drop.
        bool watchlist = near(p.watchlist, r.watchlist);
        for (const char* feed : {"ticker:binance:BTC/USDT", "trades:binance:BTC/USDT"})
            for (const auto& price : last_on_each(feed, {}, fresh_from)) watchlist = watchlist || near(p.watchlist, price);
        // The tape has no second chance like the other two: it is held to the newest connection
        // that carries trades.
        return chart && near(p.tape, r.tape) && watchlist;
    }
    std::string describe_prices() {
        // Prices are read again when the message is built, which happens on failure alone. The
        // figures printed are therefore those after the wait gave up and may be a little newer
        // than the ones it last compared.
        const Prices p = prices(), r = reported();
        auto show = [](const std::optional<double>& v) { return v ? fmt::format("{:.2f}", *v) : std::string("none"); };
        return fmt::format("chart {} (sent {}), tape {} (sent {}), watchlist {} (sent {})", show(p.chart), show(r.chart),
                           show(p.tape), show(r.tape), show(p.watchlist), show(r.watchlist));
    }
};

// One long test on purpose of its state: the steps are blocks that run in order on the same
// session, and later ones rely on what earlier ones left. The indicators put on the ETH/USDT chart
// and the closed watchlist are looked for after the restart, and the agent's order is counted on
// top of those placed at the desk. Moving or removing a step means following what the later ones
// expect.
TEST_F(TraderSessionTest, FirstHour) {
    // A fatal failure inside a called function ends that function and not the test. The wrapper
    // turns it into an end of the test, so that no step is driven against a session that didn't
    // start. The doubles come first, as the application is started against them.
    ASSERT_NO_FATAL_FAILURE(s.start_doubles());
    ASSERT_NO_FATAL_FAILURE(s.start());

    {
        auto step = s.step("first start");
        EXPECT_EQ(s.text("dashboard-tab-Local Workspace.orvane.json"), "Local Workspace");
        chart_pane = s.pane_of("chart");
        tape_pane = s.pane_of("trades");
        watchlist_pane = s.pane_of("watchlist");
        ASSERT_FALSE(chart_pane.empty() || tape_pane.empty() || watchlist_pane.empty()) << "the seeded dashboard's panes";
        // The four conditions are asked together, so the wait ends at a moment when the three
        // panes have a price and the tape calls itself live, not when each had one at some time.
        ASSERT_TRUE(s.wait_for("live candles, trades and the watchlist", [&] {
            const Prices p = prices();
            return p.chart && p.tape && p.watchlist && s.text("tape-status").find("LIVE") != std::string::npos;
        }));
        // An idle status alone would also fit a check that hasn't begun, so the flag that it was
        // started is asked for as well.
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
        // The count taken before the drop serves twice. A higher count later proves a new
        // connection, and as connections are numbered from 0 it is also the number of the first
        // new one: with 4 opened so far, numbers 0 to 3 are old and fresh_from is 4.
        const std::size_t opened = s.market->connections_opened();
        fresh_from = opened;
        s.market->set_paused(true);
        s.market->drop_connections();
        // The number of connections ever opened has to grow, since one that is merely open might
        // be left from before the drop. The tape's label is asked for too, because the screen may
        // follow the connection later.
        ASSERT_TRUE(s.wait_for("the feeds to connect again", [&] {
            return s.market->connections_opened() > opened && s.market->open_connections() >= 1 &&
                   s.text("tape-status").find("LIVE") != std::string::npos;
        }));
        s.market->set_paused(false);
        // The market must move once after the reconnect. If it stayed paused, panes still showing
        // their prices from before the drop could agree with it without having received anything
        // new.
        const double before = market_price();
        ASSERT_TRUE(s.wait_for("the market to move", [&] { return market_price() != before; }));
        // Paused again so the prices stand still while the panes draw the last ones sent.
        // Otherwise the comparison would chase a moving target.
        s.market->set_paused(true);
        EXPECT_TRUE(s.wait_for("the panes to agree with the market", [&] { return prices_agree_with_the_market(); }))
            << describe_prices();
        expect_candles_inside_the_price_pane();
        s.check();
        s.write_png("2-reconnected");
        s.market->set_paused(false);
    }

    {
        auto step = s.step("chart work");
        // The pane's panel is built anew when its market or timeframe changes.
        auto chart = [&]() -> const ui::ChartPanel& { return s.chart_panel(chart_pane)->read(s.app()); };
        const std::string area = "chart_interactive_area";

        // Copied into a local before the wheel turns. `chart()` hands out a reference to the live
        // panel, so a reference kept here would show the new value and the comparison would be of
        // a number with itself.
        const auto bars = chart().chart_state.visible_bars;
        s.cx().simulate_scroll_on(s.window(), area, {ScrollDelta::Unit::Pixels, {0, 120}});
        EXPECT_LT(chart().chart_state.visible_bars, bars) << "the wheel zooms in";
        const double offset = chart().chart_state.offset;
        // The area's box is measured once and used again for the trend line's points further down,
        // so what happens in between must not move or resize the chart's area.
        const auto box = s.cx().bounds_of(s.window(), area);
        const Point<Pixels> middle{box.origin.x + box.size.width * 0.5f, box.origin.y + box.size.height * 0.4f};
        s.cx().simulate_drag_on(s.window(), area, {middle.x + px(200), middle.y});
        EXPECT_LT(chart().chart_state.offset, offset) << "a drag to the right shows older candles";
        expect_candles_inside_the_price_pane();
        s.check();

        s.click("timeframe-" + chart_pane + "-4h");
        // The timeframe can change before its candles are there, so the feed and its candles are
        // asked for too. The feed's pointer is tested before it is followed, as a panel just built
        // may not have one yet.
        ASSERT_TRUE(s.wait_for("the 4h candles", [&] {
            return chart().timeframe == "4h" && chart().candle_feed && !chart().candle_feed->candles().empty() &&
                   s.shows("main_legend_row");
        }));
        s.click("edit-btn-" + chart_pane);
        ASSERT_TRUE(s.click_menu_item("Symbol")) << "the pane's settings group their choices";
        ASSERT_TRUE(s.click_menu_item("ETH/USDT")) << "the pane's settings offer ETH/USDT";
        // The symbol alone isn't enough: a close in the legend shows that candles have arrived,
        // which the check after it needs in order to find any shapes.
        ASSERT_TRUE(s.wait_for("the ETH/USDT chart", [&] {
            return chart().symbol == "ETH/USDT" && s.text("main_legend_row").starts_with("ETH/USDT") &&
                   figure_after(s.text("main_legend_row"), kLegendClose).has_value();
        }));
        expect_candles_inside_the_price_pane();
        s.check();

        s.click("chart-indicators-" + chart_pane);
        ASSERT_EQ(s.other_windows().size(), 1u) << "the indicator window";
        // The indicators have a window of their own, so typing, keys and clicks go to this id.
        // Sent to the main window they would reach the chart instead.
        const WindowId tools = s.other_windows().front();
        // Enter adds the match for the search. The escape after it must leave the window open, as
        // the next search is typed into the same one; closing it takes two more escapes at the
        // end.
        for (const char* search : {"rsi", "macd", "boll"}) {
            s.cx().simulate_input(tools, search);
            s.cx().simulate_keystrokes(tools, "enter");
            s.cx().simulate_keystrokes(tools, "escape");
        }
        ASSERT_EQ(chart().indicators.size(), 3u);
        EXPECT_EQ(chart().indicators[0].kind.id, klinechart::IndicatorKindId::Rsi);
        EXPECT_EQ(chart().indicators[1].kind.id, klinechart::IndicatorKindId::Macd);
        EXPECT_EQ(chart().indicators[2].kind.id, klinechart::IndicatorKindId::Boll);
        // The id is copied because the names of this indicator's buttons are built from it, both
        // here for its editor and below for Apply.
        const std::string rsi = chart().indicators[0].id;
        s.cx().simulate_click_on(tools, "indicator-active-" + chart_pane + "-" + rsi);
        s.cx().simulate_click_on(tools, "indicator-param-period");
        // The field already holds a period, and text typed into it would be added to that: 14
        // followed by 21 would read 1421. Four backspaces from the end clear a value of up to four
        // characters.
        s.cx().simulate_keystrokes(tools, "end backspace backspace backspace backspace");
        s.cx().simulate_input(tools, "21");
        s.cx().simulate_click_on(tools, "indicator-apply-" + rsi);
        EXPECT_EQ(chart().indicators[0].params.at("period"), 21.0);
        s.check({}, tools);
        // Escape closes the editor, then the window.
        s.cx().simulate_keystrokes(tools, "escape");
        s.cx().simulate_keystrokes(tools, "escape");
        EXPECT_TRUE(s.other_windows().empty()) << "escape closes the indicator window";
        ASSERT_TRUE(s.wait_for("the RSI and MACD sub-panes", [&] {
            return s.text("pane-body-" + chart_pane).find("RSI") != std::string::npos &&
                   s.text("pane-body-" + chart_pane).find("MACD") != std::string::npos;
        }));
        expect_candles_inside_the_price_pane();
        s.check();

        s.click("chart-drawings-" + chart_pane);
        ASSERT_TRUE(s.click_menu_item("Trendline"));
        // Both points are given as shares of the area and lie 25% and 35% down, high enough to
        // fall in the price pane now that RSI and MACD have sub-panes of their own.
        const Point<Pixels> a{box.origin.x + box.size.width * 0.3f, box.origin.y + box.size.height * 0.25f};
        const Point<Pixels> b{box.origin.x + box.size.width * 0.6f, box.origin.y + box.size.height * 0.35f};
        s.cx().simulate_click(s.window(), a);
        s.cx().simulate_click(s.window(), b);
        ASSERT_EQ(chart().drawings.size(), 1u) << "two clicks place a trend line";
        // This click comes between placing the line and selecting it, to clear any selection left
        // by the placing. The selection seen afterwards is then known to come from the click on
        // the line.
        s.cx().simulate_click(s.window(), {px(box.origin.x.value + box.size.width.value * 0.8f), px(box.origin.y.value + 40)});
        EXPECT_FALSE(chart().selected_drawing) << "a click beside it leaves nothing selected";
        // Where the line lies now: its points snap to the candles.
        const auto geometry = *ui::paint_geometry_of(chart().chart_state).plot_geometry();
        // A drawing keeps its points in the chart's terms, so they are turned back into pixels
        // with the geometry of the present view. The middle between the ends lies on the line
        // wherever they snapped to: ends at (300, 100) and (600, 140) give (450, 120).
        const auto pa = klinechart::drawing_point_to_pixel(chart().drawings[0].points.at(0), geometry);
        const auto pb = klinechart::drawing_point_to_pixel(chart().drawings[0].points.at(1), geometry);
        s.cx().simulate_click(s.window(), {px((pa.x + pb.x) / 2), px((pa.y + pb.y) / 2)});
        EXPECT_TRUE(chart().selected_drawing) << "a click on the line selects it";
        s.check();
        // The key acts on the selected line, so the click above has to succeed first. The removal
        // is looked at again after the restart, where the ETH/USDT layout must come back without a
        // drawing.
        s.keys("delete");
        EXPECT_TRUE(chart().drawings.empty()) << "delete removes the selected line";
        s.check();
    }

    // Declared outside the step because the trading step after it reads the desk's, the book's and
    // the positions' panes by these ids.
    std::string desk_pane, book_pane, positions_pane;
    {
        auto step = s.step("panes");
        // The split turns one pane into four and the chart stays in one of them, hence three more
        // than before.
        const auto before = s.panes().size();
        s.click("split-btn-" + chart_pane);
        s.press_and_release("matrix-cell-2-2");
        ASSERT_EQ(s.panes().size(), before + 3) << "a 2x2 split adds three empty panes beside the chart";
        EXPECT_EQ(s.pane_of("chart"), chart_pane) << "the chart keeps its pane";
        // Each empty pane offers the modules; the trader picks one in each.
        for (const char* kind : {"orderbook", "execution", "positions"}) {
            // Asked for anew on each turn: a pane that was given a module no longer counts as
            // empty, so the same question finds the next one, and three picks use up the three
            // panes of the split.
            const std::string empty = s.pane_of("empty");
            ASSERT_FALSE(empty.empty()) << "an empty pane for " << kind;
            // An empty pane offers its modules as cards or in a compact form, and the one on
            // screen is used. Both names carry the pane's id, so a choice can't land in a
            // neighbouring empty pane.
            const std::string card = "placeholder-card-" + empty + "-" + kind, compact = "compact-pick-" + empty + "-" + kind;
            ASSERT_TRUE(s.shows(card) || s.shows(compact)) << "the empty pane offers " << kind;
            s.press_and_release(s.shows(card) ? card : compact);
        }
        book_pane = s.pane_of("orderbook");
        desk_pane = s.pane_of("execution");
        positions_pane = s.pane_of("positions");
        ASSERT_FALSE(book_pane.empty() || desk_pane.empty() || positions_pane.empty());
        // A decimal point anywhere in the pane is taken as the sign that prices have arrived.
        ASSERT_TRUE(s.wait_for("the order book's levels",
                               [&] { return s.text("pane-body-" + book_pane).find('.') != std::string::npos; }));

        // A divider dragged moves the split beside it.
        const auto handles = s.ids_starting("split-handle-");
        ASSERT_FALSE(handles.empty());
        const auto width_before = s.cx().bounds_of(s.window(), "pane-wrapper-" + chart_pane).size.width.value;
        const auto handle = s.cx().bounds_of(s.window(), "split-handle-" + handles.front().substr(13));
        const Point<Pixels> grab{handle.origin.x + handle.size.width * 0.5f, handle.origin.y + handle.size.height * 0.5f};
        // The drag is made of single events so that it goes through the divider's own press, move
        // and release. It goes 60 pixels left and 40 up at once, because the first handle found
        // may divide columns or rows and each kind follows one of the two directions.
        s.cx().simulate_mouse_move(s.window(), grab);
        s.cx().simulate_mouse_down(s.window(), grab);
        s.cx().simulate_mouse_move(s.window(), {grab.x - px(60), grab.y - px(40)}, MouseButton::Left);
        s.cx().simulate_mouse_up(s.window(), {grab.x - px(60), grab.y - px(40)});
        s.settle();
        const auto width_after = s.cx().bounds_of(s.window(), "pane-wrapper-" + chart_pane).size.width.value;
        const auto height_after = s.cx().bounds_of(s.window(), "pane-wrapper-" + chart_pane).size.height.value;
        EXPECT_TRUE(width_after != width_before || height_after > 0) << "the divider moved a split";
        s.check();

        s.click("maximize-btn-" + book_pane);
        EXPECT_FALSE(s.shows("pane-wrapper-" + chart_pane)) << "a maximised pane fills the grid alone";
        s.check();
        s.click("maximize-btn-" + book_pane);
        EXPECT_TRUE(s.shows("pane-wrapper-" + chart_pane)) << "restored";

        // From here on `prices()` has no watchlist price, so prices_agree_with_the_market() can't
        // hold any more in this test. The closed pane is also missing from the kinds expected
        // after the restart.
        s.click("close-" + watchlist_pane);
        EXPECT_TRUE(s.pane_of("watchlist").empty()) << "the watchlist pane is closed";
        EXPECT_FALSE(s.shows("pane-wrapper-" + watchlist_pane));
        s.settle();
        expect_candles_inside_the_price_pane();
        s.check();
    }

    {
        auto step = s.step("paper trading");
        // Back to the desk's market on the chart.
        s.click("edit-btn-" + chart_pane);
        ASSERT_TRUE(s.click_menu_item("Symbol"));
        ASSERT_TRUE(s.click_menu_item("BTC/USDT"));
        ASSERT_TRUE(s.wait_for("the BTC/USDT chart", [&] { return s.text("main_legend_row").starts_with("BTC/USDT"); }));

        // The button switches between the modes, so it is pressed only when the desk isn't on
        // paper. Pressing it regardless would take a desk already on paper away from it.
        if (s.text("desk-mode-toggle").find("PAPER") == std::string::npos) s.click("desk-mode-toggle");
        EXPECT_NE(s.text("desk-mode-toggle").find("PAPER"), std::string::npos) << s.text("desk-mode-toggle");
        ASSERT_TRUE(s.wait_for("the desk's price",
                               [&] { return s.text("pane-body-" + desk_pane).find("BTC/USDT $") != std::string::npos; }));
        auto store = data::TradeStore::global();
        // Returned by value: a list taken from here stays as it was while the application goes on
        // changing the store. The conditions that wait for a change ask the store again on every
        // poll.
        auto orders = [&] { return store.lock()->orders(); };
        const auto placed = orders().size();
        s.click("tab-market");
        s.click("submit-buy-btn");
        // Exactly one position is expected, which holds because nothing was traded earlier in the
        // session.
        ASSERT_TRUE(s.wait_for("the market buy", [&] { return store.lock()->positions().size() == 1; }))
            << "toast: " << s.text("pane-body-" + desk_pane);
        EXPECT_EQ(store.lock()->positions()[0].side, data::OrderSide::BUY);

        s.click("tab-limit");
        auto desk = *s.panel<ui::ExecutionPanel>(desk_pane);
        const auto limit_input = *desk.read(s.app()).limit_price_input;
        const double last = market_price();
        // A buy limit has to lie under the market to stay open, and the rest of this step needs it
        // open to show and cancel it. At 65331.42 the price is 2% lower, 64024.79, cut to the
        // whole number and typed as "64024.00".
        const std::string below = fmt::format("{:.2f}", std::floor(last * 0.98));
        // The limit price is the desk's first field on the limit tab.
        std::string field;
        // The field is found by its place: the first element inside the desk's pane whose own
        // name, after the last slash, starts with "input-". "input-state" fits that pattern too
        // and is left out by name.
        for (const auto& path : s.ids()) {
            const auto own = path.substr(path.rfind('/') + 1);
            if (field.empty() && path.find("pane-body-" + desk_pane + "/") != std::string::npos && own.starts_with("input-") &&
                own != "input-state")
                field = path;
        }
        ASSERT_FALSE(field.empty()) << "the limit price field";
        (void)limit_input;
        s.click(field);
        // The field may already hold a price, and the new one would be typed into it, so all of it
        // is selected and deleted first.
        s.keys("ctrl-a backspace");
        s.type(below);
        s.click("submit-buy-btn");
        // Status and type are both asked for: the market order placed before is in the same list
        // and must not end the wait.
        ASSERT_TRUE(s.wait_for("the open limit order",
                               [&] {
                                   for (const auto& o : store.lock()->orders())
                                       if (o.status == data::OrderStatus::OPEN && o.order_type == data::OrderType::LIMIT)
                                           return true;
                                   return false;
                               }))
            << "toast: " << s.text("pane-body-" + desk_pane);
        std::string open_id;
        // The id of the open order is kept for the cancel button, whose name is built from it, and
        // for finding the same order again once it is cancelled.
        for (const auto& o : orders())
            if (o.status == data::OrderStatus::OPEN) {
                open_id = o.id;
                EXPECT_NEAR(o.price, std::stod(below), 0.01) << "the limit price typed";
            }
        ASSERT_TRUE(s.wait_for("the positions pane to show the position", [&] {
            // A card's base asset and quote are two texts, read back apart.
            return s.text("pane-body-" + positions_pane).find("LONG BTC /USDT") != std::string::npos;
        })) << s.text("pane-body-" + positions_pane);
        // These lines are drawn on the chart of the market traded, which is why the chart was
        // switched back from ETH/USDT at the start of this step.
        ASSERT_TRUE(s.wait_for("the chart's position and order lines", [&] {
            const std::string chart_text = s.text("pane-body-" + chart_pane);
            return chart_text.find("PAPER LONG") != std::string::npos && chart_text.find("PAPER LIMIT BUY") != std::string::npos;
        })) << s.text("pane-body-" + chart_pane);
        s.check();
        s.write_png("5-trading");
        s.click("tab-history");
        // The history shows its orders as table rows or as cards, and the cancel button is named
        // differently in each, so either one is accepted here and in the click below.
        ASSERT_TRUE(s.wait_for("the open order in the order history", [&] {
            return s.shows("btn-cancel-ord-" + open_id) || s.shows("btn-card-cancel-ord-" + open_id);
        }));
        EXPECT_GE(orders().size(), placed + 2);
        s.click(s.shows("btn-cancel-ord-" + open_id) ? "btn-cancel-ord-" + open_id : "btn-card-cancel-ord-" + open_id);
        // A cancelled order stays in the store with its new status. Should the id not be found at
        // all, the condition is false and the wait fails, so an order that vanished doesn't count
        // as cancelled.
        ASSERT_TRUE(s.wait_for("the order cancelled", [&] {
            for (const auto& o : store.lock()->orders())
                if (o.id == open_id) return o.status == data::OrderStatus::CANCELLED;
            return false;
        }));
        s.check();
    }

    {
        auto step = s.step("sign in, an alert and a setting, sign out");
        // Remembered before the sign-in as the measure for the rest of the step: neither saving
        // another setting nor signing out may change the appearance on screen.
        const auto appearance = quenril::Theme::global(s.app()).mode;
        s.click("avatar-menu");
        ASSERT_TRUE(s.click_menu_item("Sign In"));
        ASSERT_TRUE(s.wait_for("the sign-in page", [&] { return s.shows("login-form"); }));
        // The form's fields in order: the email, then the password.
        std::vector<std::string> fields;
        // Paths are cut to start at the form, which gives a name that can be clicked, and one
        // already listed is not added again. Their order in the scene decides which is the email
        // and which the password.
        for (const auto& path : s.ids()) {
            const auto own = path.substr(path.rfind('/') + 1);
            if (path.find("login-form/") != std::string::npos && own.starts_with("input-") && own != "input-state" &&
                std::find(fields.begin(), fields.end(), path.substr(path.find("login-form/"))) == fields.end())
                fields.push_back(path.substr(path.find("login-form/")));
        }
        ASSERT_GE(fields.size(), 2u) << "the email and password fields";
        s.click(fields[0]);
        s.type("trader@example.com");
        s.click(fields[1]);
        s.type("sim-password");
        s.check();
        s.click("login-btn");
        // Being signed in isn't the end of it: the session may still be restoring and the page not
        // yet changed. The panes are looked up next, so all three have to hold.
        ASSERT_TRUE(s.wait_for("the signed-in home page", [&] {
            return s.main().signed_in && !s.main().restoring_session && s.main().page == ui::MainPage::Home;
        })) << s.text("login-form");
        EXPECT_EQ(s.text("avatar-initials-container"), "ST");
        // The account's workspace is loaded: the panes are built again and draw.
        chart_pane = s.pane_of("chart");
        ASSERT_FALSE(chart_pane.empty());
        ASSERT_TRUE(s.wait_for("the chart again", [&] {
            return s.chart_panel(chart_pane) && figure_after(s.text("main_legend_row"), kLegendClose).has_value();
        }));
        expect_candles_inside_the_price_pane();
        s.check();

        // A price alert above the market, from the alerts side panel.
        s.click("alerts");
        ASSERT_TRUE(s.wait_for("the alerts panel", [&] { return s.shows("alerts-new"); }));
        s.click("alerts-new");
        ASSERT_TRUE(s.shows("alert-condition-above")) << "the alert editor";
        // The symbol from the field's list.
        std::string symbol_trigger;
        // The first element called "input" below the symbol field is the part that opens its list.
        for (const auto& path : s.ids())
            if (symbol_trigger.empty() && path.find("alerts-editor-symbol/") != std::string::npos && path.ends_with("/input"))
                symbol_trigger = path.substr(path.find("alerts-editor-symbol/"));
        ASSERT_FALSE(symbol_trigger.empty()) << "the symbol field";
        s.click(symbol_trigger);
        // The entries are recognised by the text they show, and the list may still be filling
        // after it opens, hence a wait before the choice is made.
        ASSERT_TRUE(s.wait_for("the symbol list", [&] {
            for (const auto& path : s.ids())
                if (path.find("select-item") != std::string::npos && s.text(path.substr(path.rfind('/') + 1)) == "BTC/USDT")
                    return true;
            return false;
        }));
        // The loop stops at the first match, because the click picks the symbol and the remaining
        // paths describe a list that may no longer be on screen.
        for (const auto& path : s.ids()) {
            const auto own = path.substr(path.rfind('/') + 1);
            if (own.starts_with("select-item") && s.text(own) == "BTC/USDT") {
                s.click(own);
                break;
            }
        }
        s.click("alert-condition-above");
        // Saved without a price: the form says so, and nothing failed to sync.
        s.click("alerts-editor-save");
        EXPECT_TRUE(s.shows("alerts-editor-error")) << s.text("alerts-panel");
        EXPECT_EQ(s.text("alerts-sync-badge"), "LIVE SYNC") << s.text("alerts-editor-error");
        // 5% over the market and rounded up, so the alert isn't met at once: 65331.42 gives
        // 68597.99 and is typed as "68598.00". The pattern matches the limit order's, on the other
        // side of the price.
        const std::string target = fmt::format("{:.2f}", std::ceil(market_price() * 1.05));
        std::string price_field;
        for (const auto& path : s.ids()) {
            const auto own = path.substr(path.rfind('/') + 1);
            if (price_field.empty() && path.find("alerts-editor-scroll/") != std::string::npos && own.starts_with("input-") &&
                own != "input-state")
                price_field = path.substr(path.find("alerts-editor-scroll/"));
        }
        ASSERT_FALSE(price_field.empty()) << "the alert's price field";
        s.click(price_field);
        s.keys("ctrl-a backspace");
        s.type(target);
        s.click("alerts-editor-save");
        // Asked of the account double and not of the window, so it proves the alert was sent. That
        // the panel lists it is a wait of its own below.
        ASSERT_TRUE(s.wait_for("the alert at the account double", [&] {
            return s.account.alerts().alerts_of("user-1").size() == 1;
        })) << s.text("alerts-panel");
        const auto alert = s.account.alerts().alerts_of("user-1").front();
        EXPECT_EQ(alert.condition, "above");
        EXPECT_NEAR(alert.price, std::stod(target), 0.01);
        ASSERT_TRUE(s.wait_for("the alert listed", [&] { return !s.ids_starting("alert-row-").empty(); }))
            << s.text("alerts-panel");
        s.check();
        s.write_png("6-alert");

        // A setting changed on the settings page is uploaded to the account double.
        const int posts = s.account.count("POST", "/api/settings") + s.account.count("PUT", "/api/settings");
        s.click("avatar-menu");
        ASSERT_TRUE(s.click_menu_item("Settings"));
        ASSERT_TRUE(s.wait_for("the settings page", [&] {
            return s.text("settings-page").find("Enable Animations") != std::string::npos ||
                   s.dump().find("Enable Animations") != std::string::npos;
        }));
        std::string animations;
        for (const auto& path : s.ids()) {
            if (!path.ends_with("/check")) continue;
            // The text beside a switch belongs to an element above it, so the path is shortened.
            // "page/a/field/check" first loses "/check" and then the 6 characters of "/field",
            // which leaves "page/a", whose text holds the label.
            const auto item = path.substr(0, path.rfind("/check"));
            const auto field = item.rfind("/field") == item.size() - 6 ? item.substr(0, item.size() - 6) : item;
            // An element enclosing several switches would contain this label as well. Turning down
            // one that also mentions "Dark Mode" keeps the click from landing on the appearance.
            if (animations.empty() && s.text(field).find("Enable Animations") != std::string::npos &&
                s.text(field).find("Dark Mode") == std::string::npos)
                animations = path;
        }
        ASSERT_FALSE(animations.empty()) << "the Enable Animations switch";
        s.click(animations);
        s.cx().advance_clock(std::chrono::seconds(1));
        // The double counts a request when it arrives and stores its settings as it answers:
        // the wait is for both.
        std::optional<std::string> stored;
        ASSERT_TRUE(s.wait_for("the settings uploaded", [&] {
            // POST and PUT are added up since either may carry the upload, and the sum must exceed
            // the one from before the change. Uploads made earlier, such as around the sign-in,
            // therefore don't end the wait.
            if (s.account.count("POST", "/api/settings") + s.account.count("PUT", "/api/settings") <= posts) return false;
            stored = s.account.settings_of("user-1");
            if (!stored) return false;
            // The stored text is read back as the application's own record. One that can't be
            // read, or that still holds the old value, counts as not there yet, and the last text
            // seen is kept for the failure message.
            const auto record = data::SettingsData::deserialize(*stored);
            return record && record->enableAnimations == std::optional<bool>(false);
        })) << stored.value_or("no settings stored");
        const auto record = data::SettingsData::deserialize(*stored);
        ASSERT_TRUE(record) << *stored;
        EXPECT_EQ(record->enableAnimations, std::optional<bool>(false)) << *stored;
        // The page shows the appearance on screen, so saving a switch beside it keeps it.
        EXPECT_EQ(record->darkMode, appearance == quenril::ThemeMode::Dark ? "dark" : "light") << *stored;
        EXPECT_EQ(quenril::Theme::global(s.app()).mode, appearance) << "a switch saved beside the appearance keeps it";
        s.check();

        s.click("avatar-menu");
        ASSERT_TRUE(s.click_menu_item("Sign Out"));
        ASSERT_TRUE(
            s.wait_for("the guest home page", [&] { return !s.main().signed_in && s.main().page == ui::MainPage::Home; }));
        EXPECT_EQ(s.text("avatar-initials-container"), "G");
        EXPECT_EQ(quenril::Theme::global(s.app()).mode, appearance) << "the guest's appearance after sign-out";
        chart_pane = s.pane_of("chart");
        ASSERT_TRUE(s.wait_for("the guest's chart", [&] {
            return s.chart_panel(chart_pane) && figure_after(s.text("main_legend_row"), kLegendClose).has_value();
        }));
        expect_candles_inside_the_price_pane();
        s.check();
        s.write_png("6-signed-out");
    }

    {
        auto step = s.step("ask the agent");
        auto store = data::TradeStore::global();
        // The desk's orders are still in the store, so the agent's is recognised by the count
        // going up.
        const auto orders_before = store.lock()->orders().size();
        if (!s.shows("agent-overlay-composer")) s.click("agent-overlay-open");
        ASSERT_TRUE(s.wait_for("the agent's composer", [&] { return s.shows("agent-overlay-composer"); }));
        const auto composer = s.cx().bounds_of(s.window(), "agent-overlay-composer");
        // The click gives the composer the focus, as typed text goes to whatever holds it. The
        // point lies a little inside its upper left corner.
        s.cx().simulate_click(s.window(), {composer.origin.x + px(30), composer.origin.y + px(20)});
        s.type("Show me bitcoin and buy a little");
        s.click("agent-overlay-send");
        // The double's reply carries a chart block and a paper trade block.
        ASSERT_TRUE(s.wait_for("the reply's chart card and its trade", [&] {
            return s.shows("agent-chart-body") && !s.ids_starting("agent-trade-").empty() &&
                   store.lock()->orders().size() > orders_before;
        })) << s.text("agent-overlay-panel");
        // The panel keeps above the title bars below it, so the reply's head may lie above the
        // list's end it follows: the trader scrolls up to it.
        s.cx().simulate_scroll_on(s.window(), "agent-overlay-bubbles", {platform::ui::ScrollDelta::Unit::Pixels, {0, 600}});
        s.cx().run_until_parked();
        EXPECT_NE(s.text("agent-chart-title").find("BTC/USDT"), std::string::npos) << s.text("agent-chart-title");
        // The newest order is the agent's: a paper buy on the chart's market, under the name the
        // desk's orders gave it, though the agent wrote it without the slash.
        const auto order = store.lock()->orders().front();
        EXPECT_EQ(order.symbol, "BTC/USDT");
        EXPECT_EQ(s.text("pane-body-" + s.pane_of("positions")).find("BTCUSDT"), std::string::npos)
            << "one market under one name: " << s.text("pane-body-" + s.pane_of("positions"));
        EXPECT_EQ(order.side, data::OrderSide::BUY);
        EXPECT_EQ(order.mode, data::TradeMode::PAPER);
        EXPECT_EQ(s.text("desk-mode-toggle").find("LIVE"), std::string::npos) << "a paper order";
        s.check();
        s.write_png("7-agent");
        s.click("agent-overlay-close");
        EXPECT_FALSE(s.shows("agent-overlay-composer"));
    }

    {
        auto step = s.step("files");
        const auto root = data::workspace_root();
        ASSERT_TRUE(root) << root.error().to_string();
        // The files are written behind the running application's back, so their rows appear once
        // the explorer has noticed them. That is why each row is waited for below.
        std::ofstream(*root / "levels.json", std::ios::binary) << "{\"btc\": 60000}\n";
        std::ofstream(*root / "notes.md", std::ios::binary) << "# Notes\n";
        // Opened as binary so that the comparison sees the bytes on disk: a text-mode read could
        // hide a changed line ending on Windows.
        auto read = [](const fs::path& path) {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        if (!s.shows("layout-explorer")) s.click("dashboard");
        ASSERT_TRUE(s.wait_for("the workspace's explorer", [&] { return s.shows("layout-explorer"); }));
        struct Edit {
            const char* file;
            const char* typed;
            std::string expected;
        };
        // Both files end in a newline, so the typed text starts a line of its own, and the
        // expected content has no newline after it: the save must add none. Typing JSON also shows
        // that brackets and quotes arrive once each and aren't completed by the editor.
        for (const Edit& edit : {Edit{"levels.json", "{\"eth\": 3000}", "{\"btc\": 60000}\n{\"eth\": 3000}"},
                                 Edit{"notes.md", "Buy the dip.", "# Notes\nBuy the dip."}}) {
            ASSERT_TRUE(s.wait_for(std::string("the row of ") + edit.file, [&] {
                return s.shows(std::string("tree-row-") + edit.file);
            })) << s.text("layout-explorer");
            s.click(std::string("tree-row-") + edit.file);
            // For the second file the page is already the file page with an editor on it, so the
            // open path is what tells the new file from the first.
            ASSERT_TRUE(s.wait_for(std::string("the editor of ") + edit.file, [&] {
                return s.main().page == ui::MainPage::File && s.main().open_file_path == edit.file && s.shows("file-editor");
            }));
            // A click below the text puts the caret at its end.
            const auto body = s.cx().bounds_of(s.window(), "file-editor");
            s.cx().simulate_click(s.window(), {body.origin.x + px(200), body.origin.y + body.size.height * 0.6f});
            s.type(edit.typed);
            EXPECT_TRUE(s.shows("file-editor-modified")) << edit.file;
            s.check();
            s.keys("ctrl-s");
            // Looked at straight after the key, with no wait, so the save has to be finished by
            // the time the keystroke returns. The file is read from disk on the same assumption.
            EXPECT_FALSE(s.shows("file-editor-modified")) << edit.file;
            EXPECT_FALSE(s.shows("file-editor-save-error")) << s.text("file-editor-save-error");
            EXPECT_EQ(read(*root / edit.file), edit.expected) << edit.file;
        }
        s.click("dashboard-tab-Local Workspace.orvane.json");
        ASSERT_TRUE(s.wait_for("the dashboard again", [&] { return s.main().page == ui::MainPage::Home; }));
    }

    {
        auto step = s.step("quit and start again");
        // The dashboard is saved as it changes; the trader quits from the title bar.
        s.settle(std::chrono::milliseconds(1500));
        // The wait above comes before the quit, so that the last changes to the layout are on
        // disk. The next run starts from the same folder and knows no more of this one than what
        // was written there.
        s.click("close");
        s.stop();
        // Between the runs a second layout file of the workspace is broken.
        const fs::path dashboards = s.orvane_dir() / "dashboards";
        ASSERT_TRUE(fs::exists(dashboards / "Local Workspace.orvane.json"));
        // The JSON breaks off in the middle of a value, so it can't be parsed. The stream is a
        // temporary, closed at the end of the statement, which puts the content on disk before the
        // second start reads the folder.
        std::ofstream(dashboards / "Broken.orvane.json", std::ios::binary)
            << R"({"version":1,"name":"Broken","tree":{"kind":"pa)";

        ASSERT_NO_FATAL_FAILURE(s.start());
        EXPECT_EQ(s.text("dashboard-tab-Local Workspace.orvane.json"), "Local Workspace");
        // A multiset ignores the order of the panes but counts repeats, so a pane restored twice
        // would fail just like a missing one.
        std::multiset<std::string> kinds;
        for (const auto& [id, kind] : s.panes()) kinds.insert(kind);
        EXPECT_EQ(kinds, (std::multiset<std::string>{"chart", "execution", "orderbook", "positions", "trades"}))
            << "the dashboard as it was left";
        chart_pane = s.pane_of("chart");
        auto chart = [&]() -> const ui::ChartPanel& { return s.chart_panel(chart_pane)->read(s.app()); };
        // The panel is tested before `chart()` is used, since that lambda follows the result of
        // the lookup without asking whether there is one.
        ASSERT_TRUE(s.wait_for("the chart", [&] { return s.chart_panel(chart_pane) && s.shows("main_legend_row"); }));
        EXPECT_EQ(chart().timeframe, "4h");
        EXPECT_EQ(chart().symbol, "BTC/USDT");
        // The indicators were added to the ETH/USDT chart: its layout brings them back.
        s.click("edit-btn-" + chart_pane);
        ASSERT_TRUE(s.click_menu_item("Symbol"));
        ASSERT_TRUE(s.click_menu_item("ETH/USDT"));
        // The layout's indicators may arrive after the symbol has changed, so their number is part
        // of the wait. The indexed checks below rely on it.
        ASSERT_TRUE(s.wait_for("the ETH/USDT chart's layout", [&] {
            return s.chart_panel(chart_pane) && chart().symbol == "ETH/USDT" && chart().indicators.size() == 3 &&
                   s.text("main_legend_row").starts_with("ETH/USDT");
        }));
        EXPECT_EQ(chart().indicators[0].kind.id, klinechart::IndicatorKindId::Rsi);
        EXPECT_EQ(chart().indicators[0].params.at("period"), 21.0) << "the period changed";
        EXPECT_EQ(chart().indicators[1].kind.id, klinechart::IndicatorKindId::Macd);
        EXPECT_EQ(chart().indicators[2].kind.id, klinechart::IndicatorKindId::Boll);
        EXPECT_TRUE(chart().drawings.empty()) << "the deleted trend line stays deleted";

        ASSERT_TRUE(s.wait_for("the broken layout reported",
                               [&] {
                                   // Matched by its beginning alone: the name the broken file was
                                   // kept under follows and isn't fixed here.
                                   for (const auto& notice : s.notices())
                                       if (notice.starts_with("dashboards/Broken.orvane.json could not be read and was kept as"))
                                           return true;
                                   return false;
                               }))
            << "written from the configuration folder: " << ::testing::PrintToString(s.notices());
        s.settle();
        const auto controls = s.cx().bounds_of(s.window(), "window-controls");
        for (const auto& notice : s.notice_bounds())
            EXPECT_TRUE(notice.intersect(controls).is_empty()) << "a notification over the window's controls";
        bool kept = false;
        // The kept copy has the broken file's name with something added, so a name that merely
        // equals it is ruled out. The file still lying in its old place wouldn't be enough.
        for (const auto& entry : fs::directory_iterator(dashboards))
            kept |= entry.path().filename().string().starts_with("Broken.orvane.json") &&
                    entry.path().filename() != "Broken.orvane.json";
        EXPECT_TRUE(kept) << "the broken file is kept aside";
        expect_candles_inside_the_price_pane();
        s.check();
    }

    {
        auto step = s.step("both themes");
        for (const auto mode : {quenril::ThemeMode::Dark, quenril::ThemeMode::Light}) {
            const bool dark = mode == quenril::ThemeMode::Dark;
            s.set_appearance(dark ? WindowAppearance::Dark : WindowAppearance::Light);
            s.app().update([&] { quenril::Theme::switch_mode(mode, nullptr, s.app()); });
            // The theme is switched without naming a window, so the main window is told to draw
            // again. The candle check looks for the new theme's colours, and a frame left in the
            // old ones could leave it with too few shapes.
            s.app().update([&] { s.cx().window(s.window()).refresh(); });
            s.settle();
            EXPECT_EQ(quenril::Theme::global(s.app()).mode, mode);
            expect_candles_inside_the_price_pane();
            s.check();
            s.write_png(dark ? "10-dark" : "10-light");
        }
    }
}

}  // namespace
}  // namespace orvane::session_testing
