/*
 * Paints one frame of a candlestick chart: run() fixes the geometry in layout(), then draws panes,
 * axis strips and overlays back to front, with the price tags last. The steps hand results on
 * through the fields of Paint and the lists of paint_buffers(), so their order matters:
 * reserve_slots() claims room for the axis tags before axes() places tick labels, and the
 * crosshair's bar is found before the time labels it may cover. When the options carry a state,
 * the frame also writes its geometry, separators and hovered bar there for the owner to read.
 */
#include "quenril/src/chart/candlestick_chart.hpp"

#include "platform/text/figure_text.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/scene.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/chart/axis_label_slots.hpp"
#include "quenril/src/chart/candlestick_labels.hpp"
#include "quenril/src/chart/candlestick_values.hpp"
#include "quenril/src/chart/chart_series.hpp"
#include "quenril/src/chart/pane_series_painter.hpp"
#include "quenril/src/chart/price_pane.hpp"
#include "quenril/src/plot/plot_grid.hpp"
#include "quenril/src/theme/theme.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

namespace quenril {

using platform::ui::Hsla;
using platform::ui::PathPrimitive;
using platform::ui::Pixels;
using platform::ui::Window;
using Pt = platform::ui::Point<Pixels>;

namespace {

// A span below this is treated as a single value and widened before anything is divided by it.
constexpr double degenerate_span = 2.220446049250313e-16;
constexpr float time_axis_height = 18.0f;
constexpr float tag_height = 14.0f;
constexpr float label_height = 10.0f;  // a 10 px axis label drawn from its top
constexpr float label_inset = 6.0f;    // from the price axis strip's left edge
// Share of the panes' height for a sub-pane that has no ratio of its own.
constexpr float default_ratio = 0.18f;
// More sub-panes than this leave each one no height at all; the rest are not laid out.
constexpr std::uint64_t max_sub_panes = 64;

// In milliseconds, ascending from one minute to 365 days; label_step() picks from these and
// nothing else.
constexpr std::array<std::int64_t, 13> label_steps = {60000,      300000,     900000,     1800000,   3600000,
                                                      14400000,   43200000,   86400000,   172800000, 604800000,
                                                      2592000000, 7776000000, 31536000000};

// A sub-pane that had series to draw this frame, with the padded value range it was drawn in.
// axes() labels it and crosshair() turns the pointer's height back into a value from the same
// range, so both agree with the drawn lines.
struct SubPane {
    double lo = 0.0;
    float top = 0.0f;  // window y
    float height = 0.0f;
    double hi = 0.0;
};

// An axis tag decided early but painted at the end of the frame by deferred_tags(), so that it
// lies over the tick labels; y is its centre in the window.
struct DeferredTag {
    std::string text;
    Hsla colour;
    float y = 0.0f;
};

// Per-paint lists beyond the candles, kept from paint to paint on the UI thread.
struct PaintBuffers {
    std::vector<float> xs;
    std::vector<OhlcValues> heikin_ashi;
    std::vector<double> price_values;
    CandlestickPanes panes;
    std::vector<SubPane> sub_panes;
    std::vector<double> ticks;
    std::vector<DeferredTag> deferred;
    OverlaySlots overlay_slots;
    AxisLabelSlots slots;
    std::vector<PlotRect> keep_off;  // what the extremes' labels and the edge tags keep off
};

// One set per thread, shared by the charts painted on it. Nothing in it may be relied on after the
// paint that filled it, and a second paint started inside the first would overwrite its lists.
PaintBuffers& paint_buffers() {
    thread_local PaintBuffers buffers;
    return buffers;
}

Pt at(float x, float y) { return {Pixels{x}, Pixels{y}}; }

platform::ui::ContentMask mask_of(float x, float y, float width, float height) {
    return {{at(x, y), {Pixels{width}, Pixels{height}}}};
}

// The bounds must be finite and strictly ascending: a range of equal bounds is refused like an
// absent one.
bool valid_range(const std::optional<std::pair<double, double>>& range) {
    return range && std::isfinite(range->first) && std::isfinite(range->second) && range->first < range->second;
}

bool finite_all(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Lowest and highest of the values, NaN passed over; none when no value is a number.
struct Extremes {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    // The infinite starting values make the first number replace both bounds. Infinities are taken
    // in as well, so any() does not promise finite bounds and layout() tests for them separately.
    void add(double v) {
        if (std::isnan(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    bool any() const { return lo <= hi; }
};

// The median keeps a few long gaps, such as closed sessions, from stretching the interval. With an
// even count it takes the upper middle: of gaps 60, 60, 180 and 300 it returns 180. Without gaps,
// one minute stands in.
std::int64_t median_interval(std::span<const std::int64_t> times) {
    std::vector<std::int64_t> gaps = bar_intervals(times);
    if (gaps.empty()) return 60000;
    const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
    std::nth_element(gaps.begin(), middle, gaps.end());
    return *middle;
}

// Takes the listed step nearest to the span divided by the wanted number of labels. A span of
// 360,000,000 ms with 5 labels wants 72,000,000, which is nearer to one day (86,400,000) than to
// twelve hours (43,200,000). On a tie the smaller step stays. label_count must be at least 1,
// which layout() ensures.
std::int64_t label_step(std::int64_t first, std::int64_t last, std::int64_t label_count) {
    const double wanted = (static_cast<double>(last) - static_cast<double>(first)) / static_cast<double>(label_count);
    std::int64_t best = label_steps.front();
    for (const std::int64_t step : label_steps) {
        if (std::abs(static_cast<double>(step) - wanted) < std::abs(static_cast<double>(best) - wanted)) best = step;
    }
    return best;
}

// A 1-2-5 step over lo..hi with about `slots` of them.
double nice_step(double span, double slots) {
    // Both arguments must be positive for the logarithm; callers pass a step of 0 to fill_ticks()
    // instead when the span is not. A span of 130 over 5 slots gives raw 26, magnitude 10 and r
    // 2.6, hence a step of 20.
    const double raw = span / slots;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / magnitude;
    return magnitude * (r < 1.5 ? 1.0 : r < 3.0 ? 2.0 : r < 7.0 ? 5.0 : 10.0);
}

// Collects the multiples of the step inside lo..hi: for 101 to 129 with step 10, the ticks are 110
// and 120. A flat range or an unusable step yields the single tick lo, so the list is never empty
// in that case.
void fill_ticks(double lo, double hi, double step, std::vector<double>& out) {
    out.clear();
    if (!(hi - lo > 0.0) || !std::isfinite(step) || step <= 0.0) {
        out.push_back(lo);
        return;
    }
    // The small allowance keeps a top tick that rounding has pushed just past the end. The cap of
    // 256 also ends the loop when the step is too small, next to the tick's size, to move it.
    const double end = std::floor(hi / step) * step + 1e-9;
    for (double tick = std::ceil(lo / step) * step; tick <= end && out.size() < 256; tick += step) {
        out.push_back(tick);
    }
}

// Seconds until the running bar closes. With t 600000, an interval of 60000 and now 785000, three
// intervals have passed, so the next close is 840000 and 55 seconds remain. When the newest bar is
// several intervals old, the count thus goes on to the next boundary instead of stopping at zero.
std::int64_t countdown_seconds(std::int64_t t, std::int64_t interval, std::int64_t now) {
    std::int64_t next = t + interval;
    if (interval >= 1 && t >= 1) {
        if (now >= next) next = t + interval * ((now - t) / interval + 1);
    } else if (interval >= 1) {
        // Without a usable bar time, closes are taken to fall on multiples of the interval on the
        // clock.
        next = interval * (now / interval + 1);
    }
    return std::max<std::int64_t>(next - now, 0) / 1000;
}

// The built-in text is not given `previous`; a formatter supplied by the owner is, and can shorten
// its text by what the label before already said.
std::string time_text(const TimeFormatter& formatter, std::int64_t ts, std::int64_t step, std::optional<std::int64_t> previous) {
    return formatter ? formatter(ts, step, previous) : clock_text(ts, step);
}

// One stroke for all wicks (and outlines) of one colour.
struct StrokeBatch {
    PathPrimitive path;
    explicit StrokeBatch(Hsla color, std::size_t reserve) {
        path.color = color;
        path.stroke_width = Pixels{1.0f};
        path.commands.reserve(reserve);
    }
    void line(float x1, float y1, float x2, float y2) {
        path.commands.push_back({PathPrimitive::Verb::MoveTo, {at(x1, y1)}});
        path.commands.push_back({PathPrimitive::Verb::LineTo, {at(x2, y2)}});
    }
    void box(float left, float top, float right, float bottom) {
        path.commands.push_back({PathPrimitive::Verb::MoveTo, {at(left, top)}});
        path.commands.push_back({PathPrimitive::Verb::LineTo, {at(right, top)}});
        path.commands.push_back({PathPrimitive::Verb::LineTo, {at(right, bottom)}});
        path.commands.push_back({PathPrimitive::Verb::LineTo, {at(left, bottom)}});
        path.commands.push_back({PathPrimitive::Verb::Close, {}});
    }
    // Moves the path out, so a batch is painted once and not added to afterwards. An empty batch
    // submits nothing.
    void paint(Window& window) {
        if (!path.commands.empty()) window.paint_path(std::move(path));
    }
};

void dashed(Window& window, Pt from, Pt to, float dash, float gap, float width, Hsla color) {
    auto path = line_path(from, to, color, width);
    path.dash_pattern = {Pixels{dash}, Pixels{gap}};
    window.paint_path(std::move(path));
}

// The state of one paint, built afresh for each frame. The first five members are filled in
// declaration order by the braces in paint_candlestick_chart(), so a member added before or among
// them shifts that list. The rest is set by layout() and the steps after it.
struct Paint {
    const CandlestickChartOptions& o;
    const DrawnCandles& c;
    Window& window;
    platform::ui::App& app;
    PaintBuffers& buf;

    // The element's window origin and its full size, axis strips included.
    float x0 = 0, y0 = 0, W = 0, H = 0;
    // All in pixels: C is the height of the panes without the time strip, A the width of the price
    // strip, P the plot width left of it, M the main pane's height, S the width of one bar's slot
    // and B the width of a candle body.
    float C = 0, A = 0, P = 0, M = 0, S = 0, B = 0;
    // offset is the scroll position in bars and may be fractional or negative; shift is where the
    // first drawn candle's slot begins, in slots from the plot's left edge. V is the number of
    // bars across the plot, 100 when there is no state.
    double offset = 0.0, shift = 0.0, V = 100.0;
    std::int64_t interval = 60000, step_ms = 60000;
    TimeSlotMap slots;
    CandlestickFrame frame;
    Hsla up, down, neutral;
    // Points into the theme and is null until layout() has succeeded.
    const ThemeColor* colors = nullptr;
    // An index into the drawn candles, unlike the state's hovered_bar, which counts through the
    // whole list.
    std::optional<std::size_t> hovered;
    // Set for any positive, finite last close, even when its line is hidden or off the range,
    // because the overlays' slots are reserved with it.
    std::optional<float> last_y;
    bool last_tag = false, countdown_tag = false;
    std::string last_text, countdown_text;
    bool volume_drawn = false;
    double largest_volume = 0.0;
    const PriceFormatter* formatter() const { return o.price_formatter ? &o.price_formatter : nullptr; }

    // Measured from the element's top, not the window's: callers that draw in window coordinates
    // add y0.
    float y_of(double v) const { return frame.y_of(v); }
    // What candles are drawn from. Heikin-Ashi values replace the prices here, while volume
    // colours and the last price keep to the raw ones.
    const OhlcValues& values(std::size_t i) const {
        return o.candle_style == CandleStyle::HeikinAshi ? buf.heikin_ashi[i] : c.prices[i];
    }

    bool layout(platform::ui::Bounds<Pixels> bounds);
    void publish(platform::ui::Bounds<Pixels> bounds);
    void grid();
    void hover();
    void candles();
    void area();
    void series_panes();
    void reserve_slots();
    void volume();
    void axes();
    void last_price_line();
    void markers_and_overlays(const platform::ui::ContentMask& main_pane);
    void markers_and_pane_overlays();
    void crosshair();
    void deferred_tags();
    void run(platform::ui::Bounds<Pixels> bounds);

    // An extreme among the drawn candles, with its position in the window.
    struct Mark {
        double value;
        float x, y;
    };
    std::optional<Mark> highest, lowest;
    std::optional<platform::ui::Bounds<Pixels>> legend;  // the owner's, this frame
    // Found by crosshair() and painted by deferred_tags(); it stays empty when the pointer is over
    // no value.
    std::optional<std::string> crosshair_value;

    // The bar under the pointer and the time tag it puts in the time-axis strip, found before the
    // axis labels are drawn so that a label the tag would cover can be left out.
    struct CrosshairBar {
        // A slot number in the whole list. It may lie before the first bar or past the last, so
        // crosshair() checks it before handing it out as an index.
        double bar = 0.0;
        float x = 0.0f;
        std::string time;
        float tag_left = 0.0f, tag_width = 0.0f;
        float text_left = 0.0f;
    };
    std::optional<CrosshairBar> crosshair_bar;
    std::optional<CrosshairBar> find_crosshair_bar() const;
};

// Works out the fields that the other steps read, and returns false when there is nothing sensible
// to draw. Each refusal comes before the first write to the state here, so a refused frame leaves
// the geometry published by the previous one in place.
bool Paint::layout(platform::ui::Bounds<Pixels> bounds) {
    x0 = bounds.origin.x.value;
    y0 = bounds.origin.y.value;
    W = bounds.size.width.value;
    H = bounds.size.height.value;
    // Written as a negated test so that NaN sizes are refused too.
    if (!(std::isfinite(W) && W > 1.0f && std::isfinite(H) && H > 1.0f)) return false;

    // At 960 px this asks for 6 labels; a narrow chart still asks for 2.
    const std::int64_t label_count = std::max<std::int64_t>(static_cast<std::int64_t>(std::max((W - 60.0f) / 150.0f, 2.0f)), 1);
    const auto known = o.timeframe ? timeframe_interval_ms(*o.timeframe) : std::nullopt;
    interval = known ? *known : median_interval(c.times);

    Extremes raw;
    for (const OhlcValues& v : c.prices) {
        raw.add(v.open), raw.add(v.high), raw.add(v.low), raw.add(v.close);
    }
    // Candles whose prices are all equal give no range, and the chart is then not painted at all.
    if (!raw.any() || raw.lo >= raw.hi || !std::isfinite(raw.lo) || !std::isfinite(raw.hi)) return false;

    const auto& manual = o.manual_price_range;
    const bool manual_valid = valid_range(manual);
    const auto& held = o.held_price_range;
    const bool held_valid = !manual_valid && valid_range(held);
    // The strip is measured for the higher of the fixed range's top and the highest price, so
    // setting a range below the highest candle does not narrow it. A held range counts only when
    // no valid manual one is set.
    const double top_price = manual_valid ? std::max(raw.hi, manual->second)
                             : held_valid ? std::max(raw.hi, held->second)
                                          : raw.hi;
    A = std::max(measure_text_width(window, 10.0f, price_text(formatter(), top_price)) + 14.0f, 50.0f);
    // An alert's tag writes its label on the strip: the strip is as wide as the widest one.
    for (const AlertOverlay& alert : o.alerts) {
        if (alert.label && !alert.label->empty()) A = std::max(A, tag_label_width(window, *alert.label) + 8.0f);
    }
    A = std::min(A, std::max(W / 4.0f, 50.0f));  // a longer label is left out of its tag instead
    P = W - A;
    if (!(std::isfinite(P) && P > 1.0f)) return false;

    candlestick_panes(H, o.sub_pane_count, o.state ? o.state->pane_ratios.get() : nullptr, buf.panes);
    C = buf.panes.panes_height;
    M = buf.panes.main_height;
    if (!std::isfinite(M)) return false;

    if (o.state) {
        V = static_cast<double>(std::max<std::uint64_t>(o.state->visible_bars, 1));
        offset = std::isfinite(o.state->offset) ? o.state->offset : 0.0;
        // Must agree with the first index from drawn_candle_range(). At offset 12.3 the first
        // drawn bar is 12 and shift is -0.3, so it begins 0.3 slots left of the plot; at offset
        // -3.5 the first is bar 0 and shift is 3.5, which leaves empty slots before it.
        shift = std::max(std::floor(offset), 0.0) - offset;
    }
    // A slot is at least 1 px: with 800 bars in a 500 px plot the later ones run past the right
    // edge and are cut off by the panes' masks.
    S = std::max(P / static_cast<float>(V), 1.0f);
    B = std::min(std::max(S * o.body_ratio, 1.0f), 50.0f);
    // The regions of the frame before must go before the overlays are handed the list again.
    if (o.state) o.state->hit_regions->clear();
    step_ms = label_step(c.times.front(), c.times.back(), label_count);

    // Bar i of the whole list stands at (i - offset + 0.5) slots, as `TimeSlotMap` places times.
    slots = TimeSlotMap{c.all_times, offset, S, o.timeframe.value_or(""), interval};
    buf.xs.resize(c.prices.size());
    for (std::size_t i = 0; i < buf.xs.size(); ++i) {
        // Slot centres measured from the plot's left edge; drawing adds x0. With shift -0.3 and
        // slots of 10 px the first two candles stand at 2 and 12.
        buf.xs[i] = static_cast<float>((static_cast<double>(i) + shift + 0.5) * S);
    }
    if (o.candle_style == CandleStyle::HeikinAshi) heikin_ashi_values(c.prices, buf.heikin_ashi);

    // Unlike `raw` above, this covers what is in view, so the price scale follows the visible
    // candles.
    visible_price_values(c.prices, shift, S, P, o.candle_style, buf.heikin_ashi, buf.price_values);
    Extremes data;
    for (const double v : buf.price_values) data.add(v);
    double lo = data.any() ? data.lo : 0.0;
    double hi = data.any() ? data.hi : 100.0;
    if (!std::isfinite(lo) || !std::isfinite(hi)) lo = 0.0, hi = 100.0;
    // A flat range is opened by a tenth either way: 50 becomes 45 to 55.
    if (std::abs(hi - lo) < degenerate_span) lo *= 0.9, hi *= 1.1;
    // A manual range is used exactly as given. A held one stays while the visible data fit inside
    // it, which keeps the scale still as bars scroll; once they leave it, the range is taken from
    // the data again with 5% added at each end, so 100 to 200 becomes 95 to 205.
    if (manual_valid) {
        lo = manual->first;
        hi = manual->second;
    } else if (held_valid && data.any() && data.lo >= held->first && data.hi <= held->second) {
        lo = held->first;
        hi = held->second;
    } else {
        const double pad = std::max(hi - lo, degenerate_span) * 0.05;
        lo -= pad;
        hi += pad;
    }

    colors = &Theme::global(app).colors;
    up = colors->bullish;
    down = colors->bearish;
    neutral = platform::ui::rgb(colors->background.l > 0.5f ? 0x76808F : 0x929AA5);
    frame = {x0, y0, P, M, A, lo, hi, formatter(), up, down, colors->muted_foreground};
    return true;
}

// Must run before candles(), which lights up the hovered one.
void Paint::hover() {
    if (!o.state || !o.state->cursor) return;
    const float cx = o.state->cursor->x.value - x0;
    // Written even when the pointer is beside the plot, so the anchor can be below 0 or above 1: a
    // pointer at 550 over a 500 px plot gives 1.1.
    if (P > 0.0f) *o.state->zoom_anchor = cx / P;
    if (!(cx >= 0.0f && cx <= P)) return;
    // The inverse of the centres in buf.xs: with shift -0.3 and 10 px slots, 12 px gives 1.5 and
    // so candle 1, whose centre is at 12.
    const double index = std::floor(cx / S - shift);
    if (index >= 0.0 && index < static_cast<double>(c.prices.size())) hovered = static_cast<std::size_t>(index);
}

// Draws the candles and, in the same pass, finds the extremes that markers_and_pane_overlays()
// labels. The extremes are found even when no candle is drawn, as in the area style.
void Paint::candles() {
    const std::size_t n = c.prices.size();
    StrokeBatch up_lines(up, n * 2), down_lines(down, n * 2);
    std::optional<StrokeBatch> hover_lines;
    const bool draw = o.show_main && o.candle_style != CandleStyle::Area;
    const float half = B / 2.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const OhlcValues& v = values(i);
        const float x = x0 + buf.xs[i];
        const float yh = y0 + y_of(v.high), yl = y0 + y_of(v.low), yo = y0 + y_of(v.open), yc = y0 + y_of(v.close);
        const bool rising = v.close >= v.open;
        // The strict comparison lets the earliest of several equal highs keep the label; the low
        // below works the same way.
        if (!std::isnan(v.high) && (!highest || v.high > highest->value)) highest = Mark{v.high, x, yh};
        if (!std::isnan(v.low) && (!lowest || v.low < lowest->value)) lowest = Mark{v.low, x, yl};
        if (!draw || !finite_all({x, yh, yl, yo, yc})) continue;

        Hsla colour = rising ? up : down;
        StrokeBatch* lines = rising ? &up_lines : &down_lines;
        // The hovered candle needs a stroke batch of its own, because a batch has a single colour.
        if (hovered == i) {
            colour = colour.scale_lightness(1.2f);
            colour.l = std::min(colour.l, 1.0f);
            lines = &hover_lines.emplace(colour, 8);
        }
        const float top = std::min(yo, yc);
        // A candle that closes where it opened still gets a body 1 px high.
        const float bottom = std::max(std::max(yo, yc), top + 1.0f);
        const bool hollow = o.candle_style == CandleStyle::Stroke || (o.candle_style == CandleStyle::UpStroke && rising) ||
                            (o.candle_style == CandleStyle::DownStroke && !rising);
        if (o.candle_style == CandleStyle::Ohlc) {
            lines->line(x, yh, x, yl);
            lines->line(x - half, yo, x, yo);
            lines->line(x, yc, x + half, yc);
        } else if (hollow) {
            lines->line(x, yh, x, top);
            lines->line(x, bottom, x, yl);
            lines->box(x - half, top, x + half, bottom);
        } else {
            lines->line(x, yh, x, yl);
        }
        // Stroked at once, so that this candle's own body, filled next, covers the middle of its
        // wick.
        if (hovered == i) hover_lines->paint(window);
        // A wick has its body's colour and crosses no other body, so the wicks of a colour are
        // stroked together after the bodies without changing a pixel.
        if (o.candle_style != CandleStyle::Ohlc && !hollow) {
            fill_rect(window, {x - half, top, B, bottom - top}, colour);
        }
    }
    up_lines.paint(window);
    down_lines.paint(window);
}

void Paint::markers_and_overlays(const platform::ui::ContentMask& main_pane) {
    if (!o.show_main) return;
    window.with_content_mask(main_pane, [&] { markers_and_pane_overlays(); });
    // Painted outside the main pane's mask, which ends where the price strip begins and would cut
    // these tags away.
    paint_trade_overlays(frame, {o.positions, o.orders, o.alerts}, buf.overlay_slots, OverlayPart::AxisTags, {}, nullptr, window);
}

void Paint::markers_and_pane_overlays() {
    // The extremes' labels keep off the legend and the levels' labels, the low's off the high's
    // too; the edge tags off all of them.
    std::vector<PlotRect>& keep_off = buf.keep_off;
    level_label_boxes(frame, {o.positions, o.orders, o.alerts}, keep_off);
    if (legend) {
        const PlotRect box{legend->origin.x.value, legend->origin.y.value, legend->size.width.value, legend->size.height.value};
        keep_off.insert(keep_off.begin(), box);
    }
    // The extremes' labels stand on the chart's background, as the legend's rows do: the candles
    // beside the bar they mark are drawn under them.
    const Hsla extreme_ground = colors->background.opacity(0.85f);
    // Each label is pushed once painted: the span it was given is read before the vector grows.
    if (highest && std::isfinite(highest->y)) {
        const ExtremeMarker high{highest->value, highest->x, highest->y, true};
        keep_off.push_back(paint_extreme_marker(formatter(), high, colors->foreground, extreme_ground, x0, y0, P, M, keep_off, window));
    }
    if (lowest && std::isfinite(lowest->y)) {
        const ExtremeMarker low{lowest->value, lowest->x, lowest->y, false};
        keep_off.push_back(paint_extreme_marker(formatter(), low, colors->foreground, extreme_ground, x0, y0, P, M, keep_off, window));
    }
    // overlay_slots went through reserve_slots() earlier in this frame under the same show_main
    // condition, so the pane's part and the axis tags' part work from one set of slots.
    paint_trade_overlays(frame, {o.positions, o.orders, o.alerts}, buf.overlay_slots, OverlayPart::Pane, keep_off,
                         o.state ? o.state->hit_regions.get() : nullptr, window);
}

// Builds the line and the filled shape under it in one pass through the closes. A close without a
// finite position is skipped and its neighbours are joined directly, so the line shows no gap
// there; a point equal to the one before adds nothing.
void Paint::area() {
    if (o.candle_style != CandleStyle::Area || !o.show_main) return;
    PathPrimitive fill, line;
    fill.color = up.alpha(0.2f);
    line.color = up;
    line.stroke_width = Pixels{2.0f};
    std::optional<Pt> previous;
    float first_x = 0.0f, last_x = 0.0f;
    for (std::size_t i = 0; i < c.prices.size(); ++i) {
        const Pt point = at(x0 + buf.xs[i], y0 + y_of(values(i).close));
        if (!std::isfinite(point.y.value) || (previous && *previous == point)) continue;
        const auto verb = previous ? PathPrimitive::Verb::LineTo : PathPrimitive::Verb::MoveTo;
        if (!previous) {
            first_x = point.x.value;
            fill.commands.push_back({PathPrimitive::Verb::MoveTo, {at(first_x, y0 + M)}});
        }
        fill.commands.push_back({PathPrimitive::Verb::LineTo, {point}});
        line.commands.push_back({verb, {point}});
        last_x = point.x.value;
        previous = point;
    }
    if (!previous) return;
    // Brings the outline down to the pane's bottom under the last point; closing it then runs back
    // along the bottom to where it began under the first.
    fill.commands.push_back({PathPrimitive::Verb::LineTo, {at(last_x, y0 + M)}});
    fill.commands.push_back({PathPrimitive::Verb::Close, {}});
    window.paint_path(std::move(fill));
    window.paint_path(std::move(line));
}

void Paint::series_panes() {
    PaneGeometry geometry;
    geometry.plot_x = x0;
    geometry.plot_y = y0;
    geometry.plot_width = P;
    // Times and centres are parallel: entry i of each belongs to drawn candle i.
    geometry.bars = {c.times, buf.xs};
    geometry.spacing = S;
    geometry.body_ratio = o.body_ratio;
    geometry.up = up;
    geometry.down = down;
    geometry.zero_line = colors->border.opacity(0.35f);
    const std::span<const IndicatorSeries> all =
        o.series ? std::span<const IndicatorSeries>(*o.series) : std::span<const IndicatorSeries>();
    // An empty pane number stands for the main pane.
    const auto has_series = [&](std::optional<std::uint64_t> pane) {
        return std::any_of(all.begin(), all.end(), [&](const IndicatorSeries& s) { return s.pane == pane; });
    };
    // Main-pane indicators use the candles' own mapping, so a line sits on the candles it follows.
    if (o.show_main && has_series(std::nullopt)) {
        window.with_content_mask(mask_of(x0, y0, P, M), [&] {
            paint_pane_series_of(geometry, window, price_pane_top_gap, M - price_pane_top_gap, all, std::nullopt, frame.lo,
                                 frame.hi);
        });
    }
    buf.sub_panes.clear();
    for (std::size_t i = 0; i < buf.panes.sub_panes.size(); ++i) {
        const float pane_top = buf.panes.sub_panes[i].top;
        const float height = buf.panes.sub_panes[i].height;
        // A sub-pane without series keeps its band in the layout but gets no separator, range or
        // ticks here; volume() may still fill the first one.
        if (!has_series(i)) continue;
        Extremes range;
        for (const IndicatorSeries& s : all) {
            if (s.pane != i) continue;
            // Keeps the zero line of a histogram in view even when its values all lie on one side
            // of it.
            if (s.kind == IndicatorSeries::Histogram) range.add(0.0);
            BarCursor bars(geometry.bars);
            for (const auto& [ts, value] : drawn_points(s, geometry.bars)) {
                const auto x = bars.x_of(ts);
                // Points outside the plot do not count, so a pane scales to what it shows.
                if (x && *x >= 0.0f && *x <= P && std::isfinite(value)) range.add(value);
            }
        }
        double lo = range.any() ? range.lo : 0.0;
        double hi = range.any() ? range.hi : 100.0;
        if (std::abs(hi - lo) < degenerate_span) lo *= 0.9, hi *= 1.1;
        // A tenth of the span is added at each end: values from -2 to 8 are drawn in -3 to 9.
        const double pad = (hi - lo) * 0.1;
        lo -= pad;
        hi += pad;
        window.with_content_mask(mask_of(x0, y0 + pane_top, P, height),
                                 [&] { paint_pane_series_of(geometry, window, pane_top, height, all, i, lo, hi); });
        buf.sub_panes.push_back({lo, y0 + pane_top, height, hi});
        // The middle of the 4 px gap above the pane.
        const float separator = y0 + pane_top - 2.0f;
        window.paint_path(line_path(at(x0, separator), at(x0 + P, separator), colors->border, 1.0f));
        if (o.state) {
            (*o.state->separator_ys)[i] = separator;
            if (i == 0) *o.state->chart_height = H;
        }
    }
}

void Paint::publish(platform::ui::Bounds<Pixels> bounds) {
    if (!o.state) return;
    // A reference into the state, not a copy: the sizes must be compared before the new bounds are
    // stored, or no resize would ever be seen. A chart that merely moved asks for no further
    // frame, and neither does the one painted after a resize at the same size.
    const auto& before = *o.state->frame_bounds;
    const bool resized = !before || before->size != bounds.size;
    *o.state->frame_bounds = bounds;
    // The owner places what it lays over the panes (its legends) from this geometry in its next
    // frame: a new size asks for that frame.
    if (resized) window.refresh();
    *o.state->plot_origin = at(x0, y0);
    *o.state->plot_size = std::pair{P, M};
    *o.state->time_slots = slots;
    *o.state->price_span = std::pair{frame.lo, frame.hi};
}

// The ticks are filled even when the grid is hidden, because axes() labels the same list. The pane
// aims at one line per 60 px with no fewer than 3 slots: a height of 360 gives 6.
void Paint::grid() {
    const double span = frame.hi - frame.lo;
    fill_ticks(frame.lo, frame.hi, span > 0.0 ? nice_step(span, std::max(M / 60.0f, 3.0f)) : 0.0, buf.ticks);
    if (!o.show_grid) return;
    PlotGrid lines;
    for (const double tick : buf.ticks) {
        // Left relative to the element, because the grid is given the element's origin when it is
        // painted.
        const float y = y_of(tick);
        if (std::isfinite(y)) lines.ys.push_back(y);
    }
    lines.color = colors->muted_foreground.opacity(0.35f);
    const float dash[] = {4.0f, 2.0f};
    lines.dash_array(dash);
    lines.paint({at(x0, y0), {Pixels{W}, Pixels{H}}}, window);
}

// Claims the strip in order of importance: the last price, its countdown, then the overlays. Tick
// labels come later in axes() and give way to whatever is taken here.
void Paint::reserve_slots() {
    buf.slots.clear();
    const double close = c.last.close;
    if (close > 0.0 && std::isfinite(close)) {
        last_y = y0 + y_of(close);
        // Scrolled far back, the last close may lie outside the range: no line and no tags then.
        if (o.show_main && o.show_last_price && frame.on_screen(close)) {
            last_text = price_text(formatter(), close);
            countdown_text = format_countdown(countdown_seconds(c.last_time, interval, app.wall_clock_ms()));
            last_tag = buf.slots.reserve(*last_y, tag_height);
            // The countdown sits directly under the price tag, and their claims overlap by the
            // margins: with the price at 100 they are 92 to 108 and 106 to 122. It must therefore
            // ignore the interval taken last, which is why nothing may be reserved between the two
            // calls. The width is tested first so that a countdown too wide for the strip claims
            // no room.
            countdown_tag = last_tag && badge_width(window, countdown_text) <= A + 0.5f &&
                            buf.slots.reserve_except_last(*last_y + tag_height, tag_height);
        }
    }
    if (o.show_main) {
        reserve_overlay_slots(frame, {o.positions, o.orders, o.alerts}, last_y, buf.slots, buf.overlay_slots);
    }
}

void Paint::volume() {
    // The volume fills the first sub-pane's band; without a sub-pane there is no band to fill.
    if (!o.show_volume || c.volumes.empty() || buf.panes.sub_panes.empty()) return;
    // The scale comes from the drawn candles alone, so the bars change height as the chart
    // scrolls.
    for (const double v : c.volumes) {
        if (std::isfinite(v)) largest_volume = std::max(largest_volume, v);
    }
    if (!(largest_volume > 0.0)) return;
    // Lets crosshair() read volumes off this band.
    volume_drawn = true;
    // The same height as in series_panes() for the first sub-pane, whose band starts 4 px below
    // the main pane; when both draw, they agree.
    const float separator = y0 + M + 4.0f - 2.0f;
    window.paint_path(line_path(at(x0, separator), at(x0 + P, separator), colors->border, 1.0f));
    if (o.state) {
        (*o.state->separator_ys)[0] = separator;
        *o.state->chart_height = H;
    }
    const CandlestickPanes::Band& band = buf.panes.sub_panes[0];
    const float bottom = y0 + band.top + band.height;
    const Hsla rising = up.opacity(0.5f), falling = down.opacity(0.5f);
    window.with_content_mask(mask_of(x0, y0 + band.top, P, band.height), [&] {
        for (std::size_t i = 0; i < c.volumes.size(); ++i) {
            const double v = c.volumes[i];
            if (!std::isfinite(v)) continue;
            // In proportion to the largest: a volume of 50 against 200 in an 80 px band is 20 px
            // high. Even a zero volume shows as 1 px.
            const float height = std::max(static_cast<float>(v / largest_volume) * band.height, 1.0f);
            const OhlcValues& raw = c.prices[i];
            fill_rect(window, {x0 + buf.xs[i] - B / 2.0f, bottom - height, B, height}, raw.close >= raw.open ? rising : falling);
        }
    });
}

// Draws both axis strips. Filling the price strip covers whatever was painted there before, so the
// tags that belong on it have to come after this step.
void Paint::axes() {
    fill_rect(window, {x0 + P, y0, W - P, H}, colors->background);
    window.paint_path(line_path(at(x0 + P, y0), at(x0 + P, y0 + H), colors->border, 1.0f));
    window.paint_path(line_path(at(x0, y0 + H - time_axis_height), at(x0 + P, y0 + H - time_axis_height), colors->border, 1.0f));

    const auto ticks = time_axis_ticks(c.times, static_cast<std::int64_t>(c.first), o.state ? offset : 0.0, o.state ? V : 100.0,
                                       P, S, o.timeframe.value_or(""), interval, 80.0f);
    // The label placed last waits to be painted until the next one is placed, so that at the
    // strip's right end the last tick's label (the live bar's, when it is in view) can win over
    // the one before it, as it does in the ticks' spacing.
    struct Placed {
        std::string text;
        float x = 0.0f, width = 0.0f;
        // Needed to go back to the earlier formatting context if this label is given up.
        std::optional<std::int64_t> after;  // the timestamp its text follows
    };
    Placed waiting, label;
    bool is_waiting = false;
    // Lets the first label find room wherever it stands.
    float painted_right = -std::numeric_limits<float>::infinity();
    std::optional<std::int64_t> previous;
    const auto paint_waiting = [&] {
        if (!is_waiting) return;
        paint_text_at(waiting.text, colors->muted_foreground, waiting.x, y0 + H - time_axis_height + 2.0f, window);
        painted_right = waiting.x + waiting.width;
        is_waiting = false;
    };
    // A label under the crosshair's time tag would show only its ends: it is passed over before
    // room is looked at, so that at the right end it never wins over the label before it.
    enum class Place { Placed, NoRoom, UnderTag };
    const auto& tag = crosshair_bar;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const TimeTick& tick = ticks[i];
        // Places the tick's label after what is painted and waiting, into `label`.
        const auto place = [&] {
            label.text = time_text(o.time_formatter, tick.timestamp, step_ms, previous);
            label.width = measure_text_width(window, 10.0f, label.text);
            label.after = previous;
            label.x = centre_label_x(x0 + tick.x, label.width, x0, P);
            if (tag && label.x < tag->tag_left + tag->tag_width && label.x + label.width > tag->tag_left) {
                return Place::UnderTag;
            }
            const float drawn_right = is_waiting ? waiting.x + waiting.width : painted_right;
            return time_label_x(x0 + tick.x, label.width, x0, P, drawn_right) ? Place::Placed : Place::NoRoom;
        };
        Place where = place();
        // The last tick is tried again as if the waiting label did not exist, with its text
        // following the timestamp the waiting one followed. If it fits, the waiting label is
        // dropped unpainted, since paint_waiting() below finds none; otherwise both values are put
        // back.
        if (where == Place::NoRoom && is_waiting && i + 1 == ticks.size()) {
            const std::optional<std::int64_t> kept = previous;
            is_waiting = false;
            previous = waiting.after;
            where = place();
            if (where != Place::Placed) {  // the one before stays
                is_waiting = true;
                previous = kept;
            }
        }
        // A label left out, for want of room or under the tag, is passed over: the next one's text
        // follows the label drawn before it, so a day that began at the one left out shows on the next.
        if (where != Place::Placed) continue;
        previous = tick.timestamp;
        paint_waiting();
        // Swapping hands the new label over and leaves the old one as scratch space, which the
        // next place() overwrites in full.
        std::swap(waiting, label);
        is_waiting = true;
    }
    paint_waiting();

    // A label is measured and drawn only where it fits its pane's part of the axis strip, as a
    // tick whose slot is taken is left out.
    const auto fits = [&](const std::string& text, float top, float band_top, float band_bottom) {
        // With the narrowest strip of 50 px and the inset of 6, a text may be up to 44 px wide.
        return top >= band_top && top + label_height <= band_bottom && label_inset + measure_text_width(window, 10.0f, text) <= A;
    };
    for (const double tick : buf.ticks) {
        const float y = y0 + y_of(tick);
        // Tests without claiming: the ticks are kept apart by their step, not by the slots. A tick
        // without a finite position also counts as a collision and is passed over.
        if (buf.slots.collides(y, tag_height)) continue;
        const std::string text = price_text(formatter(), tick);
        if (!fits(text, y - 5.0f, y0, y0 + M)) continue;
        paint_text_at(text, colors->muted_foreground, x0 + P + label_inset, y - 5.0f, window);
    }

    // Reuses buf.ticks, so the price ticks above must already have been drawn.
    for (const SubPane& pane : buf.sub_panes) {
        const double span = pane.hi - pane.lo;
        const double step = span > 0.0 ? nice_step(span, std::max(pane.height / 40.0f, 2.0f)) : 0.0;
        fill_ticks(pane.lo, pane.hi, step, buf.ticks);
        for (const double tick : buf.ticks) {
            // The rounding allowance in fill_ticks() can let a tick end up a hair above the range.
            if (tick > pane.hi) continue;
            // The top of the label, 5 px above the tick. In a pane at 300, 80 px high, with values
            // 0 to 20, the tick 5 lies at 360 and its label starts at 355. If the range is flat,
            // the division yields NaN and the next line drops the tick.
            const float y = static_cast<float>(pane.top + pane.height * (1.0 - (tick - pane.lo) / span)) - 5.0f;
            if (!std::isfinite(y)) continue;
            // Indicator values are no prices: they take the precision of their step, so a MACD
            // near zero reads 0.00 rather than a price's eight decimals.
            const std::string text = format_axis_value(tick, step);
            if (!fits(text, y, pane.top, pane.top + pane.height)) continue;
            paint_text_at(text, colors->muted_foreground, x0 + P + label_inset, y, window);
        }
    }
}

void Paint::last_price_line() {
    if (!last_tag) return;
    const Hsla colour = c.last.open <= c.last.close ? up : down;
    dashed(window, at(x0, *last_y), at(x0 + P, *last_y), 6.0f, 4.0f, 1.5f, colour.alpha(0.8f));
    // This step runs under the main pane's mask, which would hide a tag on the strip, so the tags
    // are queued.
    buf.deferred.push_back({last_text, colour, *last_y});
    if (countdown_tag) buf.deferred.push_back({countdown_text, colour, *last_y + tag_height});
}

std::optional<Paint::CrosshairBar> Paint::find_crosshair_bar() const {
    if (!o.state || !o.state->cursor) return std::nullopt;
    const float cx = o.state->cursor->x.value;
    if (!(cx - x0 >= 0.0f && cx - x0 <= P)) return std::nullopt;
    // The slot under the pointer and its time, as the pointer reads them.
    const auto b = static_cast<double>(slots.slot_at(cx - x0));
    // The line goes through the middle of the slot rather than the pointer, and stays on the plot
    // when that middle is cut off at an edge.
    const float x = x0 + std::clamp(static_cast<float>((b - offset + 0.5) * S), 0.0f, P);
    const auto bar_time = slots.slot_time_at(cx - x0);
    // A slot without a time falls back to the first drawn candle's.
    std::string text = time_text(o.time_formatter, bar_time.value_or(c.times.front()), step_ms, std::nullopt);
    // The tag is as wide as its text and stands whole in the strip: moved in at either end. In a
    // plot narrower than that the text is cut to the tag, never painted on over the price axis.
    float text_width = measure_text_width(window, 10.0f, text);
    // A 60 px text gets a 70 px tag; in a plot 65 px wide the tag is 65 and the text is cut to 55.
    // Keeping the width within P also keeps the bounds of the clamp below in order.
    const float width = std::min(std::max(text_width + 10.0f, 50.0f), P);
    const float left = std::clamp(x - width / 2.0f, x0, x0 + P - width);
    if (text_width + 10.0f > width) {
        text = fit_text(window, text, width - 10.0f);
        text_width = measure_text_width(window, 10.0f, text);
    }
    return CrosshairBar{b, x, std::move(text), left, width, left + (width - text_width) / 2.0f};
}

// Draws the lines and the time tag, and finds the value for the price strip. The hovered bar is
// cleared first, so a pointer that has left the plot does not leave an old bar behind.
void Paint::crosshair() {
    if (!o.state) return;
    *o.state->hovered_bar = std::nullopt;
    if (!crosshair_bar) return;
    const double b = crosshair_bar->bar;
    const float x = crosshair_bar->x;
    const float cy = o.state->cursor->y.value;
    if (b >= 0.0 && b < static_cast<double>(c.total)) *o.state->hovered_bar = static_cast<std::uint64_t>(b);
    const Hsla line = neutral.alpha(0.8f);
    dashed(window, at(x, y0), at(x, y0 + H - time_axis_height), 6.0f, 4.0f, 1.5f, line);

    const float ry = cy - y0;
    // Over the time strip, below the panes, there is a vertical line but no horizontal one.
    if (ry >= 0.0f && ry <= C && std::isfinite(cy)) {
        dashed(window, at(x0, cy), at(x0 + P, cy), 6.0f, 4.0f, 1.5f, line);
        if (ry <= M) {
            crosshair_value = price_text(formatter(), price_pane_price(ry, M, frame.lo, frame.hi));
        } else {
            for (const SubPane& pane : buf.sub_panes) {
                if (cy >= pane.top && cy <= pane.top + pane.height && pane.height > 0.0f) {
                    // Undoes the mapping of the pane: in a range of 0 to 20, 60 px down a pane 80
                    // px high reads 5.
                    crosshair_value =
                        platform::text::fixed_figure(pane.hi - (pane.hi - pane.lo) * (cy - pane.top) / pane.height, 2);
                    break;
                }
            }
            const float band_top = buf.panes.sub_panes.empty() ? y0 + M + 4.0f : y0 + buf.panes.sub_panes[0].top;
            const float band = buf.panes.sub_panes.empty() ? 0.0f : buf.panes.sub_panes[0].height;
            // An indicator pane under the pointer has already given its value and wins over the
            // volume in the same band.
            if (!crosshair_value && volume_drawn && cy >= band_top && cy <= band_top + band) {
                // The band runs from the largest volume at its top to zero: 20 px down an 80 px
                // band with a largest volume of 200 reads 150.
                crosshair_value = format_volume(largest_volume - (cy - band_top) / band * largest_volume);
            }
        }
    }
    if (!in_pane_area(x0, y0, P, H, o.state->cursor->x.value, cy)) crosshair_value.reset();

    const float left = crosshair_bar->tag_left;
    fill_rect(window, {left, y0 + H - time_axis_height + 1.0f, crosshair_bar->tag_width, tag_height}, colors->foreground);
    paint_text_at(crosshair_bar->time, colors->background, crosshair_bar->text_left, y0 + H - time_axis_height + 2.0f,
                  window);
}

// The crosshair's tag comes last and so covers any tag it meets. It has a value only if
// crosshair() saw a cursor, hence no test for one here.
void Paint::deferred_tags() {
    for (const DeferredTag& tag : buf.deferred) {
        paint_label_tag(tag.text, tag.colour, platform::ui::white(), x0 + P, tag.y, A, window);
    }
    if (crosshair_value) {
        paint_label_tag(*crosshair_value, colors->foreground, colors->background, x0 + P, o.state->cursor->y.value, A, window);
    }
}

void Paint::run(platform::ui::Bounds<Pixels> bounds) {
    if (!layout(bounds)) return;
    // The list outlives the paint: without this, tags of an earlier paint would be drawn again.
    buf.deferred.clear();
    // Each pane paints inside its own rectangle; the axis strips, the separators between the panes
    // and the crosshair belong to the frame.
    const auto main_pane = mask_of(x0, y0, P, M);
    window.with_content_mask(main_pane, [&] { grid(); });
    publish(bounds);
    hover();
    window.with_content_mask(main_pane, [&] {
        candles();
        area();
    });
    series_panes();
    reserve_slots();
    volume();
    crosshair_bar = find_crosshair_bar();
    axes();
    window.with_content_mask(main_pane, [&] { last_price_line(); });
    markers_and_overlays(main_pane);
    crosshair();
    deferred_tags();
}

}  // namespace

// Shares the height among the main pane, the sub-panes and a 4 px gap above each sub-pane. For a
// height of 418 and two default ratios, the panes have 400, the main pane 0.64 * 400 - 8 = 248,
// and the sub-panes 72 each, at 252 and 328, ending at 400. The tops are relative to the element.
void candlestick_panes(float height, std::uint64_t sub_pane_count, const std::unordered_map<std::uint64_t, float>* ratios,
                       CandlestickPanes& out) {
    const std::uint64_t count = std::min(sub_pane_count, max_sub_panes);
    out.panes_height = height - time_axis_height;
    out.sub_panes.resize(count);
    float sum = 0.0f;
    for (std::uint64_t i = 0; i < count; ++i) {
        float ratio = default_ratio;
        if (ratios) {
            if (const auto found = ratios->find(i); found != ratios->end()) ratio = found->second;
        }
        out.sub_panes[i].height = ratio;
        sum += ratio;
    }
    // The sub-panes together take at most 0.8. Five defaults add up to 0.9, so each shrinks from
    // 0.18 to 0.16, and the proportions between them stay.
    const float scale = sum > 0.8f ? 0.8f / sum : 1.0f;
    sum = std::min(sum, 0.8f);
    const float C = out.panes_height;
    out.main_height = count > 0 ? std::max((1.0f - sum) * C - 4.0f * static_cast<float>(count), 10.0f) : std::max(C, 10.0f);
    float top = out.main_height + 4.0f;
    for (CandlestickPanes::Band& band : out.sub_panes) {
        band.height *= scale * C;
        band.top = top;
        top += band.height + 4.0f;
    }
}

CandlestickPanes candlestick_panes(float height, std::uint64_t sub_pane_count,
                                   const std::unordered_map<std::uint64_t, float>* ratios) {
    CandlestickPanes out;
    candlestick_panes(height, sub_pane_count, ratios, out);
    return out;
}

// Shared on its thread in the same way as paint_buffers(): the next chart to use it may overwrite
// what is there.
CandleBuffers& candle_buffers() {
    thread_local CandleBuffers buffers;
    return buffers;
}

// A half-open range of indices into the whole list. Offset 12.3 with 50 visible bars of 1000 gives
// 12 to 64: the two extra cover the bars cut at either edge. A negative offset starts at 0, and
// one past the end gives an empty range. Visible bars are limited to the total before 2 is added,
// so a huge count cannot wrap around.
std::pair<std::size_t, std::size_t> drawn_candle_range(const std::optional<CandlestickChartState>& state, std::size_t total) {
    if (!state) return {0, total};
    const double offset = std::isfinite(state->offset) ? std::floor(state->offset) : 0.0;
    const auto first = static_cast<std::size_t>(std::clamp(offset, 0.0, static_cast<double>(total)));
    const std::uint64_t wanted = std::min<std::uint64_t>(state->visible_bars, total) + 2;
    return {first, std::min<std::size_t>(first + wanted, total)};
}

void paint_candlestick_chart(const CandlestickChartOptions& options, const DrawnCandles& candles,
                             platform::ui::Bounds<Pixels> bounds, Window& window, platform::ui::App& app) {
    // The legend recorded for this frame is taken even by a frame that paints no candles, so that
    // no later frame uses it.
    auto legend = options.state ? std::exchange(*options.state->legend_bounds, std::nullopt) : std::nullopt;
    // layout() reads the first and last time and pairs times with prices by index, so both lists
    // must be filled and equally long.
    if (candles.prices.empty() || candles.times.size() != candles.prices.size()) return;
    Paint paint{options, candles, window, app, paint_buffers()};
    paint.legend = legend;
    // Candles at the edges and tags near the borders never draw outside the element.
    window.with_content_mask(platform::ui::ContentMask{bounds}, [&] { paint.run(bounds); });
}

}  // namespace quenril
