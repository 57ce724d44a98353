// The chart as a trader reads it across reloads and sizes: a price axis that follows the candles
// unless the trader set it, every pane painting inside itself with its legend on top of it,
// axis labels inside their strip, and selection handles that show on either theme.
#include "tests/src/components/ui/chart_panel/chart_host.hpp"
#include "tests/src/components/ui/chart_panel/chart_scene_regions.hpp"

#include "platform/json/json.hpp"
#include "src/chart/persistence.hpp"
#include "src/data/alerts/alert_lines.hpp"

#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace chart_test;
using namespace std::chrono_literals;
using orvane::klinechart::IndicatorKindId;

// The series as another fetch would bring it: every price scaled about `base` by `factor` and
// moved by `shift` times the base.
std::vector<OhlcvCandle> reshaped(std::vector<OhlcvCandle> candles, double factor, double shift) {
    // This is the fixed point of the scaling, so a factor above 1 pushes prices away from 100 on
    // both sides.
    constexpr double base = 100.0;
    for (auto& c : candles) {
        // With factor 3 and shift 0, a high of 102 becomes 106 and a low of 98 becomes 94. With
        // factor 1 and shift 0.1, both rise by a flat 10, to 112 and 108. Timestamps stay as they
        // were, so the result covers the same bars.
        for (double* v : {&c.open, &c.high, &c.low, &c.close}) *v = base + (*v - base) * factor + base * shift;
    }
    return candles;
}

// Refetch and SymbolChange keep the panel and feed it new candles, while SignIn and ReopenedLayout
// build the chart anew. The last two differ only in whether the layout's write delay runs out
// before the rebuild.
enum class Reload { Refetch, SignIn, SymbolChange, ReopenedLayout };

const char* name_of(Reload r) {
    // The default branch names ReopenedLayout, so a new enumerator would also get that name until
    // it has its own case.
    switch (r) {
        case Reload::Refetch: return "refetch after a resync";
        case Reload::SignIn: return "panes rebuilt on sign-in";
        case Reload::SymbolChange: return "symbol change";
        default: return "layout reopened after a restart";
    }
}

// Each notify asks for a frame. The second one lets the panel act on what the first painted, such
// as the price range the tests expect it to take over, so state read after this call has settled.
void repaint_twice(ChartHost& host) {
    for (int frame = 0; frame < 2; ++frame) host.update([](ChartPanel&, ChartPanel::Cx& cx) { cx.notify(); });
    host.settle();
}

// Brings `next` in the way `reload` does. A layout change just before a rebuild is still written.
void reload(ChartHost& host, Reload kind, std::vector<OhlcvCandle> next) {
    switch (kind) {
        // The tests pass bars with the timestamps the feed already holds, so this merge has to
        // replace prices rather than append bars.
        case Reload::Refetch: host.feed->merge_history(std::move(next)); break;
        case Reload::SignIn:
            // Toggling the grid changes the layout, and the rebuild follows with no time passed in
            // between. The change is therefore still waiting to be written when the old panes go.
            host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.toggle_grid(cx); });
            host.rebuild(std::move(next));
            break;
        case Reload::SymbolChange:
            host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.set_market("binance", "ETH/USDT", cx); });
            // The market switch has to finish before the candles arrive, so that they are merged
            // as the new symbol's series and not the old one's.
            host.settle();
            host.feed->merge_history(std::move(next));
            break;
        case Reload::ReopenedLayout:
            host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.toggle_grid(cx); });
            // 700 ms is longer than the half second of quiet the chart waits for before writing,
            // so here the layout is written by the timer and not by the closing chart.
            host.advance(700ms);
            host.rebuild(std::move(next));
            break;
    }
    repaint_twice(host);
}

// Reads the layout file itself, not the panel, for the daily binance chart of `symbol`. An empty
// optional means no file, text that does not parse to an object, or no such key. A key stored as
// null comes back as an optional holding a JSON null, which the tests read as "written, but no
// range set by hand".
std::optional<platform::json::Value> stored_range(ChartHost& host, std::string_view symbol = "BTC/USDT") {
    std::ifstream in(orvane::chart::chart_layout_path(host.folder.path(), "binance", symbol, "1d"));
    if (!in) return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto layout = platform::json::parse(bytes.str());
    if (!layout || !layout->is_object()) return std::nullopt;
    const auto* range = layout->find("manual_price_range");
    return range ? std::optional(*range) : std::nullopt;
}

// The painted price range holds the candles drawn now; and with `fits`, it is no more than their
// own range with the chart's margin, however wide the range of the bars shown before was.
void expect_span_holds_the_drawn_candles(ChartHost& host, bool fits) {
    const auto& panel = host.read();
    const auto candles = host.feed->candles();
    // The range is half open and covers the bars drawn now, not the whole series, so a spike
    // scrolled out of view does not count.
    const auto [first, end] = quenril::drawn_candle_range(panel.chart_state, candles.size());
    // These start values lose to the first real low and high.
    double lo = 1e300, hi = -1e300;
    for (std::size_t i = first; i < end; ++i) lo = std::min(lo, candles[i].low), hi = std::max(hi, candles[i].high);
    // The span is dereferenced without a check, so the chart must have been painted before.
    // Callers run repaint_twice first, directly or through reload.
    const auto span = **panel.chart_state.price_span;
    EXPECT_LE(span.first, lo);
    EXPECT_GE(span.second, hi);
    if (fits) {
        // For candles in 95..105 the axis may span at most 12. An axis still stretched to a spike
        // at 150 would span 55 or more and fail.
        EXPECT_LE(span.second - span.first, (hi - lo) * 1.2) << "the axis spans " << span.first << ".." << span.second
                                                             << " for candles in " << lo << ".." << hi;
    }
}

// The candles drawn now lie inside the price pane and inside the painted price range.
void expect_candles_inside(ChartHost& host) {
    const auto& panel = host.read();
    // The chart has no sub panes in the tests that call this, hence the 0; another count would
    // move the bottom of the main pane.
    const auto regions = chart_regions(panel.chart_state, 0);
    const auto& theme = quenril::Theme::global(host.cx.app()).colors;
    std::size_t seen = 0;
    auto& text = host.cx.platform().text_system();
    for (const auto& primitive : host.cx.scene(host.window).primitives()) {
        const auto colour = colour_of(primitive);
        // Candles are recognised by their colour alone, so text is left out first, as it may be
        // drawn in the same two colours.
        if (!colour || std::holds_alternative<pui::GlyphRun>(primitive)) continue;
        if (!same_colour(*colour, theme.bullish) && !same_colour(*colour, theme.bearish)) continue;
        const auto extent = extent_of(primitive, text);
        if (extent.painted.within(regions.price_axis)) continue;  // the last price's tag
        ++seen;
        EXPECT_TRUE(extent.painted.within(regions.main_pane))
            << "candle at y " << extent.painted.y << ".." << extent.painted.bottom() << " outside the pane "
            << regions.main_pane.y << ".." << regions.main_pane.bottom();
    }
    // Without this count the loop would pass on a chart that painted no candles at all.
    EXPECT_GT(seen, 10u);
    // Only containment is asked for here. How tightly the axis fits is checked by the zoom and
    // scroll test, which passes true.
    expect_span_holds_the_drawn_candles(host, false);
}

// Runs each way of reloading against each reshaped series, on a fresh host every time so that no
// range or file carries over. If the range taken over from the first series stuck, the moved or
// widened candles would leave the pane.
TEST(ChartPriceAxis, FollowsEveryReloadedSeriesAndIsNeverStoredWhenOnlyAdopted) {
    struct Series {
        const char* name;
        double factor, shift;
    };
    // The first two move every price by 10 with the height unchanged, so a stale axis misses the
    // candles on one side. The third keeps the centre and triples the distances from it, so a
    // stale axis is too short on both sides.
    const Series series[] = {{"10 % above", 1.0, 0.1}, {"10 % below", 1.0, -0.1}, {"3x wider", 3.0, 0.0}};
    for (const Reload kind : {Reload::Refetch, Reload::SignIn, Reload::SymbolChange, Reload::ReopenedLayout}) {
        for (const auto& s : series) {
            SCOPED_TRACE(std::string(name_of(kind)) + ", series " + s.name);
            const auto first = daily_candles(120);
            ChartHost host({.candles = first, .size = {px(1000), px(600)}});
            repaint_twice(host);
            ASSERT_TRUE(host.read().price_range_adopted) << "the first painted range is taken over";

            reload(host, kind, reshaped(first, s.factor, s.shift));
            expect_candles_inside(host);
            // Only these two reloads change the layout, through the grid toggle, so only they are
            // sure to leave a file to look at.
            if (kind == Reload::SignIn || kind == Reload::ReopenedLayout) {
                // The closed chart's write ends on the blocking pool.
                platform::ui::eventually([&] { return stored_range(host).has_value(); });
                const auto range = stored_range(host);
                ASSERT_TRUE(range) << "the layout was written";
                // The key has to be there and hold null. Numbers here would come back at the next
                // start as a range set by hand, and the axis would stop following the candles.
                EXPECT_TRUE(range->is_null()) << "an adopted range is not the trader's";
            }
        }
    }
}

// Each step takes one spiked bar out of view, and the axis must then shrink to the bars that
// remain. An axis that only ever grew would still hold them, which is why the fit is checked as
// well.
TEST(ChartPriceAxis, FitsTheBarsInViewAfterAZoomAScrollOrTheNextLiveBar) {
    enum class Step { ZoomIn, ScrollBack, NextLiveBar, ZoomRightAfterResetView };
    for (const Step step : {Step::ZoomIn, Step::ScrollBack, Step::NextLiveBar, Step::ZoomRightAfterResetView}) {
        SCOPED_TRACE(static_cast<int>(step));
        // A spike far above the rest, on a bar the step takes out of view: the oldest shown at
        // first (as a chart of the same candles shows them), or for a scroll back the newest.
        auto candles = daily_candles(120);
        // A throwaway chart of the same candles and size tells which bar is the first wholly in
        // view: an offset of 40.3 gives bar 41. The bar has to be exact, because the next live bar
        // moves the view by very little.
        const std::size_t oldest_shown = [&] {
            ChartHost plain({.candles = candles, .size = {px(1000), px(600)}});
            return static_cast<std::size_t>(std::ceil(plain.read().chart_state.offset));
        }();
        // Scrolling back pushes bars out at the right, so the spike goes on the newest one. The
        // other steps drop bars at the left, so it goes on the oldest shown.
        candles[step == Step::ScrollBack ? candles.size() - 1 : oldest_shown].high = 150;
        ChartHost host({.candles = candles, .size = {px(1000), px(600)}});
        repaint_twice(host);
        // Taken before the step, since the scroll distance below is worked out from the bars shown
        // at the start.
        const std::size_t visible = host.read().chart_state.visible_bars;
        ASSERT_TRUE(host.read().price_range_adopted);
        // If the spike were not in the axis at first, its absence after the step would prove
        // nothing.
        ASSERT_GE((**host.read().chart_state.price_span).second, 150) << "the spike is in view";

        const auto plot = host.plot();
        host.cx.simulate_mouse_move(host.window, {px(plot.origin.x.value + plot.size.width.value / 2),
                                                  px(plot.origin.y.value + plot.size.height.value / 2)});
        switch (step) {
            case Step::ZoomIn:
                for (int i = 0; i < 4; ++i)
                    host.cx.simulate_scroll_on(host.window, "chart_interactive_area", {pui::ScrollDelta::Unit::Pixels, {0, 100}});
                break;
            case Step::ScrollBack: {
                // Width of one bar in pixels: a plot 800 wide showing 80 bars gives 10, so the
                // scroll of 20 bars is 200 pixels. The sideways delta pans, while the vertical one
                // above zooms.
                const float bar = plot.size.width.value / static_cast<float>(visible);
                host.cx.simulate_scroll_on(host.window, "chart_interactive_area", {pui::ScrollDelta::Unit::Pixels, {bar * 20, 0}});
                break;
            }
            case Step::NextLiveBar: {
                auto next = candles.back();
                next.timestamp += kDay;
                // The copied bar gets an ordinary high of its own, so that it adds no new extreme
                // to the axis.
                next.high = next.close + 1;
                host.feed->merge_history({next});
                break;
            }
            case Step::ZoomRightAfterResetView:
                // Reset view paints the candles' own range once; the zoom comes before the next
                // paint, whose range, of the bars before, must not be taken over for the new ones.
                host.cx.simulate_click_on(host.window, "chart_interactive_area");
                host.cx.simulate_keystrokes(host.window, "f");
                // The zoom is applied to the state directly, in the middle of the view, and not
                // through the mouse. The update therefore has to ask for its frame itself.
                host.update([](ChartPanel& p, ChartPanel::Cx& cx) {
                    p.chart_state.zoom_by_factor(0.7f, 120, 0.5f);
                    cx.notify();
                });
                break;
        }
        // Four frames in all leave room for a range painted for the earlier bars to be dropped and
        // one for the bars now in view to be painted and taken over.
        repaint_twice(host);
        repaint_twice(host);
        expect_span_holds_the_drawn_candles(host, true);
    }
}

// Presses on the price axis strip and drags down by `dy`.
void drag_price_axis(ChartHost& host, float dy) {
    const auto regions = chart_regions(host.read().chart_state, 0);
    // The press lands 20 pixels inside the strip, halfway up the price pane, so that it starts on
    // the axis and not on the plot beside it.
    const pui::Point<pui::Pixels> from{px(regions.price_axis.x + 20), px(regions.main_pane.y + regions.main_pane.h / 2)};
    const pui::Point<pui::Pixels> to{from.x, px(from.y.value + dy)};
    host.cx.simulate_mouse_move(host.window, from);
    host.cx.simulate_mouse_down(host.window, from);
    // The move carries the held left button, which makes it a drag; the first move above only
    // brings the pointer over the strip.
    host.cx.simulate_mouse_move(host.window, to, pui::MouseButton::Left);
    host.cx.simulate_mouse_up(host.window, to);
    host.settle();
}

// The counterpart of the adopted range: one the trader dragged must outlive each reload unchanged,
// even though the candles have moved by 10 under it, until Reset view gives it up.
TEST(ChartPriceAxis, ARangeDraggedByHandSurvivesTheReloadsAndResetViewReturnsToAutomatic) {
    for (const Reload kind : {Reload::Refetch, Reload::SignIn, Reload::SymbolChange, Reload::ReopenedLayout}) {
        SCOPED_TRACE(name_of(kind));
        const auto first = daily_candles(120);
        ChartHost host({.candles = first, .size = {px(1000), px(600)}});
        repaint_twice(host);
        drag_price_axis(host, 60);
        const auto dragged = host.read().manual_price_range;
        ASSERT_TRUE(dragged);
        // manual_price_range alone does not show who set the range. Only with this flag false does
        // it count as the trader's.
        ASSERT_FALSE(host.read().price_range_adopted);

        reload(host, kind, reshaped(first, 1.0, 0.1));
        if (kind == Reload::SymbolChange) {
            // The range was BTC's: ETH follows its candles, and BTC has its range back.
            EXPECT_FALSE(host.read().hand_price_range());
            host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.set_market("binance", "BTC/USDT", cx); });
            repaint_twice(host);
        }
        // The comparison is exact, so a range that went through the stored layout must come back
        // as the very same two numbers, with no rounding on the way.
        EXPECT_EQ(host.read().manual_price_range, dragged);
        EXPECT_FALSE(host.read().price_range_adopted);
        const auto span = **host.read().chart_state.price_span;
        // The kept range must also be what is painted; a field restored but ignored by the axis
        // would pass the checks above.
        EXPECT_EQ((std::array{span.first, span.second}), *dragged) << "the axis shows the trader's range";

        host.cx.simulate_click_on(host.window, "chart_interactive_area");
        host.cx.simulate_keystrokes(host.window, "f");
        repaint_twice(host);
        EXPECT_FALSE(host.read().hand_price_range()) << "Reset view returns the price axis to automatic";
        expect_candles_inside(host);
        // Runs past the quiet half second so that the write begins. The dirty flag clears before
        // the file is sure to be complete, so the file is awaited separately.
        host.advance(700ms);
        EXPECT_FALSE(host.read().layout_dirty) << "written";
        // Waiting for the key alone is not enough here: an earlier write may have left the dragged
        // range in the file, so the wait goes on until the value is null.
        platform::ui::eventually([&] { return stored_range(host) && stored_range(host)->is_null(); });
        const auto range = stored_range(host);
        ASSERT_TRUE(range);
        EXPECT_TRUE(range->is_null());
    }
}

// The same line has to come back twice: first from a layout not yet written, when the rebuild
// comes 100 ms after the change, then from the file once nothing is pending.
TEST(ChartLayoutAcrossRebuilds, ATrendLineDrawnJustBeforeSignInSurvivesItAndARestart) {
    ChartHost host({.candles = daily_candles(120)});
    repaint_twice(host);
    std::string rsi;
    host.update([&](ChartPanel& p, ChartPanel::Cx& cx) { rsi = p.add_indicator(IndicatorKindId::Rsi, cx); });
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.arm_tool(orvane::klinechart::DrawingTool::Trendline, cx); });
    const auto plot = host.plot();
    // A trend line takes two points, so two clicks at the same height, at 30 % and 60 % of the
    // plot's width, complete it.
    for (const float fx : {0.3f, 0.6f}) {
        const pui::Point<pui::Pixels> point{px(plot.origin.x.value + plot.size.width.value * fx),
                                            px(plot.origin.y.value + plot.size.height.value * 0.5f)};
        host.cx.simulate_mouse_move(host.window, point);
        host.cx.simulate_click(host.window, point);
    }
    ASSERT_EQ(host.read().drawings.size(), 1u);
    // A copy, because the rebuild replaces the panel that owns the drawing.
    const auto line = host.read().drawings[0];

    // Signing in rebuilds the panes at once, well inside the quiet half second.
    host.advance(100ms);
    host.rebuild(daily_candles(120));
    ASSERT_EQ(host.read().drawings.size(), 1u) << "the trend line is back on the rebuilt chart";
    EXPECT_EQ(host.read().drawings[0], line);
    ASSERT_EQ(host.read().indicators.size(), 1u);
    // The id must match too, not just the kind, as it names the indicator's legend row among other
    // things.
    EXPECT_EQ(host.read().indicators[0].id, rsi);

    // A restart reads the file alone, once every write has ended.
    platform::ui::eventually(
        [&] { return !orvane::chart::PendingChartLayouts::global().find(host.folder.path(), "binance", "BTC/USDT", "1d"); });
    const auto stored = orvane::chart::load_chart_layout(host.folder.path(), "binance", "BTC/USDT", "1d");
    ASSERT_EQ(stored.drawings.size(), 1u);
    EXPECT_EQ(stored.drawings[0], line);
    // With no layout pending any more, this chart can take its drawing and indicator only from the
    // file.
    host.rebuild(daily_candles(120));
    EXPECT_EQ(host.read().drawings.size(), 1u);
    EXPECT_EQ(host.read().indicators.size(), 1u);
}

// A chart with volume, MACD and RSI in a window of each size a trader uses.
TEST(ChartPanes, EachPaneKeepsItsPaintingAndItsLegendAtEverySize) {
    const pui::Size<pui::Pixels> sizes[] = {{px(900), px(600)}, {px(1280), px(800)}, {px(1920), px(1080)}, {px(400), px(300)}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(fmt::format("{}x{}", size.width.value, size.height.value));
        ChartHost host({.candles = daily_candles(300), .size = size});
        std::string macd, rsi;
        host.update([&](ChartPanel& p, ChartPanel::Cx& cx) {
            // The order matters: volume, MACD and RSI become sub panes 0, 1 and 2, and the checks
            // below index them that way. The volume id is not kept because its legend row has a
            // fixed name.
            p.add_indicator(IndicatorKindId::Vol, cx);
            macd = p.add_indicator(IndicatorKindId::Macd, cx);
            rsi = p.add_indicator(IndicatorKindId::Rsi, cx);
        });
        repaint_twice(host);
        const auto regions = chart_regions(host.read().chart_state, 3);
        ASSERT_EQ(regions.sub_panes.size(), 3u);

        const std::pair<std::string, Rect> legends[] = {{"main_legend_row", regions.main_pane},
                                                        {"vol_legend_row", regions.sub_panes[0]},
                                                        {"legend_row_" + macd, regions.sub_panes[1]},
                                                        {"legend_row_" + rsi, regions.sub_panes[2]}};
        for (const auto& [id, pane] : legends) {
            const Rect box = rect_of(host.cx.bounds_of(host.window, id));
            EXPECT_TRUE(box.within(pane)) << id << " at " << box.x << "," << box.y << " " << box.w << "x" << box.h
                                          << " outside its pane at " << pane.y << ".." << pane.bottom();
        }

        // What each pane paints shows inside it; the axis strips keep their labels inside.
        const auto& theme = quenril::Theme::global(host.cx.app()).colors;
        auto& text = host.cx.platform().text_system();
        // Ties a primitive to the pane it belongs to by its colour. A colour not listed gives no
        // pane and is skipped, so the volume pane has only its legend checked. If the chart's
        // colours change, this table has to change with them.
        const auto pane_of = [&](pui::Hsla c) -> std::optional<Rect> {
            if (same_colour(c, theme.bullish) || same_colour(c, theme.bearish)) return regions.main_pane;
            for (std::uint32_t rgb : {0x06D6A0u, 0xFFD166u, 0xEF476Fu})
                if (same_colour(c, pui::rgb(rgb))) return regions.sub_panes[1];
            if (same_colour(c, pui::rgb(0xFFB703))) return regions.sub_panes[2];
            return std::nullopt;
        };
        std::size_t checked = 0;
        for (const auto& primitive : host.cx.scene(host.window).primitives()) {
            const auto extent = extent_of(primitive, text);
            // Whatever is clipped away completely cannot show in a wrong pane.
            if (extent.visible.empty()) continue;
            if (const auto* run = std::get_if<pui::GlyphRun>(&primitive)) {
                // Text that starts at or beyond the strip's left edge is taken for an axis label.
                // Half a pixel of overrun is allowed at the right.
                if (extent.painted.x >= regions.price_axis.x) {
                    EXPECT_LE(extent.painted.right(), regions.canvas.right() + 0.5f)
                        << '"' << run->text << "\" runs past the axis";
                }
                if (extent.painted.y >= regions.time_axis.y) {
                    EXPECT_TRUE(extent.painted.within(regions.time_axis)) << '"' << run->text << "\" runs past the time axis";
                }
                continue;
            }
            const auto colour = colour_of(primitive);
            if (!colour) continue;
            const auto pane = pane_of(*colour);
            // The last price's tag uses a candle colour but belongs on the axis strip, so it is
            // not held to the price pane.
            if (!pane || extent.painted.within(regions.price_axis)) continue;
            ++checked;
            EXPECT_TRUE(extent.visible.within(*pane))
                << "a primitive shows at " << extent.visible.y << ".." << extent.visible.bottom() << " outside its pane";
        }
        // Guards against a pass with nothing checked, for instance if the colours above no longer
        // matched.
        EXPECT_GT(checked, 20u);
    }
}

// In a narrow pane the main legend wraps between its pairs: no line ends on a letter whose
// figure went to the next line.
TEST(ChartLegend, ANarrowPaneWrapsItBetweenThePairs) {
    // Each width must be narrow enough to force a wrap, which the line count below confirms.
    for (const float width : {220.0f, 260.0f, 300.0f, 340.0f}) {
        SCOPED_TRACE(width);
        ChartHost host({.candles = daily_candles(120), .size = {px(width), px(300)}});
        repaint_twice(host);
        const Rect legend = rect_of(host.cx.bounds_of(host.window, "main_legend_row"));
        auto& text = host.cx.platform().text_system();
        std::map<float, std::string> lines;  // by baseline, the runs' texts in order
        for (const auto& primitive : host.cx.scene(host.window).primitives()) {
            const auto* run = std::get_if<pui::GlyphRun>(&primitive);
            if (!run || !extent_of(primitive, text).painted.within(legend)) continue;
            // Runs with exactly the same baseline form one line. They are joined in the order they
            // were painted, so the text reads correctly only if the legend paints from left to
            // right.
            lines[run->baseline_origin.y.value] += run->text;
        }
        ASSERT_GE(lines.size(), 2u) << "the legend wraps at this width";
        for (const auto& [y, line] : lines) {
            const auto end = line.find_last_not_of(' ');
            ASSERT_NE(end, std::string::npos);
            // A line "O 101.2 H" ends on an H after a space and fails, while "O 101.2" ends on a
            // digit and passes. A line holding just "H" fails through the end == 0 test, which
            // also keeps the index before it from being read.
            const bool letter_alone = std::string_view("OHLC").find(line[end]) != std::string_view::npos &&
                                      (end == 0 || line[end - 1] == ' ');
            EXPECT_FALSE(letter_alone) << "a line ends on its letter: \"" << line << '"';
        }
    }
}

// In a pane as small as a dashboard cell the highest bar at the left stands under the legend: the
// price written beside it, and the low's, go where the legend leaves them readable.
TEST(ChartLegend, TheHighAndLowPricesStandClearOfIt) {
    // Falling bars: the highest drawn high is at the left, right under the legend.
    std::vector<OhlcvCandle> candles = daily_candles(60);
    for (std::size_t i = 0; i < candles.size(); ++i) {
        // The middle falls by half a point a bar with a sine wave on top. Each crest comes about
        // 6.3 bars after the last and so about 3.1 lower, which keeps the highest drawn high near
        // the left edge. Bar 0 has its middle at 130, its high at 131 and its low at 129.
        const double mid = 130.0 - static_cast<double>(i) * 0.5 + 1.5 * std::sin(static_cast<double>(i));
        candles[i] = {candles[i].timestamp, mid + 0.3, mid + 1.0, mid - 1.0, mid - 0.3, 1000.0};
    }
    const pui::Size<pui::Pixels> sizes[] = {{px(320), px(200)}, {px(480), px(260)}, {px(900), px(600)}};
    for (const auto& size : sizes) {
        for (const bool with_ma : {false, true}) {
            SCOPED_TRACE(fmt::format("{}x{}{}", size.width.value, size.height.value, with_ma ? " with MA" : ""));
            ChartHost host({.candles = candles, .size = size});
            // The ids of the legend rows the prices must keep clear of; the moving average adds a
            // second row and so a taller legend.
            std::vector<std::string> rows{"main_legend_row"};
            if (with_ma)
                host.update([&](ChartPanel& p, ChartPanel::Cx& cx) {
                    rows.push_back("legend_row_" + p.add_indicator(IndicatorKindId::Ma, cx));
                });
            repaint_twice(host);
            const auto regions = chart_regions(host.read().chart_state, 0);
            auto& text = host.cx.platform().text_system();
            const auto [first, end] = quenril::drawn_candle_range(host.read().chart_state, candles.size());
            // The next line reads candles[first], so the range must not be empty.
            ASSERT_LT(first, end);
            double high = candles[first].high, low = candles[first].low;
            for (std::size_t i = first; i < end; ++i) high = std::max(high, candles[i].high), low = std::min(low, candles[i].low);

            for (const double price : {high, low}) {
                // The label is found by its exact text, so it has to be formatted the way the
                // chart formats it.
                const std::string label = orvane::data::format_chart_price(price, std::nullopt);
                std::optional<Rect> shown;
                for (const auto& primitive : host.cx.scene(host.window).primitives()) {
                    const auto* run = std::get_if<pui::GlyphRun>(&primitive);
                    if (!run || run->text != label) continue;
                    const auto extent = extent_of(primitive, text);
                    // The same figure may also be written outside the price pane, on the axis for
                    // example; only a run inside the pane counts.
                    if (extent.painted.within(regions.main_pane)) shown = extent.painted;
                }
                ASSERT_TRUE(shown) << label << " is written in the price pane";
                for (const auto& id : rows) {
                    const Rect legend = rect_of(host.cx.bounds_of(host.window, id));
                    EXPECT_TRUE(shown->intersect(legend).empty())
                        << label << " at " << shown->x << "," << shown->y << " " << shown->w << "x" << shown->h << " under " << id
                        << " at " << legend.x << "," << legend.y << " " << legend.w << "x" << legend.h;
                }
            }
        }
    }
}

TEST(ChartDrawings, SelectionHandlesStandOutFromTheCanvasOnBothThemes) {
    for (const bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        ChartHost host({.candles = daily_candles(120)});
        const auto colors = light ? quenril::ThemeColor::default_light() : quenril::ThemeColor::default_dark();
        // The theme is set before the repaint below, so the handles and the canvas are painted
        // with the colours they are compared against.
        host.cx.app().set_global(quenril::Theme::from_colors(*colors));
        host.update([](ChartPanel& p, ChartPanel::Cx&) {
            const auto candles = p.candle_feed->candles();
            auto line = orvane::klinechart::DrawingInstance::make("draw-1", orvane::klinechart::DrawingTool::Trendline);
            // Both end bars must be in view at the default size, or fewer than two handles would
            // be painted.
            line.points = {{candles[40].timestamp, candles[40].low}, {candles[90].timestamp, candles[90].high}};
            p.drawings = {line};  // the default colour, a light green
            p.selected_drawing = "draw-1";
        });
        repaint_twice(host);
        std::size_t handles = 0;
        for (const auto& primitive : host.cx.scene(host.window).primitives()) {
            const auto* quad = std::get_if<pui::Quad>(&primitive);
            // Handles are known only by their size of exactly 8 by 8 pixels, so a change to that
            // size has to be made here too.
            if (!quad || quad->bounds.size.width.value != 8.0f || quad->bounds.size.height.value != 8.0f) continue;
            ++handles;
            EXPECT_GE(quad->border_widths.top.value, 1.0f);
            // Either the fill or the border may carry the contrast: a white fill on a white canvas
            // has a ratio of 1, yet passes if its border is dark enough.
            const float ratio = std::max(pui::contrast_ratio(quad->background, colors->background),
                                         pui::contrast_ratio(quad->border_color, colors->background));
            EXPECT_GE(ratio, 3.0f);
        }
        // One handle for each end of the line. This also fails when no quad matched and the loop
        // checked nothing.
        EXPECT_EQ(handles, 2u);
    }
}

}  // namespace
