/*
 * Turns a snapshot of the chart's state into layered drawing records, and then paints those
 * records. build_frame settles the price range first, because the top price's text sets the axis
 * width, the width sets the pane layout, and the layout gives the scale its rectangle. The
 * painters then append to one shared scene, with the crosshair's time tag worked out before the
 * time labels that make room for it. The layout, scene, fallback range and column fold live in
 * ChartPaintState between calls, so paint_frame has to follow a build_frame on the same state.
 */
#include "quenril/src/chart/chart_view_frame.hpp"

#include "platform/text/figure_text.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/chart/price_ticks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quenril {

using platform::ui::Hsla;

namespace {

// A reference price no larger than this counts as zero in the legend, which keeps the percentage
// change from dividing by it.
constexpr double tiny = 2.220446049250313e-16;

// NaN and infinity fail as well as zero and negatives, so a pane that passes on both sides has a
// real area to place things in.
bool positive_finite(float v) { return std::isfinite(v) && v > 0.0f; }

// Shares of the height of the main pane, as the price scale maps them, for label placement.
float label_y(const PriceScale& scale, double v) { return scale.y_of(std::isfinite(v) ? v : scale.min); }

// Takes its ticks from the same call and the same bounds test as paint_price_labels, so a grid
// line and its label land on the same height. The lines share one record because they share a
// colour and a dash.
void paint_price_grid(ChartScene& scene, const PlotRect& plot, const PriceScale& scale, const ChartStyle& style,
                      std::uint32_t target) {
    SceneSegments grid;
    grid.color = style.grid;
    grid.dash = {3.0f, 3.0f};
    for (const double tick : price_ticks(scale, target)) {
        const float y = label_y(scale, tick);
        // A tick exactly on the top or bottom edge is kept; one beyond it is dropped.
        if (!std::isfinite(y) || y < plot.y || y > plot.y + plot.height) continue;
        grid.segments.push_back({plot.x, y, plot.x + plot.width, y});
    }
    if (!grid.segments.empty()) scene.add(ChartScene::Grid, std::move(grid));
}

// Picks the drawing style from pixels per bar. An 800 px plot showing 100 bars has 8 px each and
// gives 0, 400 bars give 1, 1000 bars give 2 and 2000 bars give 3. Levels 0 and 1 draw single
// candles and differ in the rising bodies; 2 and 3 both draw pixel columns.
int detail_level(double spacing) {
    // A spacing that is not a usable number falls to the coarsest level, which does not place bars
    // by spacing.
    if (!std::isfinite(spacing) || spacing < 0.0) return 3;
    return spacing >= 4.0 ? 0 : spacing >= 1.5 ? 1 : spacing >= 0.6 ? 2 : 3;
}

// Has two separate paths: up to level 1 it walks the bars of the draw range, above that it strokes
// the ready-made columns and leaves the bars alone. Records go to the Series layer, and the caller
// clips them to the plot afterwards.
void paint_series(ChartScene& scene, std::span<const ChartBar> bars, DrawRange range, const TimeViewport& viewport,
                  const PlotRect& plot, const PriceScale& scale, const ChartStyle& style, std::optional<std::size_t> highlighted,
                  int level, std::span<const BarColumn> columns) {
    // With no visible bars the spacing becomes 0, which the candle path rejects, instead of a
    // division by zero.
    const double spacing = viewport.visible_bars > 0.0 ? plot.width / viewport.visible_bars : 0.0;
    SceneSegments up_wicks, down_wicks;
    if (level <= 1) {
        if (!positive_finite(plot.width) || !positive_finite(plot.height) || !(spacing > 0.0)) return;
        up_wicks.color = style.bullish.opacity(0.7f);
        down_wicks.color = style.bearish.opacity(0.7f);
        // The body takes 72% of the slot, from 1 to 24 px, and leaves a pixel of gap where there
        // is room. A spacing of 10 gives 7.2, 3 gives 2 because 2.16 would eat into the gap, and
        // 40 stops at 24.
        const auto body = static_cast<float>(std::min(std::clamp(0.72 * spacing, 1.0, 24.0), std::max(spacing - 1.0, 1.0)));
        // Marks where this call's bodies begin, so the highlight and wicks can later be slipped in
        // under them without disturbing records already in the layer.
        const std::size_t first_body = scene.layers[ChartScene::Series].size();
        std::vector<ScenePrimitive>& layer = scene.layers[ChartScene::Series];
        std::optional<SceneRect> highlight;
        for (std::size_t i = range.start; i < range.end; ++i) {
            const ChartBar& b = bars[i];
            // One unusable price drops the whole bar, leaving an empty slot; its neighbours keep
            // their places because x comes from the index.
            if (!std::isfinite(b.open) || !std::isfinite(b.high) || !std::isfinite(b.low) || !std::isfinite(b.close)) {
                continue;
            }
            // The half puts the candle in the middle of its slot. With an offset of 20 and a
            // spacing of 8, bar 25 lies 44 px right of the plot's left edge.
            const auto x = static_cast<float>((static_cast<double>(i) - viewport.offset + 0.5) * spacing + plot.x);
            // One slot of slack on either side keeps a candle whose centre is just outside but
            // whose body still reaches in.
            if (x < plot.x - spacing || x > plot.x + plot.width + spacing) continue;
            const float yo = scale.y_of(b.open), yh = scale.y_of(b.high), yl = scale.y_of(b.low), yc = scale.y_of(b.close);
            // Checked again after scaling, since a coordinate that is not finite must not get into
            // the shared wick records.
            if (!std::isfinite(yo) || !std::isfinite(yh) || !std::isfinite(yl) || !std::isfinite(yc)) continue;
            // A bar that closes where it opened counts as rising, here and in the legend's colour.
            const bool up = b.open <= b.close;
            (up ? up_wicks : down_wicks).segments.push_back({x, std::min(yh, yl), x, std::max(yh, yl)});
            const float left = x - body / 2.0f;
            const float top = std::min(yo, yc);
            // A flat bar would have no height, so its body is held to at least one pixel.
            const float height = std::max(std::abs(yo - yc), 1.0f);
            // An empty optional equals no index, so nothing is highlighted when no bar is hovered.
            if (highlighted == i) {
                highlight = SceneRect{left - 2.0f, top - 2.0f, body + 4.0f, height + 4.0f, style.accent.opacity(0.2f), 2.0f};
            }
            if (up && level == 0) {
                // The first corner is repeated as the fifth point, which brings the path back to
                // where it started.
                layer.push_back(ScenePolygon{
                    {{left, top}, {left + body, top}, {left + body, top + height}, {left, top + height}, {left, top}},
                    style.bullish,
                    false,
                    {},
                    1.5f,
                    true});
            } else {
                layer.push_back(SceneRect{left, top, body, height, up ? style.bullish : style.bearish, 0.0f});
            }
        }
        // Highlight first, then the wicks of each colour, then the bodies in bar order.
        std::vector<ScenePrimitive> front;
        if (highlight) front.push_back(*highlight);
        if (!up_wicks.segments.empty()) front.push_back(std::move(up_wicks));
        if (!down_wicks.segments.empty()) front.push_back(std::move(down_wicks));
        // The insert waits until the loop is over because the wick records are complete only then.
        // Later records paint over earlier ones, so putting these at first_body keeps them beneath
        // the bodies.
        layer.insert(layer.begin() + static_cast<std::ptrdiff_t>(first_body), std::make_move_iterator(front.begin()),
                     std::make_move_iterator(front.end()));
        return;
    }
    up_wicks.color = style.bullish.opacity(0.85f);
    down_wicks.color = style.bearish.opacity(0.85f);
    // How the columns split between the colours is not known yet, so both lists reserve room for
    // the full count and do not regrow in the loop.
    up_wicks.segments.reserve(columns.size());
    down_wicks.segments.reserve(columns.size());
    for (const BarColumn& column : columns) {
        const float yh = scale.y_of(column.high), yl = scale.y_of(column.low);
        if (!std::isfinite(column.x) || !std::isfinite(yh) || !std::isfinite(yl)) continue;
        (column.open <= column.close ? up_wicks : down_wicks).segments.push_back({column.x, yh, column.x, yl});
    }
    if (!up_wicks.segments.empty()) scene.add(ChartScene::Series, std::move(up_wicks));
    if (!down_wicks.segments.empty()) scene.add(ChartScene::Series, std::move(down_wicks));
}

// Dense bars (1 px wide) come as the plot's pixel columns: one stroke per column, its height the
// column's summed volume, all strokes of a colour in one record.
void paint_volume_columns(ChartScene& scene, std::span<const BarColumn> columns, const PlotRect& pane, const ChartStyle& style) {
    // Heights are relative to the largest volume among the columns, with unusable values counted
    // as zero. In a pane 61 px high the largest stroke gets 60 px and one with half its volume
    // gets 30.
    double largest = 0.0;
    for (const BarColumn& c : columns) largest = std::max(largest, std::isfinite(c.volume) ? c.volume : 0.0);
    // With no volume at all there is nothing to draw, and leaving here keeps the division below
    // away from zero.
    if (!(largest > 0.0)) return;
    const float height_room = std::max(pane.height - 1.0f, 1.0f);
    const float bottom = pane.y + pane.height;
    SceneSegments rising, falling;
    rising.color = style.volume_bullish;
    falling.color = style.volume_bearish;
    rising.segments.reserve(columns.size());
    falling.segments.reserve(columns.size());
    for (const BarColumn& c : columns) {
        // Zero volume is skipped before the one-pixel minimum applies, so an empty column does not
        // show a stub.
        if (!(std::isfinite(c.volume) && c.volume > 0.0)) continue;
        const float h = std::max(static_cast<float>(c.volume / largest) * height_room, 1.0f);
        (c.close >= c.open ? rising : falling).segments.push_back({c.x, bottom - h, c.x, bottom});
    }
    if (!rising.segments.empty()) scene.add(ChartScene::Series, std::move(rising));
    if (!falling.segments.empty()) scene.add(ChartScene::Series, std::move(falling));
}

// Draws a rectangle per bar while bars are wide enough, and hands over to the column strokes when
// they shrink to a pixel. The x positions use the candles' formula, so a volume bar stands under
// its candle when the two panes share left edge and width.
void paint_volume_bars(ChartScene& scene, std::span<const ChartBar> bars, DrawRange range, const TimeViewport& viewport,
                       const PlotRect& pane, const ChartStyle& style, std::span<const BarColumn> columns) {
    if (!positive_finite(pane.width) || !positive_finite(pane.height) || range.start >= range.end) return;
    const double spacing = pane.width / viewport.visible_bars;
    if (!(spacing > 0.0)) return;
    const auto width = static_cast<float>(std::clamp(0.72 * spacing, 1.0, 24.0));
    // Columns exist from a spacing below 1.5, but they are used here only once the width is down
    // to 1. A spacing of 1.45 gives 1.044 and still draws rectangles; 1.3 gives 0.936, is raised
    // to 1 and takes the columns.
    if (width <= 1.0f && !columns.empty()) return paint_volume_columns(scene, columns, pane, style);
    const auto usable = [](double v) { return std::isfinite(v) && v > 0.0 ? v : 0.0; };
    double largest = 0.0;
    // The peak is taken over the whole draw range, so a bar that the x test below leaves out still
    // counts towards the height of the others.
    for (std::size_t i = range.start; i < range.end; ++i) largest = std::max(largest, usable(bars[i].volume));
    if (!(largest > 0.0)) return;
    const float height_room = std::max(pane.height - 1.0f, 1.0f);
    const float bottom = pane.y + pane.height;
    for (std::size_t i = range.start; i < range.end; ++i) {
        const ChartBar& b = bars[i];
        const double v = usable(b.volume);
        if (v <= 0.0) continue;
        const auto x = static_cast<float>((static_cast<double>(i) - viewport.offset + 0.5) * spacing + pane.x);
        if (x < pane.x - spacing || x > pane.x + pane.width + spacing) continue;
        const float h = std::max(static_cast<float>(v / largest) * height_room, 1.0f);
        scene.add(ChartScene::Series, SceneRect{x - width / 2.0f, bottom - h, width, h,
                                                b.close >= b.open ? style.volume_bullish : style.volume_bearish, 0.0f});
    }
}

// Puts a 4 px mark and a text to the right of the plot for ticks within its height. The marks are
// gathered into one record and added after the texts.
void paint_price_labels(ChartScene& scene, const PlotRect& plot, const PriceScale& scale, const ChartStyle& style,
                        std::uint32_t target, const ChartViewOptions& options) {
    SceneSegments marks;
    marks.color = style.axis_text.opacity(0.3f);
    const float right = plot.x + plot.width;
    for (const double tick : price_ticks(scale, target)) {
        const float y = label_y(scale, tick);
        if (!std::isfinite(y) || y < plot.y || y > plot.y + plot.height) continue;
        marks.segments.push_back({right, y, right + 4.0f, y});
        scene.add(ChartScene::AxisText, SceneText{chart_price_text(options, tick), right + 8.0f, y - 5.5f, style.axis_text,
                                                  chart_text_size, 400, SceneText::Left});
    }
    if (!marks.segments.empty()) scene.add(ChartScene::AxisText, std::move(marks));
}

// The crosshair's time tag in the time-axis strip: its text and its left and right edges.
struct TimeTag {
    std::string text;
    float left = 0.0f;
    float right = 0.0f;
};

// Counts characters of UTF-8 text, not bytes, by passing over continuation bytes, whose top two
// bits are 10. The legend's Δ takes two bytes but counts once, so box widths estimated from the
// count do not grow with it.
std::size_t character_count(const std::string& text) {
    std::size_t n = 0;
    for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// The left and top edges are inside, the right and bottom edges outside, so a point on the border
// with the price axis is not in the plot.
bool crosshair_in_plot(const PlotRect& p, const CrosshairState& c) {
    return c.x >= p.x && c.x < p.x + p.width && c.y >= p.y && c.y < p.y + p.height;
}

// Computed once per frame and handed to both the time labels and the crosshair, so the space kept
// free is the space the tag covers. No tag results without a crosshair, without a time, or outside
// the plot.
std::optional<TimeTag> time_tag_of(const ChartPaneLayout& layout, const std::optional<CrosshairState>& c,
                                   const ChartViewOptions& options) {
    const PlotRect& p = layout.plot;
    if (!c || !c->time || !crosshair_in_plot(p, *c)) return std::nullopt;
    std::string time = chart_time_text(options, *c->time);
    // The width is estimated from the character count: 10 characters give 74 px, while 5 give 43
    // and are raised to 48.
    const float w = std::clamp(static_cast<float>(character_count(time)) * 6.2f + 12.0f, 48.0f, 140.0f);
    // Centred on the crosshair, then pushed inside the plot. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp requires; a plot narrower than the tag
    // gets it at the left edge.
    const float left = std::clamp(c->x - w / 2.0f, p.x, std::max(p.x + p.width - w, p.x));
    return TimeTag{std::move(time), left, left + w};
}

// Time labels sit in the time-axis strip below every pane; a label the crosshair's time tag
// would cover is left out rather than shown half hidden behind it.
void paint_time_labels(ChartScene& scene, const ChartPaneLayout& layout, const ChartSeries& series, const TimeViewport& viewport,
                       const ViewportConfig& config, const ChartViewOptions& options, const ChartStyle& style,
                       const std::optional<TimeTag>& tag, const platform::ui::Font& font, ChartTextCache& cache,
                       platform::ui::Window& window) {
    const PlotRect& plot = layout.plot;
    if (series.bar_count() == 0 || !positive_finite(plot.width) || !positive_finite(plot.height)) return;
    const double margin = config.sanitised().margin_bars;
    const double start = std::floor(viewport.offset) - margin;
    const double end = std::max(std::ceil(viewport.offset + viewport.visible_bars) + margin, start + 1.0);
    // An infinite bound would keep the loop below from ending.
    if (!std::isfinite(start) || !std::isfinite(end)) return;
    // The step is a whole number of bars and at least 1, and a target of 0 is treated as 1. A span
    // of 104 bars with a target of 8 gives a label every 13 bars.
    const double step = std::max(std::floor(std::max(end - start, 1.0) / std::max<double>(options.time_tick_target, 1.0)), 1.0);
    const double spacing = plot.width / viewport.visible_bars;
    const std::span<const std::int64_t> times(*series.timestamps);
    std::vector<std::pair<float, float>> placed;  // left and right extents
    std::optional<std::int64_t> previous_day;
    const float top = layout.time_axis.y;
    for (double position = start; position < end; position += step) {
        const auto timestamp = bar_index_to_timestamp(times, position, "", series.interval_ms);
        if (!timestamp) continue;
        std::string text = chart_time_text(options, *timestamp);
        // Whole days since the epoch, rounded down on both sides of zero. Plain division would put
        // -1 ms into day 0; the shifted form gives day -1.
        const std::int64_t day = *timestamp >= 0 ? *timestamp / 86400000 : (*timestamp - 86399999) / 86400000;
        // The first label examined and those where the day changes are drawn in the stronger
        // colour and weight.
        const bool emphasised = !previous_day || *previous_day != day;
        previous_day = day;
        // The shaped width is needed here, before anything is drawn, because the overlap test
        // works on real label extents.
        const float width = cache.get_or_shape(text, font, 10.0f, style.axis_text, window.text_system()).width;
        const auto x = static_cast<float>((position - viewport.offset + 0.5) * spacing + plot.x);
        if (!std::isfinite(x) || x < plot.x || x > plot.x + plot.width) continue;
        const float left = x - width / 2.0f, right = x + width / 2.0f;
        // Labels keep 10 px between them: after one that ends at 140, a label starting at 145 is
        // dropped and one starting at 150 fits.
        const bool crowded = std::any_of(placed.begin(), placed.end(), [&](const auto& other) {
            return left < other.second + 10.0f && right > other.first - 10.0f;
        });
        if (crowded) continue;
        placed.emplace_back(left, right);
        // The label was already entered in `placed`, so it holds its room while hidden. Otherwise
        // a neighbour could appear in the gap as the crosshair moves along.
        if (tag && left < tag->right && right > tag->left) continue;
        scene.add(ChartScene::AxisText, SceneText{std::move(text), x, top + 3.0f, emphasised ? style.text : style.axis_text,
                                                  10.0f, static_cast<std::uint16_t>(emphasised ? 500 : 400), SceneText::Centre});
        scene.add(ChartScene::AxisText, SceneLine{x, top, x, top + 3.0f, 1.0f, style.axis_text.opacity(0.3f)});
    }
}

// An axis gets its border line only if the layout gave it some width or height.
void paint_separators(ChartScene& scene, const ChartPaneLayout& layout, const ChartStyle& style) {
    const PlotRect& plot = layout.plot;
    if (!positive_finite(plot.width) || !positive_finite(plot.height)) return;
    const float right = plot.x + plot.width, bottom = plot.y + plot.height;
    if (layout.price_axis.width > 0.0f) {
        scene.add(ChartScene::AxisText, SceneLine{right, layout.canvas.y, right, bottom, 1.0f, style.border});
    }
    if (layout.time_axis.height > 0.0f) {
        scene.add(ChartScene::AxisText, SceneLine{plot.x, bottom, right, bottom, 1.0f, style.border});
    }
}

// Shortens by magnitude and drops the sign: 1234567 becomes 1.2M and 950 stays 950.
std::string volume_text(double volume) {
    if (!std::isfinite(volume)) return "--";
    const double v = std::abs(volume);
    if (v >= 1e9) return fmt::format("{:.1f}B", v / 1e9);
    if (v >= 1e6) return fmt::format("{:.1f}M", v / 1e6);
    if (v >= 1000.0) return fmt::format("{:.1f}K", v / 1000.0);
    return fmt::format("{:.0f}", v);
}

// Writes one line for the newest bar, for the bar under the crosshair, or for the bare crosshair
// position when it is on no bar. `newest_drawn` ties the countdown to the newest bar being in the
// draw range.
void paint_legend(ChartScene& scene, const ChartFrameSnapshot& s, const ChartPaneLayout& layout, bool newest_drawn) {
    const PlotRect& plot = layout.plot;
    // The shorter of the two lists sets the count, so an index below it is valid in both bars and
    // timestamps.
    const std::size_t count = std::min(s.series.bar_count(), s.series.timestamps ? s.series.timestamps->size() : 0);
    if (count == 0 || !positive_finite(plot.width) || !positive_finite(plot.height)) return;
    const ChartViewOptions& o = s.options;
    const std::string title = o.title && !o.title->empty() ? *o.title + "   " : "";
    const std::string magnet = s.magnet ? "  · MAGNET" : "";
    std::string countdown;
    if (newest_drawn && s.series.interval_ms > 0) {
        const std::int64_t newest = (*s.series.timestamps)[count - 1];
        // Time until the newest bar's interval ends. A bar stamped 0 with an interval of 300000
        // ms, seen at 65000, has 235 seconds left and shows 03:55. Once the interval has passed
        // there is no countdown.
        const std::int64_t left = newest + s.series.interval_ms - std::max<std::int64_t>(s.now_ms, 0);
        if (left > 0) {
            const std::int64_t seconds = left / 1000;
            // From one hour up the seconds are dropped: 5400 seconds read 1h 30m.
            countdown = seconds < 3600 ? fmt::format("   CLOSE {:02}:{:02}", seconds / 60, seconds % 60)
                                       : fmt::format("   CLOSE {}h {:02}m", seconds / 3600, seconds / 60 % 60);
        }
    }
    std::optional<std::size_t> bar;
    if (!s.crosshair) bar = count - 1;
    else if (s.crosshair->bar) bar = std::min(*s.crosshair->bar, count - 1);
    std::string line;
    Hsla colour = s.style.text;
    if (bar) {
        const ChartBar& b = (*s.series.bars)[*bar];
        // Change is measured from the previous bar's close, or from the bar's own open when it is
        // the first. A close of 203 after 200 is a change of 1.5 percent.
        const double reference = *bar > 0 ? (*s.series.bars)[*bar - 1].close : b.open;
        const double change = std::abs(reference) <= tiny ? 0.0 : (b.close - reference) / reference * 100.0;
        line = fmt::format(
            "{}{}   O {}  H {}  L {}  C {}  V {}  Δ {}{}%{}{}", title, chart_time_text(o, (*s.series.timestamps)[*bar]),
            chart_price_text(o, b.open), chart_price_text(o, b.high), chart_price_text(o, b.low), chart_price_text(o, b.close),
            volume_text(b.volume), change > 0.0 ? "+" : "", platform::text::fixed_figure(change, 2), countdown, magnet);
        // The colour follows the bar's own open and close, not the change, so a bar can be bullish
        // in colour while its change is negative.
        colour = b.open <= b.close ? s.style.bullish : s.style.bearish;
    } else {
        // Without a crosshair the newest bar was chosen above, so this branch has one and may
        // dereference it.
        const std::string time = s.crosshair->time ? chart_time_text(o, *s.crosshair->time) : "--";
        line = fmt::format("{}{}   price {}   O --  H --  L --  C --  V --  Δ --{}{}", title, time,
                           chart_price_text(o, s.crosshair->price), countdown, magnet);
    }
    // Estimated from the character count and capped to leave 8 px of plot on either side. It has
    // to be read before the line is moved into its text record.
    const float width = std::min(static_cast<float>(character_count(line)) * 6.4f + 20.0f, std::max(plot.width - 16.0f, 1.0f));
    scene.add(ChartScene::AxisText,
              SceneRect{plot.x + 8.0f, plot.y + 6.0f, width, 22.0f, s.style.label_background.opacity(0.82f), 3.0f});
    scene.add(ChartScene::AxisText,
              SceneText{std::move(line), plot.x + 16.0f, plot.y + 11.0f, colour, 11.0f, 400, SceneText::Left});
}

// The vertical line runs down through the sub-panes to the time-axis strip, where the time tag
// sits over the labels.
void paint_crosshair(ChartScene& scene, const ChartPaneLayout& layout, const CrosshairState& c, const std::optional<TimeTag>& tag,
                     const ChartViewOptions& options, const ChartStyle& style) {
    const PlotRect& p = layout.plot;
    if (!crosshair_in_plot(p, c)) return;
    // The vertical line ends at the time axis, or at the plot's bottom should the axis start
    // higher than that.
    const float right = p.x + p.width, panes_bottom = std::max(layout.time_axis.y, p.y + p.height);
    scene.add(ChartScene::Crosshair, SceneLine{c.x, p.y, c.x, panes_bottom, 1.0f, style.crosshair});
    scene.add(ChartScene::Crosshair, SceneLine{p.x, c.y, right, c.y, 1.0f, style.crosshair});
    std::string price = chart_price_text(options, c.price);
    const float price_width = std::clamp(static_cast<float>(character_count(price)) * 6.2f + 10.0f, 48.0f, 96.0f);
    scene.add(ChartScene::Crosshair, SceneRect{right + 2.0f, c.y - 10.0f, price_width, 18.0f, style.label_background, 3.0f});
    scene.add(ChartScene::Crosshair,
              SceneText{std::move(price), right + 7.0f, c.y - 8.0f, style.label_text, 11.0f, 500, SceneText::Left});
    // The dot marks a crosshair that is tied to a bar; at a free position there are just the lines
    // and tags.
    if (c.bar) scene.add(ChartScene::Crosshair, SceneCircle{style.accent, c.x, c.y, 2.0f});
    if (tag) {
        const float top = layout.time_axis.y;
        scene.add(ChartScene::Crosshair,
                  SceneRect{tag->left, top + 1.0f, tag->right - tag->left, 17.0f, style.label_background, 3.0f});
        scene.add(ChartScene::Crosshair,
                  SceneText{tag->text, tag->left + 6.0f, top + 4.0f, style.label_text, 10.0f, 500, SceneText::Left});
    }
}

// Tries the bars in the draw range, then the range last found that way, then a sample of the
// series.
PriceRange automatic_range(const ChartFrameSnapshot& s, DrawRange range, std::size_t count, ChartPaintState& paint) {
    if (range.start < range.end) {
        const PriceRange found = paint.drawn.automatic_range(s.series, range);
        paint.cached_auto_range = found;
        return found;
    }
    // Panning past the data leaves no bars to measure, and reusing the last range keeps the price
    // scale steady meanwhile.
    if (paint.cached_auto_range) return *paint.cached_auto_range;
    const std::size_t k = std::min<std::size_t>(count, 100);
    if (k == 0) return {0.0, 1.0};
    const std::span<const ChartBar> bars(s.series.bars->data(), count);
    // The sample is up to 100 bars from the end nearer the view. With 250 bars, an offset of 300
    // takes bars 150 to 249, and an offset before the first bar takes 0 to 99.
    const std::size_t first = s.viewport.offset >= static_cast<double>(count) ? count - k : 0;
    return padded_price_range(bars.subspan(first, k), 0.05, 0.005);
}

}  // namespace

// The axis, legend and crosshair format prices here, and so does the width measurement, so the
// owner's formatter affects them alike.
std::string chart_price_text(const ChartViewOptions& options, double price) {
    if (options.price_formatter) return options.price_formatter(price);
    return platform::text::fixed_figure(price, options.price_precision, {.missing = "--"});
}

// Without a formatter the text is the timestamp in whole seconds.
std::string chart_time_text(const ChartViewOptions& options, std::int64_t ms) {
    if (options.time_formatter) return options.time_formatter(ms);
    return fmt::format("{}", ms / 1000);
}

// Adds the padding to the widest label and holds the sum within the limits. Between 56 and 96 with
// 16 of padding, a 42 px label gives 58 and a 30 px one is raised to 56.
float price_axis_width(std::span<const std::string> labels, float padding, float minimum, float maximum,
                       const platform::ui::Font& font, Hsla color, ChartTextCache& cache, platform::ui::Window& window) {
    const float least = positive_finite(minimum) ? minimum : 40.0f;
    // A maximum below the minimum is replaced by it, so the bounds given to std::clamp stay in
    // order.
    const float most = std::isfinite(maximum) && maximum >= least ? maximum : least;
    float widest = 0.0f;
    for (const std::string& label : labels) {
        const float w = cache.get_or_shape(label, font, chart_text_size, color, window.text_system()).width;
        if (std::isfinite(w)) widest = std::max(widest, w);
    }
    const float pad = std::isfinite(padding) && padding > 0.0f ? padding : 0.0f;
    return std::clamp(widest + pad, least, most);
}

// Rebuilds the layout and scene held in the snapshot's paint state; nothing reaches the window
// until paint_frame. The window serves here to measure text.
void build_frame(const ChartFrameSnapshot& s, const PlotRect& canvas, platform::ui::Window& window) {
    ChartPaintState& paint = *s.paint;
    ChartTextCache& cache = *s.cache;
    const std::size_t count = std::min(s.series.bar_count(), s.series.timestamps ? s.series.timestamps->size() : 0);
    const DrawRange range = s.viewport.draw_range(count, s.config);

    PriceRange price;
    const auto& manual = s.manual_range;
    // A manual range counts only when it is finite and its minimum lies below its maximum;
    // otherwise the automatic range is used. While it holds, the cached automatic range is left as
    // it was.
    if (manual && std::isfinite(manual->min) && std::isfinite(manual->max) && manual->min < manual->max) {
        price = *manual;
    } else {
        price = automatic_range(s, range, count, paint);
    }

    const std::string top_label = chart_price_text(s.options, price.max);
    const float axis = price_axis_width(std::span(&top_label, 1), 16.0f, 56.0f, 96.0f, s.font, s.style.axis_text, cache, window);
    paint.layout = compute_pane_layout(canvas, axis, s.options.pane_ratios, s.options.show_volume, s.panes);
    // Cleared before the size check, so a plot without area ends up with an empty scene and not
    // with the previous frame's records.
    paint.scene.clear();
    const PlotRect& plot = paint.layout.plot;
    if (!positive_finite(plot.width) || !positive_finite(plot.height)) return;

    PriceScale scale{s.options.scale_mode, s.options.percent_anchor, price.min, price.max, plot};
    if (!std::isfinite(price.min) || !std::isfinite(price.max)) {
        scale.min = 0.0, scale.max = 1.0;
    } else if (!(price.max > price.min)) {
        // A flat range has no height to map, so it is widened around its price: 50 becomes 49.95
        // to 50.05. Prices of magnitude 1 or less get half a unit on either side.
        const double pad = std::abs(price.min) > 1.0 ? 0.001 * std::abs(price.min) : 0.5;
        scale.min = price.min - pad, scale.max = price.min + pad;
    }
    const double spacing = s.viewport.visible_bars > 0.0 ? plot.width / s.viewport.visible_bars : 0.0;

    ChartScene& scene = paint.scene;
    const PlotRect& all = paint.layout.canvas;
    scene.add(ChartScene::Background, SceneRect{all.x, all.y, all.width, all.height, s.style.background, 0.0f});
    if (s.options.show_grid) paint_price_grid(scene, plot, scale, s.style, s.options.price_tick_target);
    // Each pane paints inside its own rectangle: a range set by hand may leave candles outside the
    // main pane, and they must not reach the volume pane or the axes.
    const std::span<const ChartBar> bars(s.series.bars ? s.series.bars->data() : nullptr, count);
    const int level = detail_level(spacing);
    // Dense bars are folded into the plot's pixel columns once, for the candles and the volume,
    // and the fold is kept while the series, the viewport and the plot stay as they are.
    const std::span<const BarColumn> columns =
        level >= 2 ? paint.drawn.columns(s.series, range, {s.viewport.offset, s.viewport.visible_bars}, plot)
                   : std::span<const BarColumn>();
    // The layer's size before painting marks the first candle record, so the clip covers what this
    // call adds. Volume shares the layer and does the same with its own pane.
    const std::size_t candles_from = scene.layers[ChartScene::Series].size();
    paint_series(scene, bars, range, s.viewport, plot, scale, s.style, s.hovered_bar, level, columns);
    scene.clip_from(ChartScene::Series, candles_from, plot);
    if (s.options.show_volume) {
        const auto volume = std::find_if(paint.layout.panes.begin(), paint.layout.panes.end(),
                                         [](const ChartPane& p) { return p.kind == ChartPaneKind::Volume; });
        // The layout may hold no volume pane even when volume is switched on, and then nothing is
        // drawn for it.
        if (volume != paint.layout.panes.end()) {
            const std::size_t volume_from = scene.layers[ChartScene::Series].size();
            paint_volume_bars(scene, bars, range, s.viewport, volume->rect, s.style, columns);
            scene.clip_from(ChartScene::Series, volume_from, volume->rect);
        }
    }
    paint_price_labels(scene, plot, scale, s.style, s.options.price_tick_target, s.options);
    const std::optional<TimeTag> tag = time_tag_of(paint.layout, s.crosshair, s.options);
    paint_time_labels(scene, paint.layout, s.series, s.viewport, s.config, s.options, s.style, tag, s.font, cache, window);
    paint_separators(scene, paint.layout, s.style);
    // The count is tested first because it is unsigned, and count - 1 on an empty series would
    // wrap to a huge index.
    paint_legend(scene, s, paint.layout, count > 0 && range.start <= count - 1 && count - 1 < range.end);
    if (s.crosshair) paint_crosshair(scene, paint.layout, *s.crosshair, tag, s.options, s.style);

    // Stored only when the frame was completed; after the early return above, the values of the
    // last full frame remain. The range is kept as chosen, without the widening of a flat one.
    paint.painted = price;
    paint.mode = s.options.scale_mode;
    paint.anchor = s.options.percent_anchor;
}

void paint_frame(const ChartPaintState& paint, const platform::ui::Font& font, ChartTextCache& cache,
                 platform::ui::Window& window) {
    // Set before the scene is painted, because the painter is handed this cache and should see the
    // window's current scale.
    cache.scale_factor = window.scale_factor();
    paint_scene_layers(window, paint.layout.canvas, paint.scene, font, cache);
}

}  // namespace quenril
