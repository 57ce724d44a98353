#include "tests/src/components/ui/chart_panel/chart_host.hpp"

#include "quenril/src/chart/price_pane.hpp"
#include "src/components/ui/chart_panel/chart_drawing_layer.hpp"
#include "src/components/ui/chart_tools/color_window.hpp"
#include "src/data/alerts/alert_lines.hpp"
#include "src/data/trade_store.hpp"
#include "tests/src/components/ui/chart_panel/chart_scene_regions.hpp"

#include <map>

namespace {

using namespace chart_test;
using namespace std::chrono_literals;
using orvane::klinechart::DrawingInstance;
using orvane::klinechart::DrawingPoint;
using orvane::klinechart::DrawingTool;
using orvane::ui::DrawingDraggingPoint;
using orvane::ui::DrawingMoving;
using orvane::ui::DrawingPlacing;
using orvane::ui::DrawingSelected;

struct Pointer : ::testing::Test {
    ChartHost host{{.candles = daily_candles(300), .size = {px(1600), px(700)}}};

    pui::Point<pui::Pixels> pixel_of(DrawingPoint point) {
        const auto g = *orvane::ui::paint_geometry_of(host.read().chart_state).plot_geometry();
        const auto p = orvane::klinechart::drawing_point_to_pixel(point, g);
        return {px(p.x), px(p.y)};
    }
    // The point of the plot at fractions of its width and height.
    pui::Point<pui::Pixels> at(float fx, float fy) {
        const auto plot = host.plot();
        return {px(plot.origin.x.value + plot.size.width.value * fx), px(plot.origin.y.value + plot.size.height.value * fy)};
    }
    void click(pui::Point<pui::Pixels> p) {
        host.cx.simulate_mouse_move(host.window, p);
        host.cx.simulate_click(host.window, p);
    }
    void drag(pui::Point<pui::Pixels> from, pui::Point<pui::Pixels> to) {
        host.cx.simulate_mouse_move(host.window, from);
        host.cx.simulate_mouse_down(host.window, from);
        host.cx.simulate_mouse_move(host.window, to, pui::MouseButton::Left);
        host.cx.simulate_mouse_up(host.window, to);
    }
    void arm(DrawingTool tool) {
        host.update([&](ChartPanel& p, ChartPanel::Cx& cx) { p.arm_tool(tool, cx); });
    }
    void clear_mark() {
        host.update([](ChartPanel& p, ChartPanel::Cx&) { p.layout_dirty = false; });
    }
    // A selected trend line from `a` to `b`, the chart's only drawing.
    void select_trendline(DrawingPoint a, DrawingPoint b) {
        host.update([&](ChartPanel& p, ChartPanel::Cx&) {
            auto line = DrawingInstance::make("draw-1", DrawingTool::Trendline);
            line.points = {a, b};
            p.drawings = {line};
            p.selected_drawing = "draw-1";
            p.pending_drawing = DrawingSelected{"draw-1"};
        });
    }
};

TEST_F(Pointer, PlacingDrawingsCollectsTheToolsPointsWithTheMagnet) {
    arm(DrawingTool::PriceChannel);
    click(at(0.2f, 0.3f));
    click(at(0.4f, 0.3f));
    EXPECT_TRUE(host.read().drawings.empty());
    ASSERT_TRUE(std::holds_alternative<DrawingPlacing>(host.read().pending_drawing));
    EXPECT_EQ(std::get<DrawingPlacing>(host.read().pending_drawing).points.size(), 2u);
    click(at(0.6f, 0.5f));
    ASSERT_EQ(host.read().drawings.size(), 1u);
    const auto& channel = host.read().drawings[0];
    EXPECT_EQ(channel.id, "draw-1");
    EXPECT_EQ(channel.tool, DrawingTool::PriceChannel);
    EXPECT_EQ(channel.points.size(), 3u);
    EXPECT_EQ(channel.style.color, "#C4E855");
    EXPECT_FALSE(host.read().armed_tool);
    EXPECT_TRUE(host.read().layout_dirty);

    // The magnet puts every point on a candle's time and one of its four prices.
    const auto candles = host.feed->candles();
    for (const auto& p : channel.points) {
        const auto c = std::find_if(candles.begin(), candles.end(), [&](const auto& k) { return k.timestamp == p.timestamp; });
        ASSERT_NE(c, candles.end());
        EXPECT_TRUE(p.price == c->open || p.price == c->high || p.price == c->low || p.price == c->close);
    }

    // A text note takes one click, in the colour chosen now; ids skip numbers already taken.
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) {
        auto taken = DrawingInstance::make("draw-3", DrawingTool::Text);
        taken.points = {{0, 0}};
        p.drawings.push_back(taken);
        p.set_drawing_color("#112233", cx);
    });
    arm(DrawingTool::Text);
    click(at(0.5f, 0.5f));
    ASSERT_EQ(host.read().drawings.size(), 3u);
    EXPECT_EQ(host.read().drawings.back().id, "draw-4");
    EXPECT_EQ(host.read().drawings.back().points.size(), 1u);
    EXPECT_EQ(host.read().drawings.back().style.color, "#112233");
    EXPECT_EQ(host.read().drawings[0].style.color, "#C4E855") << "only new drawings take the colour";

    // Escape cancels a placement.
    arm(DrawingTool::Trendline);
    click(at(0.3f, 0.3f));
    host.cx.simulate_keystrokes(host.window, "escape");
    EXPECT_FALSE(host.read().armed_tool);
    EXPECT_TRUE(std::holds_alternative<orvane::ui::DrawingIdle>(host.read().pending_drawing));
    EXPECT_EQ(host.read().drawings.size(), 3u);
}

TEST_F(Pointer, SelectMoveReshapeAndDelete) {
    const auto candles = host.feed->candles();
    const DrawingPoint a{candles[250].timestamp, candles[250].close}, b{candles[280].timestamp, candles[280].close + 3};
    host.update([&](ChartPanel& p, ChartPanel::Cx&) {
        auto line = DrawingInstance::make("draw-1", DrawingTool::Trendline);
        line.points = {a, b};
        p.drawings = {line};
    });
    const auto pa = pixel_of(a), pb = pixel_of(b);
    const pui::Point<pui::Pixels> middle{px((pa.x.value + pb.x.value) / 2), px((pa.y.value + pb.y.value) / 2)};

    // The first press selects and pans the chart.
    const double offset = host.read().chart_state.offset;
    drag(middle, {middle.x + px(40), middle.y});
    EXPECT_EQ(host.read().selected_drawing, "draw-1");
    EXPECT_LT(host.read().chart_state.offset, offset);
    EXPECT_EQ(host.read().drawings[0].points, (std::vector{a, b}));
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.go_to_latest(cx); });
    clear_mark();

    // Pressing it again moves it; a release where the press was marks nothing.
    const auto pa2 = pixel_of(a), pb2 = pixel_of(b);
    const pui::Point<pui::Pixels> mid2{px((pa2.x.value + pb2.x.value) / 2), px((pa2.y.value + pb2.y.value) / 2)};
    host.cx.simulate_mouse_move(host.window, mid2);
    host.cx.simulate_mouse_down(host.window, mid2);
    ASSERT_TRUE(std::holds_alternative<DrawingMoving>(host.read().pending_drawing));
    host.cx.simulate_mouse_move(host.window, {mid2.x + px(30), mid2.y - px(20)}, pui::MouseButton::Left);
    EXPECT_NE(host.read().drawings[0].points, (std::vector{a, b}));
    host.cx.simulate_mouse_move(host.window, mid2, pui::MouseButton::Left);
    host.cx.simulate_mouse_up(host.window, mid2);
    EXPECT_EQ(host.read().drawings[0].points, (std::vector{a, b}));
    EXPECT_TRUE(std::holds_alternative<DrawingSelected>(host.read().pending_drawing));
    EXPECT_FALSE(host.read().layout_dirty);

    // Its anchor reshapes it, and even a release in place marks the layout.
    host.cx.simulate_mouse_move(host.window, pa2);
    host.cx.simulate_mouse_down(host.window, pa2);
    ASSERT_TRUE(std::holds_alternative<DrawingDraggingPoint>(host.read().pending_drawing));
    host.cx.simulate_mouse_up(host.window, pa2);
    EXPECT_TRUE(host.read().layout_dirty);
    drag(pb2, {pb2.x - px(60), pb2.y + px(30)});
    EXPECT_EQ(host.read().drawings[0].points[0], a);
    EXPECT_NE(host.read().drawings[0].points[1], b);

    host.cx.simulate_keystrokes(host.window, "delete");
    EXPECT_TRUE(host.read().drawings.empty());
    EXPECT_FALSE(host.read().selected_drawing);
    clear_mark();
    host.cx.simulate_keystrokes(host.window, "delete");
    EXPECT_FALSE(host.read().layout_dirty) << "nothing selected: nothing changes";
}

TEST_F(Pointer, AxisDragsWheelAndDividers) {
    const auto plot = host.plot();
    const float axis_y = host.cx.bounds_of(host.window, "chart_interactive_area").bottom().value - 9.0f;
    const float x = plot.origin.x.value + 200.0f;
    drag({px(x), px(axis_y)}, {px(x + 100), px(axis_y)});
    EXPECT_EQ(host.read().chart_state.visible_bars, 223u);
    EXPECT_FALSE(host.read().layout_dirty) << "a time-axis drag is not part of the layout";
    drag({px(x), px(axis_y)}, {px(x + 1000), px(axis_y)});
    EXPECT_EQ(host.read().chart_state.visible_bars, 300u);
    drag({px(x + 1000), px(axis_y)}, {px(x), px(axis_y)});
    EXPECT_EQ(host.read().chart_state.visible_bars, 12u);

    host.cx.simulate_mouse_down(host.window, {px(x), px(axis_y)}, pui::MouseButton::Left, 2);
    host.cx.simulate_mouse_up(host.window, {px(x), px(axis_y)}, pui::MouseButton::Left, 2);
    EXPECT_EQ(host.read().chart_state.visible_bars, 100u);
    EXPECT_EQ(host.read().chart_state.offset, 203.0);

    // A 1 px wiggle on the price axis changes nothing.
    const float price_x = plot.origin.x.value + plot.size.width.value + 20.0f;
    const float price_y = plot.origin.y.value + 100.0f;
    clear_mark();
    const auto range = host.read().manual_price_range;
    drag({px(price_x), px(price_y)}, {px(price_x), px(price_y + 1)});
    EXPECT_EQ(host.read().manual_price_range, range);
    EXPECT_FALSE(host.read().layout_dirty);
    drag({px(price_x), px(price_y)}, {px(price_x), px(price_y + 50)});
    ASSERT_TRUE(host.read().manual_price_range && range);
    EXPECT_GT((*host.read().manual_price_range)[1] - (*host.read().manual_price_range)[0], (*range)[1] - (*range)[0]);
    EXPECT_TRUE(host.read().layout_dirty);

    // Once the price scale is dragged, panning carries the prices with the pointer: the price
    // under it at the press lies under it at the release.
    const auto middle = at(0.5f, 0.5f);
    const pui::Point<pui::Pixels> lower{middle.x, middle.y + px(120)};
    host.cx.simulate_mouse_move(host.window, middle);
    const double pressed_price = host.read().hover_point->second;
    drag(middle, lower);
    host.cx.simulate_mouse_move(host.window, lower);
    EXPECT_NEAR(host.read().hover_point->second, pressed_price, 1e-9 * pressed_price);

    host.cx.simulate_mouse_move(host.window, middle);
    host.cx.simulate_scroll_on(host.window, "chart_interactive_area", {pui::ScrollDelta::Unit::Pixels, {0, 100}});
    EXPECT_EQ(host.read().chart_state.visible_bars, 85u);
    host.update([](ChartPanel& p, ChartPanel::Cx&) { p.chart_state.visible_bars = 100; });
    host.cx.simulate_scroll_on(host.window, "chart_interactive_area", {pui::ScrollDelta::Unit::Pixels, {0, -100}});
    EXPECT_EQ(host.read().chart_state.visible_bars, 118u);
}

// Drawings belong to the price pane: a press in an indicator sub-pane below it places no point
// with a tool armed (it drags the chart, the tool and the points given so far stay), and the
// preview does not follow the pointer down there.
TEST_F(Pointer, ASubPanePressPlacesNothing) {
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.add_indicator(orvane::klinechart::IndicatorKindId::Rsi, cx); });
    ASSERT_EQ(host.read().chart_state.separator_ys->size(), 1u);
    const float divider = host.read().chart_state.separator_ys->begin()->second;
    const auto in_sub_pane = [&](float fx) { return pui::Point<pui::Pixels>{at(fx, 0.0f).x, px(divider + 30.0f)}; };
    ASSERT_GT(in_sub_pane(0.5f).y.value, host.plot().bottom().value);

    arm(DrawingTool::HorizontalLine);
    click(in_sub_pane(0.5f));
    EXPECT_TRUE(host.read().drawings.empty());
    EXPECT_EQ(host.read().armed_tool, DrawingTool::HorizontalLine);

    arm(DrawingTool::Trendline);
    click(at(0.3f, 0.4f));
    ASSERT_TRUE(std::holds_alternative<DrawingPlacing>(host.read().pending_drawing));
    const auto hover = host.read().hover_point;
    ASSERT_TRUE(hover);
    host.cx.simulate_mouse_move(host.window, in_sub_pane(0.6f));
    EXPECT_EQ(host.read().hover_point, hover) << "the preview holds still";

    const double offset = host.read().chart_state.offset;
    drag(in_sub_pane(0.6f), in_sub_pane(0.65f));
    EXPECT_LT(host.read().chart_state.offset, offset) << "the press drags the chart";
    EXPECT_TRUE(host.read().drawings.empty());
    ASSERT_TRUE(std::holds_alternative<DrawingPlacing>(host.read().pending_drawing));
    EXPECT_EQ(std::get<DrawingPlacing>(host.read().pending_drawing).points.size(), 1u);
    EXPECT_EQ(host.read().armed_tool, DrawingTool::Trendline);

    click(at(0.6f, 0.2f));
    ASSERT_EQ(host.read().drawings.size(), 1u);
    EXPECT_EQ(host.read().drawings[0].points.size(), 2u);
    EXPECT_FALSE(host.read().armed_tool);
}

// Without a tool, a press in a sub-pane on a line that reaches down there (a vertical line, a
// horizontal line priced just or well under the price pane's range) neither selects it nor moves
// it, and the selected one shows no hand there: the press drags the chart. By the pane's bottom
// edge itself the divider takes the press.
TEST_F(Pointer, ASubPanePressLeavesDrawingsAlone) {
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.add_indicator(orvane::klinechart::IndicatorKindId::Rsi, cx); });
    const float divider = host.read().chart_state.separator_ys->begin()->second;
    const float bottom = host.plot().bottom().value;
    const auto g = *orvane::ui::paint_geometry_of(host.read().chart_state).plot_geometry();
    const auto price_at = [&](float y) { return g.p1 - (y - g.y) / g.height * (g.p1 - g.p0); };
    const auto time_at = [&](float x) { return *g.time.time_at((x - g.x) / g.time.spacing + g.time.offset - 0.5); };
    struct Case {
        DrawingTool tool;
        float line;   // the line's x (vertical) or y (horizontal), in pixels
        float press;  // the press's y, in the sub-pane
    };
    const float mid = at(0.5f, 0.0f).x.value;
    const float low = divider + 30.0f;
    for (const Case& c : {Case{DrawingTool::VerticalLine, mid, low}, Case{DrawingTool::HorizontalLine, divider + 8.0f, divider + 14.0f},
                          Case{DrawingTool::HorizontalLine, low, low}}) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.tool) << " at " << c.line);
        const bool vertical = c.tool == DrawingTool::VerticalLine;
        auto line = DrawingInstance::make("draw-1", c.tool);
        line.points = {{time_at(vertical ? c.line : mid), price_at(vertical ? at(0.0f, 0.5f).y.value : c.line)}};
        host.update([&](ChartPanel& p, ChartPanel::Cx&) {
            p.drawings = {line};
            p.selected_drawing.reset();
            p.pending_drawing = orvane::ui::DrawingIdle{};
        });
        const pui::Point<pui::Pixels> press{px(vertical ? c.line : mid + 40.0f), px(c.press)};
        ASSERT_GT(c.press, bottom);
        ASSERT_GE(std::abs(c.press - divider), 10.0f) << "clear of the divider";
        ASSERT_LE(std::abs((vertical ? press.x.value : c.press) - c.line), 8.0f);

        click(press);
        EXPECT_FALSE(host.read().selected_drawing) << "a sub-pane press selects nothing";

        // Once selected, the line is neither hovered nor moved from below.
        host.update([](ChartPanel& p, ChartPanel::Cx&) {
            p.selected_drawing = "draw-1";
            p.pending_drawing = DrawingSelected{"draw-1"};
        });
        host.cx.simulate_mouse_move(host.window, press);
        EXPECT_NE(host.cx.window(host.window).cursor_style(), pui::CursorStyle::OpenHand);
        const auto points = host.read().drawings[0].points;
        const double offset = host.read().chart_state.offset;
        drag(press, {px(press.x.value + 60.0f), press.y});
        EXPECT_EQ(host.read().drawings[0].points, points);
        EXPECT_LT(host.read().chart_state.offset, offset) << "the press drags the chart";
        EXPECT_TRUE(std::holds_alternative<DrawingSelected>(host.read().pending_drawing));
    }
}

// A move or a point drag begun in the price pane and carried down into a sub-pane keeps the
// drawing's points at the pane's bottom edge, whatever the pointer's depth there, and follows
// the pointer freely again once it is back in the pane.
TEST_F(Pointer, ADragCarriedIntoASubPaneStopsAtThePricePanesEdge) {
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.add_indicator(orvane::klinechart::IndicatorKindId::Rsi, cx); });
    const float divider = host.read().chart_state.separator_ys->begin()->second;
    const auto g = *orvane::ui::paint_geometry_of(host.read().chart_state).plot_geometry();
    const auto candles = host.feed->candles();
    // A line falling from the pane's upper third to just above its middle.
    const double span = g.p1 - g.p0;
    const DrawingPoint a{candles[250].timestamp, g.p0 + span * 0.7}, b{candles[280].timestamp, g.p0 + span * 0.55};
    const auto points = [&] { return host.read().drawings[0].points; };
    const auto pa = pixel_of(a), pb = pixel_of(b);
    const pui::Point<pui::Pixels> middle{px((pa.x.value + pb.x.value) / 2), px((pa.y.value + pb.y.value) / 2)};
    const auto move_to = [&](pui::Point<pui::Pixels> p) { host.cx.simulate_mouse_move(host.window, p, pui::MouseButton::Left); };
    const auto in_pane = at(0.5f, 0.8f);
    // The (time, price) under a point of the pane, as the hover reads it.
    const auto under = [&](pui::Point<pui::Pixels> p) {
        host.cx.simulate_mouse_move(host.window, p);
        const auto hover = host.read().hover_point;
        EXPECT_TRUE(hover);
        return hover.value_or(std::pair<std::int64_t, double>{});
    };

    struct Depth {
        const char* where;
        float below;  // px under the divider
    };
    for (const Depth depth : {Depth{"just under the divider", 12.0f}, Depth{"deep in the sub-pane", 60.0f}}) {
        SCOPED_TRACE(depth.where);
        const float sub_y = divider + depth.below;
        ASSERT_GT(sub_y, host.plot().bottom().value);

        // Reshaping: the dragged point lies on the edge at the pointer's time.
        select_trendline(a, b);
        const pui::Point<pui::Pixels> sub{pb.x - px(80), px(sub_y)};
        const std::int64_t sub_time = under({sub.x, in_pane.y}).first;
        const auto pane_point = under(in_pane);
        host.cx.simulate_mouse_move(host.window, pb);
        host.cx.simulate_mouse_down(host.window, pb);
        ASSERT_TRUE(std::holds_alternative<DrawingDraggingPoint>(host.read().pending_drawing));
        move_to(sub);
        EXPECT_EQ(points()[0], a);
        EXPECT_DOUBLE_EQ(points()[1].price, g.p0);
        EXPECT_EQ(points()[1].timestamp, sub_time);
        move_to(in_pane);
        EXPECT_EQ(points()[1], (DrawingPoint{pane_point.first, pane_point.second})) << "back in the pane it follows";
        host.cx.simulate_mouse_up(host.window, in_pane);

        // Moving: the line keeps its shape, its lowest point resting on the edge.
        select_trendline(a, b);
        const pui::Point<pui::Pixels> back{middle.x, middle.y + px(40)};
        const double press_price = under(middle).second, back_price = under(back).second;
        host.cx.simulate_mouse_move(host.window, middle);
        host.cx.simulate_mouse_down(host.window, middle);
        ASSERT_TRUE(std::holds_alternative<DrawingMoving>(host.read().pending_drawing));
        move_to({middle.x + px(40), px(sub_y)});
        EXPECT_DOUBLE_EQ(points()[1].price, g.p0) << "the lower end on the edge";
        EXPECT_NEAR(points()[0].price - points()[1].price, a.price - b.price, 1e-9 * span);
        EXPECT_GT(points()[0].timestamp, a.timestamp) << "it still follows the pointer sideways";
        move_to(back);
        EXPECT_NEAR(points()[1].price, b.price + (back_price - press_price), 1e-9 * span)
            << "back in the pane it moves with the pointer";
        EXPECT_LT(points()[1].price, b.price);
        host.cx.simulate_mouse_up(host.window, back);
        EXPECT_TRUE(std::holds_alternative<DrawingSelected>(host.read().pending_drawing));
    }
}

// A moved drawing stays wholly inside the price pane and keeps its shape: carried down, its
// lowest point comes to rest on the pane's bottom edge while the pointer is still in the pane and
// stays there, with no jump, as the pointer goes on into a sub-pane; carried up, its highest
// point rests on the pane's top edge.
TEST_F(Pointer, AMovedDrawingStaysWhollyInThePricePane) {
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.add_indicator(orvane::klinechart::IndicatorKindId::Rsi, cx); });
    const float divider = host.read().chart_state.separator_ys->begin()->second;
    const auto g = *orvane::ui::paint_geometry_of(host.read().chart_state).plot_geometry();
    const auto candles = host.feed->candles();
    const double span = g.p1 - g.p0;
    const DrawingPoint a{candles[250].timestamp, g.p0 + span * 0.6}, b{candles[280].timestamp, g.p0 + span * 0.3};
    const auto press_line = [&] {
        select_trendline(a, b);
        const auto pa = pixel_of(a), pb = pixel_of(b);
        const pui::Point<pui::Pixels> middle{px((pa.x.value + pb.x.value) / 2), px((pa.y.value + pb.y.value) / 2)};
        host.cx.simulate_mouse_move(host.window, middle);
        host.cx.simulate_mouse_down(host.window, middle);
        EXPECT_TRUE(std::holds_alternative<DrawingMoving>(host.read().pending_drawing));
        return middle;
    };
    const auto points = [&] { return host.read().drawings[0].points; };
    const auto move_to = [&](float x, float y) {
        host.cx.simulate_mouse_move(host.window, {px(x), px(y)}, pui::MouseButton::Left);
        const auto p = points();
        EXPECT_NEAR(p[0].price - p[1].price, a.price - b.price, 1e-9 * span) << "the shape is kept at " << y;
        return p;
    };

    const auto middle = press_line();
    const float bottom = host.plot().bottom().value;
    double lowest = b.price;
    for (float y = middle.y.value; y <= divider + 60.0f; y += 7.0f) {
        const double now = move_to(middle.x.value, y)[1].price;
        EXPECT_GE(now, g.p0) << "not below the pane at " << y;
        EXPECT_LE(now, lowest) << "no jump at " << y;
        lowest = now;
    }
    EXPECT_DOUBLE_EQ(lowest, g.p0);
    host.cx.simulate_mouse_up(host.window, {middle.x, px(divider + 60.0f)});

    press_line();
    const auto resting = move_to(middle.x.value, bottom - 2.0f);
    EXPECT_DOUBLE_EQ(resting[1].price, g.p0) << "on the edge while the pointer is still in the pane";
    EXPECT_EQ(move_to(middle.x.value, divider + 12.0f), resting) << "and there with the pointer in the sub-pane";
    host.cx.simulate_mouse_up(host.window, {middle.x, px(divider + 12.0f)});

    press_line();
    const double top = quenril::price_pane_price(0.0, g.height, g.p0, g.p1);
    for (const float y : {g.y + 5.0f, g.y + 1.0f}) EXPECT_DOUBLE_EQ(move_to(middle.x.value, y)[0].price, top) << y;
    host.cx.simulate_mouse_up(host.window, {middle.x, px(g.y + 1.0f)});
}

// A handle's drag holds the drawing to the price pane as a move does: the point follows the
// pointer into the band above the range's high, up to the pane's top edge, where a moved
// drawing's highest point also comes to rest; and a note dragged down stops where its box rests
// on the pane's bottom edge.
TEST_F(Pointer, AReshapedDrawingIsHeldToThePricePaneAsAMovedOneIs) {
    const auto g = *orvane::ui::paint_geometry_of(host.read().chart_state).plot_geometry();
    const auto candles = host.feed->candles();
    const double span = g.p1 - g.p0;
    const DrawingPoint a{candles[250].timestamp, g.p0 + span * 0.6}, b{candles[280].timestamp, g.p0 + span * 0.3};
    select_trendline(a, b);
    const auto pa = pixel_of(a);
    host.cx.simulate_mouse_move(host.window, pa);
    host.cx.simulate_mouse_down(host.window, pa);
    ASSERT_TRUE(std::holds_alternative<DrawingDraggingPoint>(host.read().pending_drawing));
    for (const float below_top : {5.0f, 1.0f, 0.0f}) {
        host.cx.simulate_mouse_move(host.window, {pa.x, px(g.y + below_top)}, pui::MouseButton::Left);
        const auto points = host.read().drawings[0].points;
        EXPECT_NEAR(points[0].price, quenril::price_pane_price(below_top, g.height, g.p0, g.p1), 1e-9 * span) << below_top;
        EXPECT_GT(points[0].price, g.p1) << below_top;
        EXPECT_EQ(points[1], b);
    }
    host.cx.simulate_mouse_up(host.window, {pa.x, px(g.y)});

    host.update([&](ChartPanel& p, ChartPanel::Cx&) {
        auto note = DrawingInstance::make("draw-1", DrawingTool::Text);
        note.points = {a};
        p.drawings = {note};
        p.selected_drawing = "draw-1";
        p.pending_drawing = DrawingSelected{"draw-1"};
    });
    host.cx.simulate_mouse_move(host.window, pa);
    host.cx.simulate_mouse_down(host.window, pa);
    ASSERT_TRUE(std::holds_alternative<DrawingDraggingPoint>(host.read().pending_drawing));
    const double resting = quenril::price_pane_price(g.height - 20.0, g.height, g.p0, g.p1);  // its box 20 px tall
    for (const float above_bottom : {30.0f, 10.0f, 1.0f}) {
        host.cx.simulate_mouse_move(host.window, {pa.x, px(g.y + g.height - above_bottom)}, pui::MouseButton::Left);
        const double expected = std::max(quenril::price_pane_price(g.height - above_bottom, g.height, g.p0, g.p1), resting);
        EXPECT_NEAR(host.read().drawings[0].points[0].price, expected, 1e-6 * span) << above_bottom;
    }
    host.cx.simulate_mouse_up(host.window, pa);
}

// The candles' wicks as painted, left to right: (x, top, bottom) of each vertical stroke in the
// up or the down colour.
struct Wick {
    float x, top, bottom;
};
std::vector<Wick> painted_wicks(ChartHost& host) {
    const auto& colors = quenril::Theme::global(host.cx.app()).colors;
    std::vector<Wick> out;
    for (const auto& primitive : host.cx.scene(host.window).primitives()) {
        const auto* path = std::get_if<pui::PathPrimitive>(&primitive);
        if (!path || !(same_colour(path->color, colors.bullish) || same_colour(path->color, colors.bearish))) continue;
        for (std::size_t i = 0; i + 1 < path->commands.size(); i += 2) {
            const auto a = path->commands[i].points[0], b = path->commands[i + 1].points[0];
            if (a.x == b.x && a.y != b.y) out.push_back({a.x.value, std::min(a.y, b.y).value, std::max(a.y, b.y).value});
        }
    }
    std::sort(out.begin(), out.end(), [](const Wick& a, const Wick& b) { return a.x < b.x; });
    return out;
}

// A price stands at one height on the price pane, and a time at one x, whoever places them: a
// line laid on a candle's high or low is painted on the end of its wick and answers a press there,
// an upright at the candle's time stands on the wick, and the pointer and the crosshair read that
// price there; at the pane's top, middle and bottom, with indicator sub-panes below or without.
TEST(PricePane, CandlesDrawingsAndThePointerPlaceAPriceAlike) {
    for (const bool sub_panes : {false, true}) {
        SCOPED_TRACE(sub_panes ? "with sub-panes" : "price pane alone");
        ChartHost host{{.candles = daily_candles(300), .size = {px(1200), px(700)}}};
        if (sub_panes) {
            host.update([](ChartPanel& p, ChartPanel::Cx& cx) {
                p.add_indicator(orvane::klinechart::IndicatorKindId::Vol, cx);
                p.add_indicator(orvane::klinechart::IndicatorKindId::Rsi, cx);
            });
            ASSERT_EQ(host.read().chart_state.separator_ys->size(), 2u);
        }
        const auto plot = host.plot();
        std::vector<Wick> wicks;
        for (const Wick& w : painted_wicks(host))
            if (w.x >= plot.left().value && w.x <= plot.right().value) wicks.push_back(w);
        ASSERT_GT(wicks.size(), 50u);
        const float middle_y = plot.origin.y.value + plot.size.height.value / 2;
        const auto top = std::min_element(wicks.begin(), wicks.end(), [](auto& a, auto& b) { return a.top < b.top; });
        const auto bottom = std::max_element(wicks.begin(), wicks.end(), [](auto& a, auto& b) { return a.bottom < b.bottom; });
        const auto middle = std::min_element(wicks.begin(), wicks.end(), [&](auto& a, auto& b) {
            return std::abs(a.top - middle_y) < std::abs(b.top - middle_y);
        });
        const float tenth = plot.size.height.value / 10;
        EXPECT_LT(top->top, plot.origin.y.value + tenth) << "the highest wick is near the pane's top";
        EXPECT_GT(bottom->bottom, plot.bottom().value - tenth) << "the lowest near its bottom";

        struct Case {
            const char* where;
            Wick wick;
            bool high;  // the wick's top (the high) or its bottom (the low)
            const char* color;
        };
        const Case cases[] = {
            {"top", *top, true, "#0000FF"}, {"middle", *middle, true, "#00FFFF"}, {"bottom", *bottom, false, "#FF00FF"}};
        std::vector<orvane::klinechart::DrawingInstance> lines;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.where);
            const float y = c.high ? c.wick.top : c.wick.bottom;
            // The candle under the wick, as the crosshair and the legend find it.
            host.cx.simulate_mouse_move(host.window, {px(c.wick.x), px(y)});
            const auto bar = *host.read().chart_state.hovered_bar;
            ASSERT_TRUE(bar);
            const auto candle = host.feed->candles().at(*bar);
            const double price = c.high ? candle.high : candle.low;
            const auto under = host.read().hover_point;
            ASSERT_TRUE(under);
            EXPECT_EQ(under->first, candle.timestamp);
            EXPECT_NEAR(under->second, price, 1e-6 * price) << "the pointer reads the wick's price";
            // The crosshair's tag on the price axis, level with the pointer, writes it too.
            const auto text = orvane::data::format_chart_price(price, std::nullopt);
            const auto& primitives = host.cx.scene(host.window).primitives();
            EXPECT_TRUE(std::any_of(primitives.begin(), primitives.end(), [&](const auto& p) {
                const auto* run = std::get_if<pui::GlyphRun>(&p);
                return run && run->text == text && run->baseline_origin.x >= plot.right() &&
                       std::abs(run->baseline_origin.y.value - y) < 8.0f;
            })) << text;
            auto line = orvane::klinechart::DrawingInstance::make(fmt::format("draw-{}", lines.size() + 1),
                                                                  orvane::klinechart::DrawingTool::HorizontalLine);
            line.points = {{candle.timestamp, price}};
            line.style.color = c.color;
            lines.push_back(line);
            // And a vertical line at its time, in the same colour.
            auto upright = orvane::klinechart::DrawingInstance::make(fmt::format("draw-{}", lines.size() + 1),
                                                                     orvane::klinechart::DrawingTool::VerticalLine);
            upright.points = line.points;
            upright.style.color = c.color;
            lines.push_back(upright);
        }
        host.cx.simulate_mouse_move(host.window, {px(5), px(690)});
        host.update([&](ChartPanel& p, ChartPanel::Cx& cx) {
            p.drawings = lines;
            cx.notify();
        });
        const auto& scene = host.cx.scene(host.window);
        // Clear of every upright, so that a press there can only take a level line.
        float clear_x = plot.left().value + 4;
        for (const float x : {plot.center().x.value, plot.right().value - 4}) {
            const auto room = [&](float at) {
                float least = 1e9f;
                for (const Case& c : cases) least = std::min(least, std::abs(at - c.wick.x));
                return least;
            };
            if (room(x) > room(clear_x)) clear_x = x;
        }
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.where);
            const float y = c.high ? c.wick.top : c.wick.bottom;
            const auto colour = *orvane::ui::parse_hex_color(c.color);
            std::vector<const pui::PathPrimitive*> painted;
            for (const auto& p : scene.primitives()) {
                const auto* path = std::get_if<pui::PathPrimitive>(&p);
                if (path && same_colour(path->color, colour)) painted.push_back(path);
            }
            ASSERT_EQ(painted.size(), 2u);
            EXPECT_NEAR(painted[0]->commands[0].points[0].y.value, y, 0.01f) << "the line lies on the wick's end";
            EXPECT_NEAR(painted[1]->commands[0].points[0].x.value, c.wick.x, 0.01f) << "the upright on the wick";
            EXPECT_EQ(host.read().drawing_at(clear_x, y), lines[2 * i].id) << "a press on the line takes it";
        }
    }
}

// Daily candles with a hole of twenty days among those shown: a trend line laid with the magnet on
// a candle either side of it is painted from wick to wick, scrolled and zoomed, and answers a
// press half-way along.
TEST(PointerHoles, ALineLaidOnCandlesStaysOnThemWhateverTheHoleBetween) {
    auto list = daily_candles(320);
    list.erase(list.begin() + 270, list.begin() + 290);
    ChartHost host{{.candles = list, .size = {px(1600), px(700)}}};
    const auto candles = host.feed->candles();
    ASSERT_EQ(candles.size(), 300u);
    ASSERT_EQ(candles[270].timestamp - candles[269].timestamp, 21 * kDay);
    const pui::Point<pui::Pixels> away{px(5), px(690)};
    // The painted wick of each candle shown: the one under the pointer names its candle.
    const auto wicks_by_candle = [&] {
        host.cx.simulate_mouse_move(host.window, away);
        const auto plot = host.plot();
        std::vector<Wick> wicks;
        for (const Wick& w : painted_wicks(host))
            if (w.x >= plot.left().value && w.x <= plot.right().value) wicks.push_back(w);
        const std::size_t j = wicks.size() / 2;
        host.cx.simulate_mouse_move(host.window, {px(wicks[j].x), px(wicks[j].top)});
        const std::size_t k = host.read().chart_state.hovered_bar->value_or(0);
        host.cx.simulate_mouse_move(host.window, away);
        std::map<std::size_t, Wick> out;
        for (std::size_t i = 0; i < wicks.size(); ++i) out[k + i - j] = wicks[i];
        return out;
    };
    auto wicks = wicks_by_candle();
    ASSERT_TRUE(wicks.count(265) && wicks.count(275));
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.arm_tool(DrawingTool::Trendline, cx); });
    for (const std::size_t i : {265u, 275u}) {
        const pui::Point<pui::Pixels> on{px(wicks[i].x), px(wicks[i].top)};
        host.cx.simulate_mouse_move(host.window, on);
        host.cx.simulate_click(host.window, on);
    }
    ASSERT_EQ(host.read().drawings.size(), 1u);
    const auto line = host.read().drawings[0];
    EXPECT_EQ(line.points, (std::vector<DrawingPoint>{{candles[265].timestamp, candles[265].high},
                                                      {candles[275].timestamp, candles[275].high}}));
    const auto colour = *orvane::ui::parse_hex_color(line.style.color);

    struct View {
        const char* what;
        double offset;
        std::uint64_t bars;
    };
    for (const View view : {View{"as placed", -1, 0}, View{"scrolled", 230.5, 100}, View{"zoomed", 240, 60}}) {
        SCOPED_TRACE(view.what);
        if (view.bars != 0) {
            host.update([&](ChartPanel& p, ChartPanel::Cx& cx) {
                p.chart_state.follow_live = false;
                p.chart_state.visible_bars = view.bars;
                p.chart_state.offset = view.offset;
                cx.notify();
            });
        }
        wicks = wicks_by_candle();
        ASSERT_TRUE(wicks.count(265) && wicks.count(275));
        std::vector<pui::PathPrimitive> painted;
        for (const auto& p : host.cx.scene(host.window).primitives())
            if (const auto* path = std::get_if<pui::PathPrimitive>(&p); path && same_colour(path->color, colour))
                painted.push_back(*path);
        ASSERT_EQ(painted.size(), 1u);
        const auto from = painted[0].commands[0].points[0], to = painted[0].commands[1].points[0];
        EXPECT_NEAR(from.x.value, wicks[265].x, 0.01f);
        EXPECT_NEAR(from.y.value, wicks[265].top, 0.01f);
        EXPECT_NEAR(to.x.value, wicks[275].x, 0.01f);
        EXPECT_NEAR(to.y.value, wicks[275].top, 0.01f);
        EXPECT_EQ(host.read().drawing_at((from.x.value + to.x.value) / 2, (from.y.value + to.y.value) / 2), line.id);
    }
}

TEST(PointerDividers, StopAtAFifthAndAHalf) {
    ChartHost host({.candles = daily_candles(300)});
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.add_indicator(orvane::klinechart::IndicatorKindId::Rsi, cx); });
    const auto dividers = *host.read().chart_state.separator_ys;
    ASSERT_EQ(dividers.size(), 1u);
    const auto [key, y] = *dividers.begin();
    const float stack = **host.read().chart_state.chart_height;
    const float x = host.plot().origin.x.value + 100.0f;
    auto drag_by = [&](float dy) {
        const float from = host.read().chart_state.separator_ys->at(key);
        host.cx.simulate_mouse_move(host.window, {px(x), px(from)});
        host.cx.simulate_mouse_down(host.window, {px(x), px(from)});
        host.cx.simulate_mouse_move(host.window, {px(x), px(from + dy)}, pui::MouseButton::Left);
        host.cx.simulate_mouse_up(host.window, {px(x), px(from + dy)});
    };
    (void)y;
    // Far enough to pass either limit, still inside the window.
    drag_by(stack * 0.2f);
    EXPECT_FLOAT_EQ(host.read().chart_state.pane_ratios->at(key), 0.05f);
    drag_by(-stack * 0.5f);
    EXPECT_FLOAT_EQ(host.read().chart_state.pane_ratios->at(key), 0.5f);
}

TEST(PointerMarks, ACloseMarkCancelsTheOrderOrClosesThePosition) {
    using namespace orvane::data;
    ChartHost host({.candles = daily_candles(300), .symbol = "MRK/USDT"});
    {
        auto store = TradeStore::global().lock();
        store->update_price("MRK/USDT", 100.0);
        ASSERT_TRUE(store->place_order(TradeMode::PAPER, MarketKind::FUTURES, "MRK/USDT", OrderSide::BUY, OrderType::LIMIT, 95.0,
                                       100.0, 5));
    }
    auto open_orders = [] {
        auto store = TradeStore::global().lock();
        return std::count_if(store->orders().begin(), store->orders().end(),
                             [](const TradeOrder& o) { return o.symbol == "MRK/USDT" && o.status == OrderStatus::OPEN; });
    };
    ASSERT_EQ(open_orders(), 1);
    host.advance(300ms);  // the repaint task sees the store's new revision
    const auto regions = *host.read().chart_state.hit_regions;
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].kind, quenril::HitRegion::CancelOrder);
    host.update([](ChartPanel& p, ChartPanel::Cx& cx) { p.arm_tool(DrawingTool::Trendline, cx); });
    const auto& r = regions[0].rect;
    const pui::Point<pui::Pixels> mark{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    host.cx.simulate_mouse_move(host.window, mark);
    host.cx.simulate_click(host.window, mark);
    EXPECT_EQ(open_orders(), 0);
    EXPECT_TRUE(std::holds_alternative<orvane::ui::DrawingIdle>(host.read().pending_drawing)) << "no anchor was placed";
}

// Two orders at one price: their labels lie over each other, and the × the trader sees (the
// label painted last) cancels its own order, not the one under it.
TEST(PointerMarks, TheMarkOnTopCancelsItsOwnOrder) {
    using namespace orvane::data;
    ChartHost host({.candles = daily_candles(300), .symbol = "TOP/USDT"});
    {
        auto store = TradeStore::global().lock();
        store->update_price("TOP/USDT", 100.0);
        for (double size : {100.0, 2500.0}) {
            ASSERT_TRUE(store->place_order(TradeMode::PAPER, MarketKind::FUTURES, "TOP/USDT", OrderSide::BUY, OrderType::LIMIT,
                                           95.0, size, 5));
        }
    }
    auto open_sizes = [] {
        std::vector<std::string> ids;
        auto store = TradeStore::global().lock();
        for (const TradeOrder& o : store->orders())
            if (o.symbol == "TOP/USDT" && o.status == OrderStatus::OPEN) ids.push_back(o.id);
        return ids;
    };
    ASSERT_EQ(open_sizes().size(), 2u);
    host.advance(300ms);
    const auto regions = *host.read().chart_state.hit_regions;
    ASSERT_EQ(regions.size(), 2u);
    const auto& r = regions[1].rect;
    const pui::Point<pui::Pixels> mark{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    host.cx.simulate_mouse_move(host.window, mark);
    host.cx.simulate_click(host.window, mark);
    EXPECT_EQ(open_sizes(), std::vector<std::string>{regions[0].id});
}

}  // namespace
