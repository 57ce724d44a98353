/*
 * Drives a chart view in a test window through simulated mouse, keyboard and clock input, then
 * checks its viewport, its chip text and the events it emitted. A second group skips the view: it
 * hands a frame snapshot to build_frame and paint_frame and inspects the resulting layout, scene
 * layers and window primitives. In the first group a host entity collects the events, and tests
 * drain that list between steps so that a count covers one action. In the second, results come
 * back through the paint state that the snapshot shares with the test.
 */
#include "quenril/src/chart/chart_view.hpp"

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/theme/registry.hpp"
#include "quenril/src/theme/theme.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace quenril {
namespace {

namespace pui = platform::ui;
using Kind = ChartViewEvent::Kind;
using namespace std::chrono_literals;

// Prices follow a sine between 101 and 109 with a body of 1 and a wick of 0.5 beyond each end of
// it. The values depend on the index alone, so a second call gives equal bars and a longer series
// starts with the same ones. Tests rely on both: they rebuild the series to look up a price, and
// grow it under a higher version to play new candles arriving.
ChartSeries sample_series(std::size_t count, std::uint64_t version = 1) {
    auto bars = std::make_shared<std::vector<ChartBar>>();
    auto times = std::make_shared<std::vector<std::int64_t>>();
    for (std::size_t i = 0; i < count; ++i) {
        const double mid = 105.0 + 4.0 * std::sin(static_cast<double>(i) * 0.1);
        bars->push_back({mid - 0.5, mid + 1.0, mid - 1.0, mid + 0.5, 100.0 + static_cast<double>(i % 7)});
        times->push_back(1'700'000'000'000 + static_cast<std::int64_t>(i) * 60000);
    }
    return ChartSeries::make(bars, times, version);
}

// Holds the chart view and records what it emits.
struct Host {
    pui::Entity<ChartView> chart;
    std::vector<ChartViewEvent> events;
    // Stored with the host, so the subscription lives as long as the event list it fills.
    pui::Subscription subscription;

    pui::AnyElement render(pui::Window&, pui::Context<Host>&) {
        return pui::into_any_element(pui::div().size_full().child(chart));
    }
};

// A 1090 x 500 window: the 34 px rail, a 1000 px plot (10 px per bar at 100 bars) and a 56 px axis.
class ChartViewTest : public ::testing::Test {
protected:
    // The registry and the theme come first because the window's builder reads the global theme to
    // make the chart style. The host subscribes inside that builder, before it is returned, so the
    // list also catches what the view emits while the window is first drawn.
    ChartViewTest() {
        ThemeRegistry::init_default(cx.app());
        Theme::init_from_registry(nullptr, cx.app());
        auto [w, host] = cx.open_window<Host>({pui::px(1090), pui::px(500)}, [](pui::Context<Host>& c) {
            const ChartStyle style = ChartStyle::from_theme(Theme::global(c).colors);
            auto chart = c.new_entity<ChartView>(
                [&](ChartView::Cx& vc) { return ChartView::make(sample_series(1000), ChartViewOptions{}, style, vc); });
            Host h{chart, {}, {}};
            h.subscription =
                c.subscribe<ChartViewEvent>(chart, [](Host& self, const pui::Entity<ChartView>&, const ChartViewEvent& e,
                                                      pui::Context<Host>&) { self.events.push_back(e); });
            return h;
        });
        window = w;
        host_ = host;
    }
    // Goes through the host to the entity at each call, so tests see the state after the latest
    // input and need not hold a reference across updates.
    const ChartView& view() { return host_->read(cx.app()).chart.read(cx.app()); }
    std::vector<ChartViewEvent> take_events() {
        // Takes the list and leaves an empty one behind, so the next call returns only events
        // recorded after this one.
        return host_->update(cx.app(), [](Host& h, pui::Context<Host>&) { return std::exchange(h.events, {}); });
    }
    std::size_t count(const std::vector<ChartViewEvent>& events, Kind kind) {
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(), [&](const ChartViewEvent& e) { return e.kind == kind; }));
    }
    // The layout belongs to the paint state, so these are the measures of the frame last built,
    // not of one still to come.
    const PlotRect& plot() { return view().paint_state().layout.plot; }
    pui::Point<pui::Pixels> at(float x, float y) { return {pui::px(x), pui::px(y)}; }
    // Moves to the start before pressing, then covers the whole distance in one move with the
    // button held. The clock does not advance in between, unlike in the flick test, which steps it
    // before each move to give the pointer a speed.
    void drag(float x1, float y1, float x2, float y2) {
        cx.simulate_mouse_move(window, at(x1, y1));
        cx.simulate_mouse_down(window, at(x1, y1));
        cx.simulate_mouse_move(window, at(x2, y2), pui::MouseButton::Left);
        cx.simulate_mouse_up(window, at(x2, y2));
    }

    // Declared before host_, so it is constructed first and destroyed last, after the entity
    // handle that came from it.
    pui::TestAppContext cx;
    pui::WindowId window{};
    std::optional<pui::Entity<Host>> host_;
};

TEST_F(ChartViewTest, OpensAtTheLiveEdgeWithTheExpectedGeometry) {
    EXPECT_DOUBLE_EQ(view().viewport().visible_bars, 100.0);
    // 903 + 100 visible bars ends at 1003, three bars past the 1000 in the series.
    EXPECT_DOUBLE_EQ(view().viewport().offset, 903.0);
    EXPECT_FLOAT_EQ(plot().x, 34.0f);
    EXPECT_FLOAT_EQ(plot().width, 1000.0f);
    EXPECT_EQ(cx.text_of(window, "chart_scale_chip"), "LIN AUTO");
}

TEST_F(ChartViewTest, TheSecondTickWakesOnlyADrawnViewWithTheNewestBarInSight) {
    // A second view that no window draws.
    auto hidden = host_->update(cx.app(), [](Host&, pui::Context<Host>& c) {
        const ChartStyle style = ChartStyle::from_theme(Theme::global(c).colors);
        return c.new_entity<ChartView>(
            [&](ChartView::Cx& vc) { return ChartView::make(sample_series(1000), ChartViewOptions{}, style, vc); });
    });
    int drawn = 0, undrawn = 0;
    host_->update(cx.app(), [&](Host& h, pui::Context<Host>& c) {
        // detach() is needed because the returned subscription is otherwise a temporary that ends
        // with this statement, while the counts are taken later as the clock advances. The
        // callbacks refer to the local counters, so they rely on both outliving the clock steps
        // below.
        c.observe(h.chart, [&](Host&, const pui::Entity<ChartView>&, pui::Context<Host>&) { ++drawn; }).detach();
        c.observe(hidden, [&](Host&, const pui::Entity<ChartView>&, pui::Context<Host>&) { ++undrawn; }).detach();
    });
    for (int i = 0; i < 3; ++i) cx.advance_clock(1s);
    EXPECT_EQ(drawn, 3);
    EXPECT_EQ(undrawn, 0);

    // Panned far from the newest bar, the drawn view is quiet too.
    drag(500, 250, 1000, 250);
    // One second passes before the counter is cleared, so notifications caused by the drag itself
    // are not counted as ticks.
    cx.advance_clock(1s);
    ASSERT_LT(view().viewport().offset + view().viewport().visible_bars, 990.0);
    drawn = 0;
    for (int i = 0; i < 3; ++i) cx.advance_clock(1s);
    EXPECT_EQ(drawn, 0);
}

TEST_F(ChartViewTest, PriceAxisDragSetsAManualRangeAndTheResetButtonClearsIt) {
    // 34 + 1000 + 20 = 1054, which lies inside the 56 px price axis that runs from 1034 to 1090.
    const float axis_x = plot().x + plot().width + 20.0f;
    drag(axis_x, 100, axis_x, 160);
    EXPECT_EQ(cx.text_of(window, "chart_scale_chip"), "LIN MANUAL");
    auto events = take_events();
    EXPECT_EQ(count(events, Kind::PriceScaleChanged), 1u);
    ASSERT_TRUE(events.back().range.has_value());

    // Going back to the automatic range is itself a change and is reported once, with an empty
    // range.
    cx.simulate_click_on(window, "chart_rail_reset");
    EXPECT_EQ(cx.text_of(window, "chart_scale_chip"), "LIN AUTO");
    events = take_events();
    ASSERT_EQ(count(events, Kind::PriceScaleChanged), 1u);
    EXPECT_FALSE(events.back().range.has_value());

    // There is no manual range left to clear, so a repeated reset must stay silent.
    cx.simulate_click_on(window, "chart_rail_reset");
    EXPECT_EQ(count(take_events(), Kind::PriceScaleChanged), 0u);
}

TEST_F(ChartViewTest, PressesOnTheChipStartNoDragAndNoDoubleClickAction) {
    const double offset = view().viewport().offset;
    const auto chip = cx.center_of(window, "chart_scale_chip");
    cx.simulate_mouse_move(window, chip);
    cx.simulate_mouse_down(window, chip);
    // Leaves the chip by 200 px to the left and 80 px down before the release. On the plot this
    // would pan, and because the release is elsewhere it does not count as a click on the chip
    // either.
    cx.simulate_mouse_move(window, at(chip.x.value - 200, chip.y.value + 80), pui::MouseButton::Left);
    cx.simulate_mouse_up(window, at(chip.x.value - 200, chip.y.value + 80));
    // The last argument is the click count. A second press on the chip must act as a plain click
    // that moves the scale from LIN to LOG, without the action a double click has on the chart
    // beneath it.
    cx.simulate_mouse_down(window, chip, pui::MouseButton::Left, 2);
    cx.simulate_mouse_up(window, chip, pui::MouseButton::Left, 2);
    EXPECT_DOUBLE_EQ(view().viewport().offset, offset);
    EXPECT_EQ(count(take_events(), Kind::ViewportChanged), 0u);
    EXPECT_EQ(cx.text_of(window, "chart_scale_chip"), "LOG AUTO");  // the one click that ended on the chip
}

TEST_F(ChartViewTest, PlotDragPansAndStopsFollowingLive) {
    const double offset = view().viewport().offset;
    drag(500, 200, 550, 200);
    // 50 px at 10 px per bar is 5 bars; dragging right brings older bars in, so the offset falls.
    EXPECT_NEAR(view().viewport().offset, offset - 5.0, 1e-9);
    EXPECT_FALSE(view().viewport().follows_live);
    const auto events = take_events();
    ASSERT_GE(count(events, Kind::ViewportChanged), 1u);
    EXPECT_FALSE(events.back().follows_live);
}

TEST_F(ChartViewTest, DragPastAScrollLimitStretchesAndTheReleaseSnapsBack) {
    // Read from the viewport's own rule, not written as a number. With the opening offset of 903,
    // the 50 bars dragged next reach 953, which puts the limit at 1003.
    const double limit = view().viewport().scroll_limits(1000, ViewportConfig{}).max;
    drag(1000, 200, 500, 200);  // 50 bars towards the limit
    ASSERT_NEAR(view().viewport().offset, limit - 50.0, 1e-9);
    // Then 60 more at 10 px per bar: 10 past the limit, of which 0.35 shows.
    const float past = 400.0f;
    cx.simulate_mouse_move(window, at(1000, 200));
    cx.simulate_mouse_down(window, at(1000, 200));
    cx.simulate_mouse_move(window, at(past, 200), pui::MouseButton::Left);
    // The raw offset would be 953 + 60 = 1013. Of the 10 bars past 1003 only 3.5 are shown, so the
    // view stands at 1006.5 while the button is held.
    EXPECT_NEAR(view().viewport().offset, limit + 3.5, 1e-6);
    cx.simulate_mouse_up(window, at(past, 200));
    // Checked without advancing the clock: the offset is back on the limit as soon as the release
    // is handled.
    EXPECT_NEAR(view().viewport().offset, limit, 1e-9);
}

TEST_F(ChartViewTest, AxisDragsZoomAndADoubleClickOnThePriceAxisRestoresTheAutomaticRange) {
    const float bottom = plot().y + plot().height;
    drag(400, bottom + 9, 500, bottom + 9);  // the time axis, 100 px right
    // exp(0.8) is about 2.23, so a drag of 100 px to the right shows about 223 bars in place of
    // 100.
    EXPECT_NEAR(view().viewport().visible_bars, 100.0 * std::exp(0.8), 1e-6);
    EXPECT_EQ(count(take_events(), Kind::ViewportChanged), 1u);

    const float axis_x = plot().x + plot().width + 20.0f;
    drag(axis_x, 100, axis_x, 130);
    ASSERT_TRUE(view().manual_range().has_value());
    // Discards the events of the axis drag, so the count below covers the double click alone.
    take_events();
    cx.simulate_mouse_down(window, at(axis_x, 100), pui::MouseButton::Left, 2);
    cx.simulate_mouse_up(window, at(axis_x, 100), pui::MouseButton::Left, 2);
    EXPECT_FALSE(view().manual_range().has_value());
    const auto events = take_events();
    ASSERT_EQ(count(events, Kind::PriceScaleChanged), 1u);
    EXPECT_FALSE(events.back().range.has_value());
}

TEST_F(ChartViewTest, FastFlickGlidesAQuarterSecondOfItsSpeedOnTheVirtualClock) {
    cx.simulate_mouse_move(window, at(700, 200));
    cx.simulate_mouse_down(window, at(700, 200));
    // Five moves of 6 px, each after 10 ms, make 30 px in 50 ms. Without the clock steps the
    // samples would share one time and give no speed to glide with.
    for (int i = 1; i <= 5; ++i) {
        cx.advance_clock(10ms);
        cx.simulate_mouse_move(window, at(700.0f - 6.0f * static_cast<float>(i), 200), pui::MouseButton::Left);
    }
    const double released = view().viewport().offset;
    cx.simulate_mouse_up(window, at(670, 200));
    // 120 steps of 16 ms are 1.92 s, time enough for the glide to come to rest before its end is
    // compared.
    for (int i = 0; i < 120; ++i) cx.advance_clock(16ms);
    // 600 px/s at 10 px per bar: 60 bars/s, a quarter of it ahead.
    const ScrollLimits limits = view().viewport().scroll_limits(1000, ViewportConfig{});
    // The drag itself moved 3 bars, from 903 to 906, so the glide should end near 921. The minimum
    // covers the case where the scroll limit comes first.
    EXPECT_NEAR(view().viewport().offset, std::min(released + 15.0, limits.max), 0.011);

    // A press during a glide takes the viewport back: what it does next lasts.
    cx.simulate_mouse_move(window, at(700, 200));
    cx.simulate_mouse_down(window, at(700, 200));
    for (int i = 1; i <= 5; ++i) {
        cx.advance_clock(10ms);
        cx.simulate_mouse_move(window, at(700.0f - 6.0f * static_cast<float>(i), 200), pui::MouseButton::Left);
    }
    cx.simulate_mouse_up(window, at(670, 200));
    cx.advance_clock(16ms);
    // The key arrives 16 ms after the release, while the second glide is under way. The 480 ms
    // that follow would carry the viewport away from the reset if the glide were still running.
    cx.simulate_keystrokes(window, "f");
    for (int i = 0; i < 30; ++i) cx.advance_clock(16ms);
    EXPECT_DOUBLE_EQ(view().viewport().visible_bars, 100.0);
    EXPECT_DOUBLE_EQ(view().viewport().offset, 903.0);  // the reset, not the glide's end
}

TEST_F(ChartViewTest, KeysAfterOnePressOnTheCanvas) {
    // The keys go to whatever has focus, so the canvas is pressed once before the first of them.
    cx.simulate_click(window, at(500, 200));
    cx.simulate_keystrokes(window, "-");
    EXPECT_NEAR(view().viewport().visible_bars, 110.0, 1e-9);
    cx.simulate_keystrokes(window, "=");
    // Zooming in is not the inverse of zooming out: 100 * 1.1 = 110 and 110 * 0.9 = 99, so "f" is
    // what restores exactly 100.
    EXPECT_NEAR(view().viewport().visible_bars, 99.0, 1e-9);
    cx.simulate_keystrokes(window, "f");
    EXPECT_DOUBLE_EQ(view().viewport().visible_bars, 100.0);

    cx.simulate_keystrokes(window, "escape");
    EXPECT_FALSE(view().crosshair().has_value());
    // With no crosshair at the live edge, "right" lands one past the newest bar without scrolling.
    const double offset = view().viewport().offset;
    cx.simulate_keystrokes(window, "right");
    ASSERT_TRUE(view().crosshair().has_value());
    // The newest bar has index 999. One place further there is no bar to point at, but the
    // crosshair still has a time, continued at the 60000 ms interval of the series.
    EXPECT_FALSE(view().crosshair()->bar.has_value());
    EXPECT_EQ(view().crosshair()->time, std::optional<std::int64_t>(1'700'000'000'000 + 1000 * 60000));
    EXPECT_DOUBLE_EQ(view().viewport().offset, offset);
    cx.simulate_keystrokes(window, "left");
    EXPECT_EQ(view().crosshair()->bar, std::optional<std::size_t>(999));
}

TEST_F(ChartViewTest, LeavingTheCanvasHidesTheCrosshair) {
    cx.simulate_mouse_move(window, at(500, 200));
    ASSERT_TRUE(view().crosshair().has_value());
    // One move of the pointer is one event, although it both shows the crosshair and places it.
    EXPECT_EQ(count(take_events(), Kind::CrosshairMoved), 1u);
    cx.simulate_mouse_exit(window);
    EXPECT_FALSE(view().crosshair().has_value());
}

TEST_F(ChartViewTest, MagnetPutsTheCrosshairOnAPriceOfTheBar) {
    cx.simulate_click_on(window, "chart_rail_magnet");
    cx.simulate_mouse_move(window, at(505, 200));
    ASSERT_TRUE(view().crosshair().has_value() && view().crosshair()->bar.has_value());
    // The same generator and count give the same doubles, so the rebuilt series can stand in for
    // the one inside the view.
    const auto series = sample_series(1000);
    const ChartBar& bar = (*series.bars)[*view().crosshair()->bar];
    const double price = view().crosshair()->price;
    // Compared for exact equality: a snapped price is one of the bar's own values, not a number
    // worked back from a pixel position, which could differ by rounding.
    EXPECT_TRUE(price == bar.open || price == bar.high || price == bar.low || price == bar.close);
}

TEST_F(ChartViewTest, RightClickMenusByZone) {
    struct Case {
        const char* name;
        float x, y;
        std::vector<std::string> labels;
        // Indices of the entries that have a separator directly above them; the separator is not
        // an entry itself. On the price axis it stands before "Linear scale", on the plot before
        // "Auto price range".
        std::vector<std::size_t> separators_before;
    };
    const float right = plot().x + plot().width, bottom = plot().y + plot().height;
    const std::vector<std::string> scales = {"Auto price range", "Linear scale", "Log scale", "Percent scale", "Invert scale"};
    std::vector<std::string> plot_menu = {"Fit visible data", "Reset chart", "Magnet"};
    plot_menu.insert(plot_menu.end(), scales.begin(), scales.end());
    const Case cases[] = {
        {"price axis", right + 10, 100, scales, {1}},
        {"time axis", 400, bottom + 8, {"Fit visible data", "Reset zoom", "Jump to live"}, {}},
        {"plot", 400, 100, plot_menu, {3}},
    };
    // Nothing here closes the former menu, so from the second case on a right click also has to
    // replace the entries of another zone.
    for (const auto& c : cases) {
        cx.simulate_mouse_down(window, at(c.x, c.y), pui::MouseButton::Right);
        cx.simulate_mouse_up(window, at(c.x, c.y), pui::MouseButton::Right);
        const auto entries = view().context_menu_entries();
        std::vector<std::string> labels;
        std::vector<std::size_t> separators;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            labels.push_back(entries[i].label);
            if (entries[i].separator_before) separators.push_back(i);
        }
        EXPECT_EQ(labels, c.labels) << c.name;
        EXPECT_EQ(separators, c.separators_before) << c.name;
    }
}

TEST_F(ChartViewTest, RightClickOnThePriceAxisOffersTheScalesAndAnEntryApplies) {
    const float axis_x = plot().x + plot().width + 10.0f;
    cx.simulate_click(window, at(axis_x, 100), pui::MouseButton::Right);
    // Rows: the range entry, the separator, then the four scales.
    ASSERT_EQ(cx.text_of(window, "popup-menu/items/3"), "Log scale");
    cx.simulate_click_on(window, "popup-menu/items/3");
    EXPECT_EQ(cx.text_of(window, "chart_scale_chip"), "LOG AUTO");
    EXPECT_EQ(count(take_events(), Kind::PriceScaleChanged), 1u);
}

TEST_F(ChartViewTest, MenuScaleEntriesEmitOnlyOnChange) {
    const auto entity = host_->read(cx.app()).chart;
    const auto run = [&](ChartMenuEntry::Action action) {
        entity.update(cx.app(), [&](ChartView& v, ChartView::Cx& c) { v.run_menu_entry(action, c); });
        // Lets pending work finish first, so an event emitted by the action has reached the host
        // before it is counted.
        cx.run_until_parked();
        return count(take_events(), Kind::PriceScaleChanged);
    };
    using A = ChartMenuEntry::Action;
    // The view opens with an automatic range and a linear scale, so these two actions ask for what
    // is already set.
    EXPECT_EQ(run(A::AutoRange), 0u);
    EXPECT_EQ(run(A::Linear), 0u);
    EXPECT_EQ(run(A::Percent), 1u);
    EXPECT_EQ(run(A::Percent), 0u);  // the prices on screen have not moved
    // Choosing percent takes the middle of the painted price range as the anchor. Choosing it
    // again with the same range on screen gives the same anchor, which is why the second run above
    // reports nothing.
    const PriceRange painted = view().paint_state().painted;
    EXPECT_DOUBLE_EQ(view().percent_anchor(), (painted.min + painted.max) / 2.0);
    EXPECT_EQ(run(A::Invert), 1u);
}

TEST_F(ChartViewTest, NewSeriesKeepsTheLiveEdgeOrTheCandlesInView) {
    const auto entity = host_->read(cx.app()).chart;
    const auto push = [&](ChartSeries s) {
        entity.update(cx.app(), [&](ChartView& v, ChartView::Cx& c) { v.set_series(std::move(s), c); });
    };
    push(sample_series(1005, 2));
    // Five more bars move the offset from 903 to 908, which keeps the three empty places at the
    // right edge.
    EXPECT_DOUBLE_EQ(view().viewport().offset, 908.0);  // still following the live edge
    drag(500, 200, 600, 200);                            // scrolled back 10 bars
    const double offset = view().viewport().offset;
    push(sample_series(1010, 3));
    // Five bars were added again, but after the drag the view no longer follows: indices count
    // from the oldest bar, so an unchanged offset keeps the same candles in sight.
    EXPECT_DOUBLE_EQ(view().viewport().offset, offset);
    push(sample_series(1010, 3));  // the same version changes nothing
    EXPECT_DOUBLE_EQ(view().viewport().offset, offset);
}

TEST_F(ChartViewTest, PanelSyncEmitsOnlyWhatChanged) {
    const auto entity = host_->read(cx.app()).chart;
    const ChartStyle style = ChartStyle::from_theme(Theme::global(cx.app()).colors);
    const auto sync = [&](PriceScaleMode mode, double anchor, std::optional<PriceRange> range) {
        // Each call builds new vectors with equal content under version 1. The view must go by the
        // version and not by the pointers, or the calls that change nothing would emit something.
        sync_chart_view_entity(entity, sample_series(1000), ChartViewOptions{}, style, mode, anchor, range, cx.app());
        cx.run_until_parked();
        return take_events();
    };
    EXPECT_TRUE(sync(PriceScaleMode::Linear, 0.0, std::nullopt).empty());
    EXPECT_EQ(count(sync(PriceScaleMode::Percent, 100.0, std::nullopt), Kind::PriceScaleChanged), 1u);
    EXPECT_TRUE(sync(PriceScaleMode::Percent, 100.0, std::nullopt).empty());
    // Mode and anchor stay as they were; the range alone is enough for one event.
    const auto events = sync(PriceScaleMode::Percent, 100.0, PriceRange{90.0, 110.0});
    ASSERT_EQ(count(events, Kind::PriceScaleChanged), 1u);
    EXPECT_EQ(cx.text_of(window, "chart_scale_chip"), "% MANUAL");
}

TEST_F(ChartViewTest, FrameUsesThePaddedRangeOfTheDrawnBarsAndSizesTheAxis) {
    const PriceRange painted = view().paint_state().painted;
    double lo = 1e9, hi = -1e9;
    const auto series = sample_series(1000);
    // Starts at 901, two bars before the offset of 903, because bars drawn just beyond the left
    // edge count towards the range as well.
    for (std::size_t i = 901; i < 1000; ++i) {
        lo = std::min(lo, (*series.bars)[i].low);
        hi = std::max(hi, (*series.bars)[i].high);
    }
    // The padding is 8 % of the span at each end. These bars cover more than one turn of the sine,
    // so they reach from about 100 to about 110 and the painted range is about 99.2 to 110.8.
    EXPECT_NEAR(painted.min, lo - (hi - lo) * 0.08, 1e-9);
    EXPECT_NEAR(painted.max, hi + (hi - lo) * 0.08, 1e-9);
    EXPECT_FLOAT_EQ(view().paint_state().layout.price_axis.width, 56.0f);  // the minimum
}

}  // namespace
}  // namespace quenril

namespace quenril {
namespace {

// Builds one frame of `snapshot` on a 600 x 400 canvas inside a window's paint.
struct FrameHost {
    ChartFrameSnapshot snapshot;
    // The canvas takes two callbacks: the first builds the frame, the second paints what was
    // built. Each holds its own copy of the snapshot, yet both copies share the paint state and
    // the text cache by pointer. That is how the second finds the work of the first, and how a
    // test reads the result afterwards.
    pui::AnyElement render(pui::Window&, pui::Context<FrameHost>&) {
        return pui::into_any_element(pui::div().size_full().child(
            pui::canvas(
                [s = snapshot](auto, pui::Window& w, pui::App&) {
                    build_frame(s, {0, 0, 600, 400}, w);
                },
                [s = snapshot](auto, pui::Window& w, pui::App&) { paint_frame(*s.paint, s.font, *s.cache, w); })
                .size_full()));
    }
};

// Draws the same 1000 bars at three spacings and sorts the primitives of the series layer by kind.
// Bars alternate between rising and falling, so both ways of drawing a body are present whenever
// there is room for bodies.
TEST(ChartViewFrame, DetailFollowsTheBarSpacing) {
    pui::TestAppContext cx;
    auto bars = std::make_shared<std::vector<ChartBar>>();
    auto times = std::make_shared<std::vector<std::int64_t>>();
    for (int i = 0; i < 1000; ++i) {
        const bool up = i % 2 == 0;
        bars->push_back({up ? 100.0 : 101.0, 102.0, 99.0, up ? 101.0 : 100.0, 10.0});
        times->push_back(i * 60000LL);
    }
    struct Case {
        const char* name;
        double spacing;
        // Only zero or not zero is compared, so 1 stands for "some" and not for a count.
        std::size_t polygons;
        float body_width;  // of the filled bodies; 0: none
        bool columns;
    };
    // The plot is 600 less the 56 px axis: 544 px.
    const Case cases[] = {
        {"5 px: hollow up candles", 5.0, 1, 3.6f, false},
        {"2 px: filled 1 px bodies", 2.0, 0, 1.0f, false},
        {"1 px: one stroke per pixel column", 1.0, 0, 0.0f, true},
    };
    for (const auto& c : cases) {
        ChartFrameSnapshot s;
        s.series = ChartSeries::make(bars, times, 1);
        // 544 px / 5 px gives 108.8 visible bars, 2 px gives 272 and 1 px gives 544. The offset
        // then puts the end of the series at the right edge, so the hovered bar 999 is in view in
        // each case.
        s.viewport.visible_bars = 544.0 / c.spacing;
        s.viewport.offset = 1000.0 - s.viewport.visible_bars;
        s.options.show_volume = false;
        s.hovered_bar = 999;
        // A new paint state for each case, so primitives of the former spacing cannot be counted
        // again.
        s.paint = std::make_shared<ChartPaintState>();
        s.cache = std::make_shared<ChartTextCache>(2048);
        cx.open_window<FrameHost>({pui::px(600), pui::px(400)}, [&](pui::Context<FrameHost>&) { return FrameHost{s}; });
        const auto& series = s.paint->scene.layers[ChartScene::Series];
        std::size_t polygons = 0, segments = 0;
        std::optional<float> body;
        std::optional<SceneRect> highlight;
        for (const auto& p : series) {
            if (std::holds_alternative<ScenePolygon>(p)) ++polygons;
            if (std::holds_alternative<SceneSegments>(p)) ++segments;
            if (const auto* r = std::get_if<SceneRect>(&p)) {
                // The highlight of the hovered bar and the candle bodies are both rectangles in
                // this layer; the rounded corners are what tells them apart here.
                if (r->radius > 0.0f) highlight = *r;
                else body = r->width;
            }
        }
        EXPECT_EQ(polygons > 0, c.polygons > 0) << c.name;
        EXPECT_EQ(body.has_value(), c.body_width > 0.0f) << c.name;
        if (body) {
            EXPECT_NEAR(*body, c.body_width, 1e-4) << c.name;
        }
        if (c.columns) {
            // This also shows that the hovered bar gets no highlight once bars are merged into
            // pixel columns.
            EXPECT_EQ(series.size(), 2u) << c.name;  // rising and falling columns, nothing per bar
        } else {
            ASSERT_TRUE(highlight.has_value()) << c.name;
            // The highlight is 4 px wider than the body: 3.6 + 4 = 7.6 at 5 px per bar and 1 + 4 =
            // 5 at 2 px.
            EXPECT_NEAR(highlight->width, (c.spacing >= 4 ? c.body_width + 4.0f : 1.0f + 4.0f), 1e-4) << c.name;
            EXPECT_EQ(segments, 2u) << c.name;  // all up wicks in one record, all down wicks in another
        }
    }
}

}  // namespace
}  // namespace quenril

namespace quenril {
namespace {

// 200 rising and falling bars, 100 in view on a 600 x 400 canvas with the volume pane: the main
// pane ends at 313.24, the volume pane at 382, where the 18 px time-axis strip begins.
ChartFrameSnapshot frame_of_200_bars(const ChartStyle& style) {
    auto bars = std::make_shared<std::vector<ChartBar>>();
    auto times = std::make_shared<std::vector<std::int64_t>>();
    for (int i = 0; i < 200; ++i) {
        // Prices repeat in a cycle of three and stay between 98 and 106. The clipping test counts
        // on this when it sets a range that starts at 150.
        bars->push_back({100.0 + i % 3, 104.0 + i % 3, 98.0 + i % 3, 101.0 + i % 3, 10.0 + i % 5});
        times->push_back(i * 60000LL);
    }
    ChartFrameSnapshot s;
    s.series = ChartSeries::make(bars, times, 1);
    // Leaves out the first hundred bars and shows the second, without following the live edge.
    s.viewport = {100.0, 100.0, false};
    // Turns a time back into its bar index, as in "t150" for 150 * 60000 ms, so a label can be
    // matched by its text.
    s.options.time_formatter = [](std::int64_t ms) { return fmt::format("t{}", ms / 60000); };
    s.style = style;
    s.paint = std::make_shared<ChartPaintState>();
    s.cache = std::make_shared<ChartTextCache>(2048);
    return s;
}

// Opening the window draws it, so the snapshot's paint state holds the finished frame on return.
// The host gets a copy of the snapshot, but the paint state in it is the one the caller holds.
void build(pui::TestAppContext& cx, const ChartFrameSnapshot& s) {
    cx.open_window<FrameHost>({pui::px(600), pui::px(400)}, [&](pui::Context<FrameHost>&) { return FrameHost{s}; });
}

// The time labels are the only centred texts of the axis layer.
std::vector<SceneText> time_labels(const ChartScene& scene) {
    std::vector<SceneText> labels;
    for (const auto& p : scene.layers[ChartScene::AxisText]) {
        const auto* text = std::get_if<SceneText>(&p);
        if (text && text->anchor == SceneText::Centre) labels.push_back(*text);
    }
    return labels;
}

TEST(ChartViewFrame, TimeLabelsSitInTheTimeAxisStripBelowEveryPane) {
    pui::TestAppContext cx;
    const ChartFrameSnapshot s = frame_of_200_bars({});
    build(cx, s);
    const ChartPaneLayout& layout = s.paint->layout;
    ASSERT_EQ(layout.panes.size(), 2u);  // main and volume
    ASSERT_NEAR(layout.time_axis.y, 382.0f, 1e-3);
    const auto labels = time_labels(s.paint->scene);
    ASSERT_GE(labels.size(), 3u);
    for (const SceneText& label : labels) EXPECT_FLOAT_EQ(label.y, layout.time_axis.y + 3.0f) << label.text;
}

TEST(ChartViewFrame, CrosshairTimeTagHidesTheLabelItWouldCover) {
    pui::TestAppContext cx;
    ChartFrameSnapshot s = frame_of_200_bars({});
    build(cx, s);
    const auto all = time_labels(s.paint->scene);
    ASSERT_GE(all.size(), 3u);
    // Taken from copied labels, so it stays valid when the loop below replaces the paint state
    // they were read from. An inner label is used so that it has neighbours whose survival can be
    // checked.
    const SceneText& middle = all[1];
    struct Case {
        const char* name;
        float shift;  // of the crosshair from the middle label's centre
    };
    const Case cases[] = {{"right over it", 0.0f}, {"half over it", 20.0f}};
    for (const Case& c : cases) {
        s.paint = std::make_shared<ChartPaintState>();
        // Bar 1234 lies far beyond the 200 in the series, so the text "t1234" cannot be mistaken
        // for an axis label when the tag is searched for below.
        s.crosshair = CrosshairState{std::nullopt, 1234 * 60000LL, middle.x + c.shift, 200.0f, 0.0, 100.0};
        build(cx, s);
        const auto shown = time_labels(s.paint->scene);
        std::vector<std::string> texts;
        for (const SceneText& label : shown) texts.push_back(label.text);
        std::vector<std::string> expected;
        for (const SceneText& label : all) {
            // Only the covered label may go: the others have to remain, in the same order, both
            // when the tag is centred on it and when it is 20 px off.
            if (label.text != middle.text) expected.push_back(label.text);
        }
        EXPECT_EQ(texts, expected) << c.name;

        // The tag itself stands in the strip, below the line that runs down through the volume pane.
        const auto& crosshair = s.paint->scene.layers[ChartScene::Crosshair];
        const auto tag = std::find_if(crosshair.begin(), crosshair.end(), [](const ScenePrimitive& p) {
            const auto* text = std::get_if<SceneText>(&p);
            return text && text->text == "t1234";
        });
        ASSERT_NE(tag, crosshair.end()) << c.name;
        EXPECT_FLOAT_EQ(std::get<SceneText>(*tag).y, s.paint->layout.time_axis.y + 4.0f) << c.name;
        // Relies on the vertical line being the first primitive of the crosshair layer; with
        // another drawing order std::get would throw.
        const auto& vertical = std::get<SceneLine>(crosshair.front());
        EXPECT_FLOAT_EQ(vertical.y2, s.paint->layout.time_axis.y) << c.name;
    }
}

// WCAG contrast of `fg` laid over the opaque `bg`.
double contrast(pui::Hsla fg, pui::Hsla bg) {
    const pui::Rgba f = fg.to_rgba(), b = bg.to_rgba();
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const auto luminance = [&](double r, double g, double bl) {
        return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(bl);
    };
    const auto over = [&](float c, float under) { return static_cast<double>(c * f.a + under * (1.0f - f.a)); };
    const double lf = luminance(over(f.r, b.r), over(f.g, b.g), over(f.b, b.b));
    const double lb = luminance(b.r, b.g, b.b);
    return (std::max(lf, lb) + 0.05) / (std::min(lf, lb) + 0.05);
}

TEST(ChartViewFrame, EachPaneClipsWhatItPaintsToItsRectangle) {
    // A range set by hand far above the candles puts them below the main pane, over the volume
    // pane and the time axis: the candles stay inside the main pane, the volume inside its own.
    pui::TestAppContext cx;
    ThemeRegistry::init_default(cx.app());
    Theme::init_from_registry(nullptr, cx.app());
    // Real theme colours are needed because the check below recognises candles and volume bars by
    // colour alone.
    ChartFrameSnapshot s = frame_of_200_bars(ChartStyle::from_theme(Theme::global(cx.app()).colors));
    s.manual_range = PriceRange{150.0, 160.0};
    const pui::WindowId window =
        cx.open_window<FrameHost>({pui::px(600), pui::px(400)}, [&](pui::Context<FrameHost>&) { return FrameHost{s}; }).first;
    const ChartPaneLayout& layout = s.paint->layout;
    ASSERT_EQ(layout.panes.size(), 2u);
    const PlotRect& volume = layout.panes[1].rect;
    // Looks at the clip mask and not at the shape, since a candle may well lie outside its pane as
    // long as the mask cuts it off. The 0.01 px allows for rounding.
    const auto inside = [](const pui::ContentMask& mask, const PlotRect& r) {
        const auto& b = mask.bounds;
        return b.origin.x.value >= r.x - 0.01f && b.origin.y.value >= r.y - 0.01f &&
               b.origin.x.value + b.size.width.value <= r.x + r.width + 0.01f &&
               b.origin.y.value + b.size.height.value <= r.y + r.height + 0.01f;
    };
    const ChartStyle& style = s.style;
    const auto candle_colour = [&](const pui::Hsla& c) {
        // Both colours are also accepted at 0.7 opacity, so that candle parts painted in the
        // fainter shade are checked too.
        return c == style.bullish || c == style.bearish || c == style.bullish.opacity(0.7f) || c == style.bearish.opacity(0.7f);
    };
    const auto volume_colour = [&](const pui::Hsla& c) { return c == style.volume_bullish || c == style.volume_bearish; };
    std::size_t candles = 0, volumes = 0;
    // These are the primitives the window received after painting, not the chart's own scene,
    // because the masks are applied on the way there.
    const pui::Scene& scene = cx.scene(window);
    for (const auto& primitive : scene.primitives()) {
        const auto* quad = std::get_if<pui::Quad>(&primitive);
        const auto* path = std::get_if<pui::PathPrimitive>(&primitive);
        if (path && candle_colour(path->color)) {
            ++candles;
            EXPECT_TRUE(inside(path->content_mask, layout.plot)) << "a wick or hollow body outside the main pane";
        }
        if (!quad) continue;
        if (candle_colour(quad->background)) {
            ++candles;
            EXPECT_TRUE(inside(quad->content_mask, layout.plot)) << "a candle body outside the main pane";
        } else if (volume_colour(quad->background)) {
            ++volumes;
            EXPECT_TRUE(inside(quad->content_mask, volume)) << "a volume bar outside its pane";
        }
    }
    // Without a minimum count the test would pass when no primitive matched a colour and nothing
    // had been checked.
    EXPECT_GT(candles, 50u);
    EXPECT_GT(volumes, 50u);
}

TEST(ChartViewFrame, CrosshairLinesReadAgainstTheBackgroundOfEitherAppearance) {
    // Each appearance gets its own app context, so the theme of the first cannot carry over into
    // the second.
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        pui::TestAppContext cx;
        ThemeRegistry::init_default(cx.app());
        Theme::switch_mode(mode, nullptr, cx.app());
        ChartFrameSnapshot s = frame_of_200_bars(ChartStyle::from_theme(Theme::global(cx.app()).colors));
        s.crosshair = CrosshairState{150, 150 * 60000LL, 300.0f, 200.0f, 150.0, 100.0};
        build(cx, s);
        const auto& crosshair = s.paint->scene.layers[ChartScene::Crosshair];
        ASSERT_FALSE(crosshair.empty());
        for (const auto& p : crosshair) {
            if (const auto* line = std::get_if<SceneLine>(&p)) {
                // Lines need a ratio of 3 to 1 here. The message names the appearance, as the loop
                // runs the same check for both.
                EXPECT_GE(contrast(line->color, s.style.background), 3.0) << (mode == ThemeMode::Light ? "light" : "dark");
            }
        }
    }
}

}  // namespace
}  // namespace quenril
