/*
 * Opens chart panels in a test window and checks what they draw, which history they ask for and
 * what they write to the layout folder. A test fills a ChartHost's candle feed, changes the panel
 * or the feed, lets virtual time pass, and then reads the panel's fields, the painted scene or the
 * stored layout. The feed is changed from outside the panel, so a redraw usually has to follow
 * before the panel reacts. Timed behaviour is probed one step before its limit and again at it.
 * The trade store and the shared alerts are global to the process, so tests that fill them use a
 * symbol of their own or empty them at the end.
 */
#include "tests/src/components/ui/chart_panel/chart_host.hpp"

#include "platform/time/time.hpp"
#include "quenril/src/chart/candlestick_labels.hpp"
#include "src/chart/persistence.hpp"
#include "src/data/alerts/shared_alerts.hpp"
#include "src/data/market_records_json.hpp"
#include "src/data/trade_store.hpp"
#include "tests/support/cut_marks.hpp"
#include "tests/support/panel_window.hpp"
#include "tests/support/scene_checker.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <tuple>

namespace {

using namespace chart_test;
using namespace std::chrono_literals;

// Each case gets a fresh window, so no state of one screen leaks into the next. The last two cases
// differ in the candles alone: the same error takes over an empty chart but leaves a chart with
// candles on screen.
TEST(ChartPanelScreens, StatusScreensUntilTheFirstCandle) {
    struct Case {
        const char* name;
        std::string rest;
        std::optional<std::string> error;
        bool candles;
        std::string title;  // "" when the chart shows
        std::string detail;
    };
    // The guest case is told from the loading one by its service URL, which is two blanks here: a
    // URL of spaces counts as none configured.
    const Case cases[] = {
        {"loading", "http://127.0.0.1:9", {}, false, "LOADING MARKET DATA", "BTC/USDT \u00b7 1d"},
        {"guest",
         "  ",
         {},
         false,
         "NO DATA FETCHED",
         "Guest session: no API service URL configured. Configure in Settings to stream candles."},
        {"error", "http://127.0.0.1:9", "HTTP 500", false, "CONNECTION ERROR", "HTTP 500"},
        {"error with candles", "http://127.0.0.1:9", "HTTP 500", true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChartHost host({.candles = c.candles ? daily_candles(10) : std::vector<OhlcvCandle>{}, .rest = c.rest});
        if (c.error) {
            // The error is put into the feed behind the panel's back, so the update that follows
            // asks for a redraw; without it the texts read below could still be those of the
            // loading screen.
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

// The offset is the index of the bar at the left edge. Following the live edge puts it at count -
// visible + 3, which leaves three empty slots after the newest bar: 500 - 100 + 3 = 403.
TEST(ChartPanelView, FollowsTheLiveEdgeAndAnswersItsKeys) {
    ChartHost host({.candles = daily_candles(500)});
    EXPECT_EQ(host.read().chart_state.offset, 403.0);
    EXPECT_EQ(host.read().chart_state.visible_bars, 100u);

    // The click gives the chart the keyboard; the keystrokes sent afterwards go to whatever holds
    // the focus.
    host.cx.simulate_click_on(host.window, "chart_interactive_area");
    host.cx.simulate_keystrokes(host.window, "g");
    EXPECT_TRUE(host.read().show_grid);
    // Moves the view away from the live edge with another zoom, so that the two keys below have
    // something to restore and their effects can be told apart.
    host.update([](ChartPanel& p, ChartPanel::Cx&) {
        p.chart_state.visible_bars = 80;
        p.chart_state.offset = 10;
        p.chart_state.follow_live = false;
    });
    host.cx.simulate_keystrokes(host.window, "l");
    // "l" goes back to the live edge but keeps the zoom of 80 bars: 500 - 80 + 3 = 423.
    EXPECT_EQ(host.read().chart_state.offset, 423.0);
    EXPECT_TRUE(host.read().chart_state.follow_live);
    host.cx.simulate_keystrokes(host.window, "f");
    // "f" resets the zoom as well, so the view is again the 100 bars at 403 that the chart opened
    // with.
    EXPECT_EQ(host.read().chart_state.visible_bars, 100u);
    EXPECT_EQ(host.read().chart_state.offset, 403.0);

    int opened = 0;
    host.update([&](ChartPanel& p, ChartPanel::Cx&) { p.open_indicators = [&](pui::Window&, pui::App&) { ++opened; }; });
    host.cx.simulate_keystrokes(host.window, "i");
    EXPECT_EQ(opened, 1);
}

// A history loader that records its calls and keeps their senders for the test to answer.
struct Pages {
    // Entry i here and entry i of `senders` belong to the same call, as long as a test does not
    // clear one of the two.
    std::vector<std::int64_t> until;
    std::vector<platform::runtime::mpsc::Sender<orvane::ui::HistoryDone>> senders;
    // The loader captures `this`, so the object has to stay where it is for as long as the panel
    // may ask for a page.
    void attach(ChartHost& host) {
        host.update([&](ChartPanel& p, ChartPanel::Cx&) {
            p.request_history = [this](std::int64_t t, platform::runtime::mpsc::Sender<orvane::ui::HistoryDone> done) {
                until.push_back(t);
                // Holding the sender keeps the page under way from the panel's side. A test ends
                // it by sending a result or by destroying the sender, which closes the channel.
                senders.push_back(std::move(done));
            };
        });
    }
};

// Draws the panel again and waits for a layout write it started.
void repaint(ChartHost& host) {
    host.update([](ChartPanel&, ChartPanel::Cx& cx) { cx.notify(); });
    host.settle();
}

// Covers one page from request to arrival: asked for near the left end, not asked for twice while
// it is under way, and merged without moving the bars on screen.
TEST(ChartPanelHistory, PagesNearTheOldestCandleAndKeepsTheBarsInView) {
    ChartHost host({.candles = daily_candles(500)});
    Pages pages;
    pages.attach(host);
    repaint(host);
    EXPECT_TRUE(pages.until.empty()) << "the view is far from the oldest candle";

    // Read before the merge below puts older candles in front; both the expected request and the
    // page that answers it are derived from this time.
    const std::int64_t oldest = host.feed->candles().front().timestamp;
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) {
        p.chart_state.follow_live = false;
        p.chart_state.offset = 15.0;
        cx.notify();
    });
    // The page ends 1 ms before the oldest candle held, so it cannot bring that candle a second
    // time.
    ASSERT_EQ(pages.until, std::vector{oldest - 1});
    repaint(host);
    EXPECT_EQ(pages.until.size(), 1u) << "one page at a time";

    // The page brings 200 older candles: the same bars stay in view.
    host.feed->merge_history(daily_candles(200, oldest - kDay));
    (void)pages.senders[0].try_send({});
    // The 200 older candles shift each index by 200, so the offset has to go from 15 to 215 to
    // show the same bars. At 215 the view is no longer near the oldest candle, so no second page
    // is asked for.
    repaint(host);
    EXPECT_EQ(host.read().chart_state.offset, 215.0);
    EXPECT_EQ(pages.until.size(), 1u);
}

// An empty page may be a passing failure, so the panel tries again, but no more than three times
// for the same oldest candle. In virtual time the requests come at 0, 15 and 30 s, and none
// follows at 45 s.
TEST(ChartPanelHistory, ThreeEmptyPagesStopPagingUntilTheOldestCandleChanges) {
    ChartHost host({.candles = daily_candles(50)});
    Pages pages;
    pages.attach(host);
    // Standing still at the very left keeps the wish for older bars alive, so what holds a request
    // back in the loop is the wait or the count, not the view.
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) {
        p.chart_state.follow_live = false;
        p.chart_state.offset = 0.0;
        cx.notify();
    });
    for (std::size_t page = 1; page <= 3; ++page) {
        ASSERT_EQ(pages.until.size(), page);
        pages.senders.clear();  // the loader found nothing and dropped its sender
        repaint(host);
        // Together with the 1 ms further down this makes exactly 15 s, so the limit is checked
        // from both sides. The repaint after each step gives the panel its chance to ask.
        host.advance(14'999ms);
        repaint(host);
        EXPECT_EQ(pages.until.size(), page) << "no page sooner than 15 s after the last";
        host.advance(1ms);
        repaint(host);
    }
    EXPECT_EQ(pages.until.size(), 3u);
    // A much longer wait does not bring the paging back: after three empty pages time alone no
    // longer counts.
    host.advance(60s);
    repaint(host);
    EXPECT_EQ(pages.until.size(), 3u);

    // One candle a day older than the oldest gives the feed a new front, which starts the count of
    // empty pages afresh, and the next draw asks for a fourth page.
    host.feed->merge_history(daily_candles(1, host.feed->candles().front().timestamp - kDay));
    repaint(host);
    EXPECT_EQ(pages.until.size(), 4u);
}

// The reload waits 1500 ms after the chart has noticed the bar. The callback here just counts, so
// the test sees the delay and not the fetch itself.
TEST(ChartPanelLive, NewBarReloadsTheLatestHistoryAfterASecondAndAHalf) {
    ChartHost host({.candles = daily_candles(20)});
    int reloads = 0;
    host.update([&](ChartPanel& p, ChartPanel::Cx&) { p.on_new_bar = [&] { ++reloads; }; });
    // This draw lets the panel take note of the newest time. The 5 s that follow are well beyond
    // the delay, so a reload wrongly started by the first list would show up in the count.
    repaint(host);
    host.advance(5s);
    EXPECT_EQ(reloads, 0) << "the first list only sets the newest time";

    // The host's newest candle opens today, so one opening tomorrow is a new bar and not an update
    // of the last one.
    host.feed->merge_history(daily_candles(1, today_ms() + kDay));
    repaint(host);
    host.advance(1499ms);
    EXPECT_EQ(reloads, 0);
    host.advance(1ms);
    EXPECT_EQ(reloads, 1);
}

// A chart's countdown and a clock both change on the wall clock's second. An idle window with
// both draws one frame a second, at the second, showing the new second in both: the clock's wait
// and the chart's quarter-second check meet there, however far the wall clock's seconds lie from
// the instants the program started on.
TEST(ChartPanelLive, TheCountdownAndAClockChangeTogetherInOneFrameAtTheSecond) {
    constexpr std::int64_t kHour = 3'600'000;
    // Rounded down to the full hour, since hourly bars open there: at 14:25 this is 14:00.
    const std::int64_t hour = platform::time::unix_now_ms() / kHour * kHour;  // the bars end in this hour
    std::vector<OhlcvCandle> candles;
    // Twenty-four bars, from 23 hours back up to the current hour. The last one is still open, and
    // its end, `hour` + `kHour`, is what the countdown runs to.
    for (std::int64_t i = 23; i >= 0; --i) candles.push_back({hour - i * kHour, 65000, 65200, 64900, 65100, 10});
    ChartHost host({.candles = std::move(candles), .timeframe = "1h", .clock = true});
    // The 437 ms put the wall clock's seconds out of step with the 10 ms steps below. The first
    // second is crossed after 57 steps, as 437 + 570 = 1007, so its frame is drawn 7 ms into the
    // second, and so are the later ones.
    host.cx.set_wall_clock_ms(hour + 13 * 60'000 + 437);
    host.advance(2s);  // what waited on the clock as it was has woken

    const auto utc = platform::time::Zone::utc();
    int frames = 0;
    // A thousand steps of 10 ms make ten seconds. Steps without a new frame are passed over, so
    // the count at the end finds both a missed second and an extra frame.
    for (int step = 0; step < 1000; ++step) {
        const auto drawn = host.cx.frame_count(host.window);
        host.cx.advance_clock(10ms);
        if (host.cx.frame_count(host.window) == drawn) continue;
        ++frames;
        const std::int64_t now = host.cx.app().wall_clock_ms();
        SCOPED_TRACE(testing::Message() << "frame at " << utc.format(now, "%H:%M:%S") << " + " << now % 1000 << " ms");
        EXPECT_LT(now % 1000, 10) << "drawn in the step that crossed the second";
        EXPECT_EQ(host.cx.text_of(host.window, "clock-time"), utc.format(now, "%H:%M:%S"));
        // The division drops the part of a second that is left. At 13 min 3.007 s past the hour
        // 2816.993 s remain, so the countdown is made from 2816.
        const std::string countdown = quenril::format_countdown((hour + kHour - now) / 1000);
        // The quotes ask for a drawn text that is the countdown alone, so a longer text that
        // happens to contain the same digits does not pass.
        EXPECT_NE(host.cx.scene_dump(host.window).find('"' + countdown + '"'), std::string::npos) << countdown;
    }
    EXPECT_EQ(frames, 10);
}

// The snapshot is read straight from the panel as JSON. With 1000 candles in the feed it must be
// cut to the newest 120, and its last entry must equal the feed's last candle.
TEST(ChartPanelLive, SnapshotCarriesTheLast120Candles) {
    ChartHost host({.candles = daily_candles(1000)});
    const auto json = host.read().snapshot_json();
    const auto& object = *json.as_object();
    EXPECT_EQ(*object.find("exchange")->as_string(), "binance");
    EXPECT_EQ(*object.find("symbol")->as_string(), "BTC/USDT");
    EXPECT_EQ(*object.find("timeframe")->as_string(), "1d");
    const auto& candles = *object.find("candles")->as_array();
    ASSERT_EQ(candles.size(), 120u);
    EXPECT_EQ(platform::json::to_text(candles.back()),
              platform::json::to_text(platform::json::to_value(host.feed->candles().back())));
    EXPECT_FALSE(*object.find("loading")->as_bool());

    // Read again every half second: a new candle shows at once, an unchanged feed gives the same.
    EXPECT_EQ(platform::json::to_text(host.read().snapshot_json()), platform::json::to_text(json));
    // No redraw comes between this merge and the next read, so the snapshot has to notice the
    // grown feed by itself and cannot lean on what was last drawn.
    host.feed->merge_history(daily_candles(1, host.feed->candles().back().timestamp + kDay));
    const auto grown = host.read().snapshot_json();
    const auto& newest = grown.as_object()->find("candles")->as_array()->back();
    EXPECT_EQ(platform::json::to_text(newest), platform::json::to_text(platform::json::to_value(host.feed->candles().back())));

    // With no candles at all the snapshot still has its "candles" array, which is empty, and
    // reports that it is loading.
    ChartHost empty;
    const auto none = empty.read().snapshot_json();
    EXPECT_TRUE(none.as_object()->find("candles")->as_array()->empty());
    EXPECT_TRUE(*none.as_object()->find("loading")->as_bool());
}

// Where the host's panel stores its layout. The slash of the symbol becomes an underscore, as it
// would otherwise open another folder level. The last argument is a whole file name with its
// extension, not a bare timeframe.
std::filesystem::path layout_file(ChartHost& host, std::string_view timeframe = "1d.json") {
    return host.folder.path() / "charts" / "binance" / "BTC_USDT" / timeframe;
}

TEST(ChartPanelLayout, ABurstOfChangesIsWrittenOnceAfterAQuietHalfSecond) {
    ChartHost host({.candles = daily_candles(50)});
    host.cx.simulate_click_on(host.window, "chart_interactive_area");
    // Three toggles, an odd number, leave the grid on. They fall at 0, 100 and 200 ms and the loop
    // ends at 300 ms, so the 399 ms below reach 499 ms after the last change and the next 1 ms
    // completes the half second. Each change has to restart the wait, or the file would already
    // exist at the first check.
    for (int i = 0; i < 3; ++i) {
        host.cx.simulate_keystrokes(host.window, "g");
        host.advance(100ms);
    }
    host.advance(399ms);
    repaint(host);
    EXPECT_FALSE(std::filesystem::exists(layout_file(host)));
    host.advance(1ms);
    repaint(host);
    EXPECT_TRUE(host.read().show_grid);
    EXPECT_FALSE(host.read().layout_dirty);
    ASSERT_TRUE(std::filesystem::exists(layout_file(host)));
    // No temporary file may stay behind beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(layout_file(host, "1d.json.tmp")));
    const auto saved = orvane::chart::load_chart_layout(host.folder.path(), "binance", "BTC/USDT", "1d");
    EXPECT_TRUE(saved.show_grid);
    EXPECT_FALSE(host.read().layout_dirty);

    // With the file gone, a second write would bring it back, so its absence two seconds later
    // proves that the burst led to a single save.
    std::filesystem::remove(layout_file(host));
    host.advance(2s);
    repaint(host);
    EXPECT_FALSE(std::filesystem::exists(layout_file(host))) << "written once";

    // A new panel of the same market finds it back.
    auto layout = saved;
    layout.drawings = {orvane::klinechart::DrawingInstance::make("draw-1", orvane::klinechart::DrawingTool::Text)};
    layout.drawings[0].points = {{today_ms(), 100.0}};
    layout.manual_price_range = std::array{90.0, 110.0};
    // Written directly to disk past the panel, so what the panel shows after loading can have come
    // from the file alone.
    ASSERT_TRUE(orvane::chart::save_chart_layout(host.folder.path(), layout));
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.load_layout(cx); });
    // The layout is read on the blocking pool, so the fields below are meaningful once settle()
    // has seen the read come back.
    host.settle();
    EXPECT_TRUE(host.read().show_grid);
    EXPECT_EQ(host.read().drawings.size(), 1u);
    EXPECT_FALSE(host.read().price_range_adopted) << "a stored range is the trader's";
    EXPECT_EQ(host.read().hand_price_range(), (std::array{90.0, 110.0}));
}

// The layout stays marked as changed until a write has succeeded. No second change is made here,
// so the save that works in the end is the panel's own retry.
TEST(ChartPanelLayout, AFailedSaveKeepsTheMarkAndTriesAgain) {
    ChartHost host({.candles = daily_candles(50)});
    // The layouts go below a folder of this name. With a plain file in its place the folder cannot
    // be created, and the save fails.
    const auto blocker = host.folder.path() / "charts";
    {
        std::ofstream file(blocker);  // a file where the folder must go
    }
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.toggle_grid(cx); });
    host.advance(500ms);
    repaint(host);
    host.settle();
    EXPECT_TRUE(host.read().layout_dirty);

    std::filesystem::remove(blocker);
    // Another half second after the obstacle is gone is enough for the next attempt; the panel
    // does not give up after the first failure.
    host.advance(500ms);
    repaint(host);
    host.settle();
    EXPECT_FALSE(host.read().layout_dirty);
    EXPECT_TRUE(std::filesystem::exists(layout_file(host)));
}

// The two panels have feeds of their own and share just the layout folder, so whatever one learns
// of the other has travelled through the file.
TEST(ChartPanelLayout, TwoChartsOfOneMarketFollowWhatTheOtherWrote) {
    using orvane::klinechart::DrawingInstance;
    using orvane::klinechart::DrawingTool;
    ChartHost host({.candles = daily_candles(50)});
    auto twin = host.open_twin(daily_candles(50));
    const auto other = [&]() -> const ChartPanel& { return twin.read(host.cx.app()); };
    // Does for the twin what host.update() does for the host's own panel, including the run until
    // the tasks it started are idle.
    const auto change_other = [&](auto f) {
        twin.update(host.cx.app(), [&](ChartPanel& p, ChartPanel::Cx& cx) { f(p, cx); });
        host.cx.run_until_parked();
    };
    // Reads the file anew at each call, so it tells what has reached the disk and not what a panel
    // holds in memory.
    const auto stored = [&] { return orvane::chart::load_chart_layout(host.folder.path(), "binance", "BTC/USDT", "1d"); };

    // The other chart is busy placing a line while this one adds an indicator.
    change_other([](ChartPanel& p, ChartPanel::Cx& cx) { p.arm_tool(DrawingTool::Trendline, cx); });
    // Puts the twin in the middle of a two-point drawing, with one point set. This state lives in
    // the panel and not in the file, so taking over the other chart's layout must not reset it.
    change_other([](ChartPanel& p, ChartPanel::Cx&) {
        p.pending_drawing = orvane::ui::DrawingPlacing{{{today_ms(), 100.0}}, DrawingTool::Trendline};
    });
    std::string rsi;
    // The id returned here is kept, as the removal at the end of the test needs it.
    host.update([&](ChartPanel& p, ChartPanel::Cx& cx) { rsi = p.add_indicator(orvane::klinechart::IndicatorKindId::Rsi, cx); });
    // 600 ms is past the quiet half second, so this chart's change is on disk. The further 250 ms
    // give the other chart time to see the new file and load it.
    host.advance(600ms);
    ASSERT_EQ(stored().indicators.size(), 1u);
    host.advance(250ms);
    ASSERT_EQ(other().indicators.size(), 1u) << "the other chart shows what this one wrote";
    EXPECT_TRUE(std::holds_alternative<orvane::ui::DrawingPlacing>(other().pending_drawing)) << "and keeps its line in hand";

    // What the other chart writes next keeps this one's indicator, and this one shows its line.
    change_other([](ChartPanel& p, ChartPanel::Cx& cx) {
        // Pushing into the vector directly does not tell the panel that its layout changed; the
        // grid toggle after it does, and the save it causes carries the line along.
        p.drawings.push_back(DrawingInstance::make("draw-1", DrawingTool::HorizontalLine));
        p.drawings.back().points = {{today_ms(), 101.0}};
        p.toggle_grid(cx);
    });
    host.advance(600ms);
    host.advance(250ms);
    // The twin wrote last. That the indicator is still in the file shows that it had taken in the
    // other chart's layout before it saved its own, and did not overwrite it.
    EXPECT_EQ(stored().indicators.size(), 1u);
    EXPECT_EQ(stored().drawings.size(), 1u);
    EXPECT_TRUE(host.read().show_grid);
    EXPECT_EQ(host.read().drawings.size(), 1u);

    // An indicator removed here leaves the other chart too, the last one as well.
    host.update([&](ChartPanel& p, ChartPanel::Cx& cx) { p.remove_indicator(rsi, cx); });
    host.advance(600ms);
    host.advance(250ms);
    // An empty list in the file has to be followed like any other content. Were it taken for
    // "nothing stored", the last indicator could never be removed from the other chart.
    EXPECT_TRUE(other().indicators.empty());
    // If loading the other's layout marked this one as changed, the two charts would go on
    // answering each other's writes.
    EXPECT_FALSE(other().layout_dirty) << "following writes nothing back";
}

// In this mode the chart view reports scale changes as events. The test hands the panel such an
// event itself and follows it through the panel's fields into the layout file.
TEST(ChartPanelFullView, ScaleChangesOfTheChartViewAreWrittenToTheLayout) {
    ChartHost host({.candles = daily_candles(50), .full_chart_view = true});
    EXPECT_NO_FATAL_FAILURE(host.cx.bounds_of(host.window, "chart_v2_canvas"));
    quenril::ChartViewEvent event;
    event.kind = quenril::ChartViewEvent::Kind::PriceScaleChanged;
    event.mode = quenril::PriceScaleMode::Percent;
    event.anchor = 95.0;
    event.range = quenril::PriceRange{90.0, 110.0};
    host.update([&](ChartPanel& p, ChartPanel::Cx& cx) { p.on_chart_view_event(event, cx); });
    EXPECT_EQ(host.read().price_scale_mode, "percent");
    EXPECT_EQ(host.read().percent_anchor, 95.0);
    EXPECT_TRUE(host.read().layout_dirty);
    host.advance(650ms);  // the delayed flush writes without a render
    EXPECT_FALSE(host.read().layout_dirty);
    const auto saved = orvane::chart::load_chart_layout(host.folder.path(), "binance", "BTC/USDT", "1d");
    EXPECT_EQ(saved.price_scale_mode, "percent");
    // The range of the event ends up as the layout's manual price range, the same field that a
    // range set by hand is stored in.
    EXPECT_EQ(saved.manual_price_range, (std::array{90.0, 110.0}));

    // The panel compares the event with what it already holds, so a view that repeats its state
    // causes no further writes.
    host.update([&](ChartPanel& p, ChartPanel::Cx& cx) { p.on_chart_view_event(event, cx); });
    EXPECT_FALSE(host.read().layout_dirty) << "the same state again changes nothing";
}

// Goes through the main row's icons with the mouse and checks along the way which actions belong
// to the stored layout: neither hiding the candles nor moving the popup does.
TEST(ChartPanelLegend, IconsOfTheMainRowAndADraggedSettingsPopup) {
    ChartHost host({.candles = daily_candles(300)});
    host.cx.simulate_mouse_move(host.window, host.cx.center_of(host.window, "main_legend_row"));
    host.cx.simulate_click_on(host.window, "main_legend_eye");
    EXPECT_FALSE(host.read().show_main_series);
    EXPECT_FALSE(host.read().layout_dirty) << "hiding the candles is not part of the layout";

    host.cx.simulate_mouse_move(host.window, host.cx.center_of(host.window, "main_legend_row"));
    host.cx.simulate_click_on(host.window, "main_legend_settings");
    ASSERT_EQ(host.read().settings_popup.target, orvane::ui::SettingsPopup::Target::Main);
    EXPECT_EQ(host.cx.text_of(host.window, "chart_settings_popup"), "BTC/USDT Settings \u00d7 Component: main price series");

    // Kept before the drag because the popup's position is checked relative to where it opened,
    // not at a fixed place.
    const float x = host.read().settings_popup.x;
    const auto header = host.cx.center_of(host.window, "chart_settings_header");
    host.cx.simulate_mouse_down(host.window, header);
    // The move carries the pressed left button, which makes it a drag. It goes 50 px to the right
    // and 20 px down, and the horizontal part must arrive in the popup's x unchanged.
    host.cx.simulate_mouse_move(host.window, header + pui::Point<pui::Pixels>{px(50), px(20)}, pui::MouseButton::Left);
    host.cx.simulate_mouse_up(host.window, header + pui::Point<pui::Pixels>{px(50), px(20)});
    EXPECT_FLOAT_EQ(host.read().settings_popup.x, x + 50.0f);
    EXPECT_FALSE(host.read().layout_dirty) << "the popup's place is not stored";

    const auto bars = host.read().chart_state.visible_bars;
    // The popup lies over the chart, where a wheel turn would zoom. It has to keep the event to
    // itself, or scrolling over it would change the number of visible bars.
    host.cx.simulate_scroll_on(host.window, "chart_settings_popup", {pui::ScrollDelta::Unit::Pixels, {0, 100}});
    EXPECT_EQ(host.read().chart_state.visible_bars, bars) << "a wheel over the popup does nothing";
    host.cx.simulate_click_on(host.window, "chart_settings_close");
    EXPECT_EQ(host.read().settings_popup.target, orvane::ui::SettingsPopup::Target::None);
}

// Volume has a legend row with an id and a close handler of its own; closing that row takes the
// indicator itself out of the panel, not just the row.
TEST(ChartPanelLegend, VolumeRowClosesAndIndicatorRowsKeepOneHoverEach) {
    ChartHost host({.candles = daily_candles(300)});
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.toggle_indicator_kind(orvane::klinechart::IndicatorKindId::Vol, cx); });
    ASSERT_TRUE(orvane::testing::shows(host.cx, host.window, "vol_legend_row"));
    // Lets the save caused by switching volume on go through first, so that the mark found after
    // the close can come from the close alone.
    host.advance(650ms);
    ASSERT_FALSE(host.read().layout_dirty);

    host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.on_volume_legend_close(cx); });
    EXPECT_TRUE(std::none_of(host.read().indicators.begin(), host.read().indicators.end(),
                             [](const auto& i) { return i.kind.id == orvane::klinechart::IndicatorKindId::Vol; }));
    EXPECT_TRUE(host.read().layout_dirty) << "a closed volume row is stored with the layout";
    EXPECT_FALSE(orvane::testing::shows(host.cx, host.window, "vol_legend_row"));

    // Enter and leave arrive in any order across rows; a row is hovered once or not at all.
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) {
        p.on_legend_row_hover(1, true, cx);
        p.on_legend_row_hover(1, true, cx);
        p.on_legend_row_hover(0, true, cx);
        p.on_legend_row_hover(1, false, cx);
    });
    EXPECT_EQ(host.read().hovered_legend_rows, std::vector<std::size_t>{0});
}

// The chart publishes its last price to the global trade store, where it must be a price that was
// really traded. The symbol is used by no other test here, so the stored value comes from this
// chart.
TEST(ChartPanelView, HeikinAshiCandlesAreDrawnButTheTradedCloseIsTheChartPrice) {
    auto candles = daily_candles(3);
    // In the order time, open, high, low, close, volume. The traded close of 11 and the averaged
    // close of 10.5 differ, so the two checks below cannot be met by the same number.
    candles.back() = {candles.back().timestamp, 10, 12, 9, 11, 5};
    ChartHost host({.candles = candles, .symbol = "HAX/USDT"});
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.set_style("heikin_ashi", "UTC", cx); });
    EXPECT_EQ(orvane::data::TradeStore::global().lock()->last_price("HAX/USDT"), 11.0);
    const auto legend = host.cx.text_of(host.window, "main_legend_row");
    EXPECT_NE(legend.find("C\u00A010.5000"), std::string::npos) << legend;  // the drawn close: (10 + 12 + 9 + 11) / 4
}

// The 200 bars lie one second apart and span 3 min 19 s. Labels with hours and minutes alone would
// repeat many times over, which is what the last check looks for.
TEST(ChartPanelView, AChartOfSecondsWritesTheSecondsOfItsTimes) {
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto candles = daily_candles(200);
    // Rounds the present down to a full second for the last bar and counts back from there: the
    // first of the 200 opens 199 s earlier.
    for (std::size_t i = 0; i < candles.size(); ++i)
        candles[i].timestamp = now / 1000 * 1000 - static_cast<std::int64_t>(candles.size() - 1 - i) * 1000;
    ChartHost host({.candles = candles, .timeframe = "1s"});
    const auto plot = host.plot();
    // A pointer inside the plot brings up the crosshair, whose time tag on the axis is to be
    // checked with the labels. The position is taken from the plot's real bounds, so it does not
    // depend on the window's layout.
    host.cx.simulate_mouse_move(host.window,
                                {px(plot.origin.x.value + plot.size.width.value * 0.4f), px(plot.origin.y.value + 40)});
    host.cx.run_until_parked();

    // The axis labels and the crosshair's time tag: "12:00:05", "03-05 12:00:25".
    const std::regex clock(R"(^(\d\d-\d\d )?\d\d:\d\d(:\d\d)?$)");
    std::vector<std::string> times;
    for (const auto& primitive : host.cx.scene(host.window).primitives())
        if (const auto* run = std::get_if<pui::GlyphRun>(&primitive); run && std::regex_match(run->text, clock))
            times.push_back(run->text);
    // Without a minimum the loop below would also pass on a chart that draws no times.
    ASSERT_GE(times.size(), 3u);
    for (const auto& time : times) EXPECT_EQ(std::count(time.begin(), time.end(), ':'), 2) << time << " has no seconds";
    // Sorting brings equal texts side by side, which is where adjacent_find looks for them.
    std::sort(times.begin(), times.end());
    EXPECT_EQ(std::adjacent_find(times.begin(), times.end()), times.end()) << "no two times read alike";
}

// From the narrowest chart to a wide one, the legends' figures (the main row's and an
// indicator's) are never cut by the chart's edge:
// they wrap between figures, and a figure with no room for itself ends in "…".
TEST(ChartPanelLegend, EveryWidthShowsTheLegendsFiguresWhole) {
    // Multiplying by 671.3 lifts prices around 100 to about 67,000, so the figures are longer and
    // run out of room sooner on the narrow charts.
    auto candles = daily_candles(40);
    for (auto& c : candles) {
        c.open *= 671.3;
        c.high *= 671.3;
        c.low *= 671.3;
        c.close *= 671.3;
    }
    for (const float w : {60.0f, 80.0f, 100.0f, 120.0f, 140.0f, 170.0f, 200.0f, 260.0f, 320.0f, 480.0f, 1000.0f}) {
        ChartHost host({.candles = candles, .size = {px(w), px(240)}, .layouts = false});
        host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.add_indicator(orvane::klinechart::IndicatorKindId::Ma, cx); });
        const auto legend = host.cx.text_of(host.window, "main_legend_row");
        ASSERT_TRUE(legend.starts_with("BTC/USDT")) << w;
        // The indicator's row must be there even on the narrowest chart; otherwise the search for
        // cut texts would have nothing of it to examine.
        ASSERT_TRUE(orvane::testing::shows(host.cx, host.window, "legend_row_ma-1")) << w;
        EXPECT_THAT(orvane::testing::check_scene(host.cx, host.window), ::testing::IsEmpty()) << w << ": " << legend;
        for (const char* row : {"main_legend_row", "legend_row_ma-1"})
            EXPECT_THAT(orvane::testing::cut_marks(host.cx, host.window, row), ::testing::IsEmpty()) << w << " " << row;
    }
}

// Candles falling from the legend's corner run under its rows. Each row's texts stand on a ground
// of the chart's background painted over the candles (nothing else between the two), as wide as
// the row's own texts, in dark and light: a wick across a "0" cannot make it read "8".
TEST(ChartPanelLegend, EveryRowStandsOnAGroundOverTheCandles) {
    // The shift falls from 3 * 60 = 180 at the first bar to 3 at the last, so the highest candles
    // stand at the left, under the legend. The extra 4 up and down lengthens the wicks, which
    // makes it likelier that one crosses a text.
    auto candles = daily_candles(60);
    for (std::size_t i = 0; i < candles.size(); ++i) {
        const double fall = 3.0 * static_cast<double>(candles.size() - i);
        candles[i].open += fall, candles[i].high += fall + 4, candles[i].low += fall - 4, candles[i].close += fall;
    }
    for (const bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        ChartHost host({.candles = candles, .layouts = false});
        const auto colors = light ? quenril::ThemeColor::default_light() : quenril::ThemeColor::default_dark();
        // The host sets the dark theme while it is built, so the one under test has to replace it
        // afterwards and before the draw that is examined.
        host.cx.app().set_global(quenril::Theme::from_colors(*colors));
        // Starts from an empty list so that the rows are known: volume, a moving average and RSI,
        // in addition to the main row.
        host.update([](ChartPanel& p, ChartPanel::Cx& cx) {
            p.indicators.clear();
            for (const auto kind : {orvane::klinechart::IndicatorKindId::Vol, orvane::klinechart::IndicatorKindId::Ma,
                                    orvane::klinechart::IndicatorKindId::Rsi})
                p.add_indicator(kind, cx);
        });
        host.update([](ChartPanel&, ChartPanel::Cx& cx) { cx.notify(); });
        std::vector<std::string> rows = {"main_legend_row", "vol_legend_row"};
        // Volume is left out here because its row has a fixed id, already in the list; the other
        // rows are named after their indicator. That makes the four expected rows.
        for (const auto& indicator : host.read().indicators)
            if (indicator.kind.id != orvane::klinechart::IndicatorKindId::Vol) rows.push_back("legend_row_" + indicator.id);
        ASSERT_EQ(rows.size(), 4u);

        // Primitives are in painting order, so a lower index lies underneath. This is a reference
        // into the window's scene: nothing may redraw the window while it is in use.
        const auto& primitives = host.cx.scene(host.window).primitives();
        auto& text_system = host.cx.app().text_system();
        for (const auto& id : rows) {
            SCOPED_TRACE(id);
            const auto row = host.cx.bounds_of(host.window, id);
            // Start values beyond any real position, so that the first text found replaces both of
            // them.
            float texts_left = 1e9f, texts_right = -1e9f;
            std::optional<std::size_t> ground;
            for (std::size_t i = 0; i < primitives.size(); ++i) {
                const auto* run = std::get_if<pui::GlyphRun>(&primitives[i]);
                const auto ink = run ? orvane::testing::scene_check_detail::ink_of(*run, text_system) : std::nullopt;
                // Runs without ink and runs outside this row are skipped; the scene also holds the
                // axis labels and the texts of other rows.
                if (!ink || row.intersect(*ink).is_empty()) continue;
                texts_left = std::min(texts_left, ink->left().value), texts_right = std::max(texts_right, ink->right().value);
                // The nearest quad before the text that covers it is its ground.
                std::size_t g = i;
                // Walks down through what was painted before the text. The test comes before the
                // decrement, so if no ground is found g wraps round from 0 to the largest size_t,
                // and the ASSERT_LT after the loop fails as intended.
                while (g-- > 0) {
                    const auto* quad = std::get_if<pui::Quad>(&primitives[g]);
                    const auto covered = quad ? ink->intersect(quad->bounds).size : pui::Size<pui::Pixels>{};
                    // The half pixel allows for rounding at the edges: an ink of 20 by 10 px
                    // counts as covered from 19.5 by 9.5 px on.
                    if (covered.width.value >= ink->size.width.value - 0.5f && covered.height.value >= ink->size.height.value - 0.5f)
                        break;
                    // Other texts may lie between a text and its ground, since several figures can
                    // share one. Any other primitive that touches the ink there has been painted
                    // on top of the ground and would show behind the text.
                    const bool own = std::holds_alternative<pui::GlyphRun>(primitives[g]);
                    const auto under = orvane::testing::scene_check_detail::extent_of(primitives[g], text_system).first;
                    EXPECT_TRUE(own || !under || under->intersect(*ink).is_empty())
                        << "painted over " << run->text << " below its ground";
                }
                ASSERT_LT(g, i) << run->text << " has no ground";
                ground = g;
            }
            ASSERT_TRUE(ground);
            const auto& quad = std::get<pui::Quad>(primitives[*ground]);
            // The ground may be slightly see-through, but not so much that a candle still shows
            // clearly behind the figures.
            EXPECT_GE(quad.background.a, 0.8f);
            // The alpha is set to 1 to compare the plain colours. Equal colours have a contrast
            // ratio of 1, so 1.05 leaves room for no more than a barely visible difference.
            EXPECT_LT(pui::contrast_ratio(quad.background.alpha(1.0f), colors->background), 1.05f) << "the chart's background";
            // Allows 10 px of padding in total. A wider ground would hide candles beside the
            // legend for no gain.
            EXPECT_LE(quad.bounds.size.width.value, texts_right - texts_left + 10.0f) << "no wider than its texts";
        }
        EXPECT_THAT(orvane::testing::check_scene(host.cx, host.window), ::testing::IsEmpty());
    }
}

// What stands under an edge tag: each tag's ground (the quad painted just before its text) against
// every other text's ink and the other tags' grounds.
std::vector<std::string> texts_under_edge_tags(pui::TestAppContext& cx, pui::WindowId window) {
    // Gathers the tags and the other texts in a first pass and compares them afterwards, as a text
    // under a tag may have been painted before or after it.
    const auto& primitives = cx.scene(window).primitives();
    std::vector<std::pair<pui::Bounds<pui::Pixels>, std::string>> tags, others;
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        const auto* run = std::get_if<pui::GlyphRun>(&primitives[i]);
        if (!run) continue;
        // Tags are recognised by the triangle they begin with, pointing up or down. A tag that has
        // given up its triangle is treated as an ordinary text.
        const bool tag = run->text.starts_with("\u25B2") || run->text.starts_with("\u25BC");
        // The check on i keeps the first primitive from looking at index -1. A run that is no tag,
        // or has no quad right before it, is recorded by its ink, clipped to its content mask so
        // that hidden parts do not count as overlaps.
        if (const auto* ground = i > 0 ? std::get_if<pui::Quad>(&primitives[i - 1]) : nullptr; tag && ground)
            tags.emplace_back(ground->bounds, run->text);
        else if (const auto ink = orvane::testing::scene_check_detail::ink_of(*run, cx.app().text_system()))
            others.emplace_back(ink->intersect(run->content_mask.bounds), run->text);
    }
    std::vector<std::string> out;
    for (const auto& [ground, tag] : tags) {
        for (const auto& [ink, text] : others)
            if (!ground.intersect(ink).is_empty()) out.push_back(text + " under " + tag);
        // A tag is told from itself by its text, so the tags of one scene need to read
        // differently. Two overlapping tags are reported twice, once from either side.
        for (const auto& [other, text] : tags)
            if (text != tag && !ground.intersect(other).is_empty()) out.push_back(text + " over " + tag);
    }
    return out;
}

// From the narrowest chart to a wide one, the tags of alerts above and below the visible prices
// keep to the plot: shown whole, or with their word and then their arrow given up whole, the
// alert's price never cut; where not even that has room they show no text. No text of the chart (the legend,
// the extremes' prices, the other tags) lies under a tag: a tag with no row clear of them gives
// way. An alert on screen keeps its axis tag whole or leaves it out.
TEST(ChartPanelAlerts, EveryWidthKeepsTheAlertTagsInsideThePlot) {
    std::vector<orvane::data::Alert> alerts;
    // The 40 candles move between roughly 91 and 112, so 105 is on screen, while 500 and 1 lie
    // beyond the top and bottom edges and get edge tags there.
    for (const auto& [id, price, condition] : {std::tuple{"on", 105.0, "above"}, std::tuple{"up", 500.0, "above"},
                                               std::tuple{"down", 1.0, "below"}}) {
        orvane::data::Alert a;
        a.id = id;
        a.exchange = "binance";
        a.symbol = "BTC/USDT";
        a.condition = condition;
        a.price = price;
        a.enabled = true;
        alerts.push_back(a);
    }
    // Published before the first chart is built, so that each host below finds the alerts at its
    // first draw.
    orvane::data::SharedAlerts::global().publish(alerts);
    // An alert's edge tag: the text ending with its label.
    auto tag_of = [](const pui::Scene& scene, std::string_view label) -> std::optional<std::string> {
        // Looks at the end of the text because a tag gives up its parts from the front; the label
        // with the price is what the shortened forms have in common.
        for (const auto& p : scene.primitives())
            if (const auto* run = std::get_if<pui::GlyphRun>(&p); run && run->text.ends_with(label)) return run->text;
        return std::nullopt;
    };
    std::vector<float> widths = {8, 16, 24, 32, 40, 48};
    // Steps of 10 are exact in a float, so 200 is reached. With the six slivers and the four wide
    // sizes that makes 25 widths, each tried at two heights.
    for (float w = 60; w <= 200; w += 10) widths.push_back(w);
    for (const float w : {260.0f, 320.0f, 480.0f, 1000.0f}) widths.push_back(w);
    // The lambda returns its vector by value, and the range-for keeps that temporary alive until
    // the loop ends.
    for (const auto& [w, h] : [&] {
             std::vector<std::pair<float, float>> sizes;
             for (const float w : widths)
                 for (const float h : {220.0f, 300.0f}) sizes.emplace_back(w, h);
             return sizes;
         }()) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        ChartHost host({.candles = daily_candles(40), .size = {px(w), px(h)}, .layouts = false});
        EXPECT_THAT(texts_under_edge_tags(host.cx, host.window), ::testing::IsEmpty());
        auto marks = orvane::testing::cut_marks(host.cx, host.window);
        // Narrower than its legend and price axis, a chart cuts those too; the alert tags hold at any width.
        if (w < 60)
            std::erase_if(marks, [](const std::string& m) { return !m.starts_with("\u25B2") && !m.starts_with("\u25BC"); });
        EXPECT_THAT(marks, ::testing::IsEmpty());
        const auto above = tag_of(host.cx.scene(host.window), "\u2197 500.0000"),
                   below = tag_of(host.cx.scene(host.window), "\u2198 1.0000");
        if (w >= 160) {
            EXPECT_EQ(above, "\u25B2 ALERT \u2197 500.0000");
            EXPECT_EQ(below, "\u25BC ALERT \u2198 1.0000");
        } else if (w >= 110) {
            // The word, then the arrow, give way whole; the alert's price stays. The bottom edge stays
            // clear; the legend's wrapped rows may leave the top's tag no row.
            ASSERT_TRUE(below);
            EXPECT_THAT(*below, ::testing::AnyOf("\u25BC ALERT \u2198 1.0000", "\u25BC \u2198 1.0000", "\u2198 1.0000"));
            // The upper tag may be missing at these widths, but if it is shown it must have one of
            // the three whole forms.
            if (above) {
                EXPECT_THAT(*above, ::testing::AnyOf("\u25B2 ALERT \u2197 500.0000", "\u25B2 \u2197 500.0000", "\u2197 500.0000"));
            }
        }
    }
    // The alerts are shared by the whole process; emptying them keeps their tags out of the charts
    // of later tests.
    orvane::data::SharedAlerts::global().publish({});
}


// From a sliver to a wide chart, a paper short above the visible prices, a sell limit above and a
// buy limit below: no text of the chart (the legend, the extremes' prices, the other tags) lies
// under their edge tags, which stand whole, give up parts whole or give way, never cut at the
// chart's edge; where the chart has room they all show, below the legend.
TEST(ChartPanelTrades, EveryWidthKeepsThePositionAndOrderTagsOffTheLegendAndEachOther) {
    using namespace orvane::data;
    {
        // The braces give the store's lock back before the first chart is built, as the charts use
        // the same global store.
        auto store = TradeStore::global().lock();
        // The price is 500 while the market order is placed, so the short is entered there, far
        // above the candles around 100.
        store->update_price("EDG/USDT", 500.0);
        ASSERT_TRUE(store->place_order(TradeMode::PAPER, MarketKind::FUTURES, "EDG/USDT", OrderSide::SELL, OrderType::MARKET,
                                       500.0, 100.0, 2));
        // With the price back at 105, a sell limit at 600 and a buy limit at 1 are both out of
        // reach, so they stay open as orders instead of being filled.
        store->update_price("EDG/USDT", 105.0);
        ASSERT_TRUE(store->place_order(TradeMode::PAPER, MarketKind::FUTURES, "EDG/USDT", OrderSide::SELL, OrderType::LIMIT,
                                       600.0, 100.0, 2));
        ASSERT_TRUE(store->place_order(TradeMode::PAPER, MarketKind::FUTURES, "EDG/USDT", OrderSide::BUY, OrderType::LIMIT, 1.0,
                                       100.0, 2));
    }
    std::vector<float> widths = {8, 16, 24, 32, 40, 48};
    for (float w = 60; w <= 200; w += 10) widths.push_back(w);
    for (const float w : {260.0f, 320.0f, 480.0f, 1000.0f}) widths.push_back(w);
    for (const float w : widths) {
        for (const float h : {220.0f, 300.0f}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h);
            ChartHost host({.candles = daily_candles(40), .symbol = "EDG/USDT", .size = {px(w), px(h)}, .layouts = false});
            EXPECT_THAT(texts_under_edge_tags(host.cx, host.window), ::testing::IsEmpty());
            std::vector<std::string> tags;
            for (const auto& p : host.cx.scene(host.window).primitives()) {
                const auto* run = std::get_if<pui::GlyphRun>(&p);
                if (run && (run->text.starts_with("\u25B2") || run->text.starts_with("\u25BC"))) tags.push_back(run->text);
            }
            for (const auto& tag : tags) EXPECT_NE(tag, "\u2026");
            auto marks = orvane::testing::cut_marks(host.cx, host.window);
            // Keeps just the marks of edge tags: on the narrowest charts the legend and the price
            // axis may be cut too, and that is not judged here.
            std::erase_if(marks, [](const std::string& m) { return !m.starts_with("\u25B2") && !m.starts_with("\u25BC"); });
            EXPECT_THAT(marks, ::testing::IsEmpty());
            if (w >= 480) {
                // The position's tag is matched by its beginning because more text may follow the
                // entry price; the two orders must read exactly like this. The order in which they
                // are painted does not matter.
                EXPECT_THAT(tags, ::testing::UnorderedElementsAre(::testing::StartsWith("\u25B2 PAPER SHORT @ 500.0000"),
                                                                  "\u25B2 PAPER LIMIT SELL @ 600.0000",
                                                                  "\u25BC PAPER LIMIT BUY @ 1.0000"));
            }
        }
    }
    *TradeStore::global().lock() = TradeStore();
}

}  // namespace
