/*
 * Turns candles, indicator settings and pane sizes into the values a chart is drawn from. Style
 * codes go through one table, whose positions serve as style indexes. Indicator lines are gathered
 * in list order, with their series taken from the cache and their panes and colours settled on the
 * way. The scroll functions work in bars, and the legend functions turn sizes and figures into a
 * font size and short texts. Nothing is kept here between calls; the indicator cache belongs to
 * the caller.
 */
#include "src/components/ui/chart_panel/chart_canvas_inputs.hpp"

#include "platform/rope/utf8.hpp"
#include "platform/text/figure_text.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/alerts/alert_lines.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace orvane::ui {

namespace {

using klinechart::IndicatorKindId;
namespace pui = platform::ui;

struct StyleCode {
    std::string_view code, label, layout_name;
};
// The order is part of the contract: a position is the style index, and Heikin-Ashi must stay at 6
// to match `kHeikinAshiStyle`.
constexpr std::array<StyleCode, 7> kStyleCodes{{{"candle_solid", "Candle Solid", "solid"},
                                                {"candle_stroke", "Candle Stroke", "stroke"},
                                                {"candle_up_stroke", "Candle Up Stroke", "up_stroke"},
                                                {"candle_down_stroke", "Candle Down Stroke", "down_stroke"},
                                                {"ohlc", "OHLC", "ohlc"},
                                                {"area", "Area", "area"},
                                                {"heikin_ashi", "Heikin-Ashi", "heikin_ashi"}}};

constexpr std::string_view kUnsetIndicatorColor = "#C4E855";

// The spans point at static arrays, so they stay valid after the return. No palette may be empty,
// because the caller wraps its slot by the palette's size.
std::span<const std::uint32_t> palette_of(const klinechart::IndicatorKind& kind) {
    static constexpr std::uint32_t vol[] = {0xB185D2};
    static constexpr std::uint32_t ma[] = {0xF4A261, 0x2A9D8F, 0xE76F51};
    static constexpr std::uint32_t ema[] = {0x3A86FF, 0x8338EC, 0xFF006E};
    static constexpr std::uint32_t boll[] = {0xE0AAFF, 0xC77DFF, 0x9D4EDD};
    static constexpr std::uint32_t macd[] = {0x06D6A0, 0xFFD166, 0xEF476F};
    static constexpr std::uint32_t kdj[] = {0xF72585, 0x7209B7, 0x4CC9F0};
    static constexpr std::uint32_t rsi[] = {0xFFB703};
    static constexpr std::uint32_t rest[] = {0xC4E855, 0x00F0FF, 0xFFD600, 0xFF0055};
    switch (kind.id) {
        case IndicatorKindId::Vol: return vol;
        case IndicatorKindId::Ma: return ma;
        case IndicatorKindId::Ema: return ema;
        case IndicatorKindId::Boll: return boll;
        case IndicatorKindId::Macd: return macd;
        case IndicatorKindId::Kdj: return kdj;
        case IndicatorKindId::Rsi: return rsi;
        default: return rest;
    }
}

// Kinds drawn over the candles unless the instance asks for a sub-pane.
bool stays_on_price_pane(const klinechart::IndicatorInstance& indicator) {
    // The instance's `pane` matters just for the kinds listed; the others take a sub-pane whatever
    // it says.
    switch (indicator.kind.id) {
        case IndicatorKindId::Ma:
        case IndicatorKindId::Ema:
        case IndicatorKindId::Boll:
        case IndicatorKindId::Sar:
        case IndicatorKindId::Bbi:
        case IndicatorKindId::Avp:
        case IndicatorKindId::Sma: return indicator.pane != "subpane";
        default: return false;
    }
}

std::optional<pui::Hsla> style_color(const klinechart::IndicatorInstance& indicator) {
    const auto& text = indicator.style.color;
    // The comparison is by exact text, so the same colour in lower case counts as the user's own.
    // An empty, default or unreadable colour falls back to the palette.
    if (text.empty() || text == kUnsetIndicatorColor) return std::nullopt;
    auto parsed = pui::Hsla::parse_hex(text);
    return parsed ? std::optional(*parsed) : std::nullopt;
}

}  // namespace

std::uint8_t chart_style_index(std::string_view code) {
    for (std::size_t i = 0; i < kStyleCodes.size(); ++i)
        if (kStyleCodes[i].code == code) return static_cast<std::uint8_t>(i);
    return 0;
}

std::string_view chart_style_label(std::string_view code) { return kStyleCodes[chart_style_index(code)].label; }

std::string_view chart_style_layout_name(std::uint8_t index) {
    return kStyleCodes[index < kStyleCodes.size() ? index : 0].layout_name;
}

// Trimming first keeps leading spaces from yielding an empty word: "  BTC/USDT perp" gives
// "BTC/USDT".
std::string chart_symbol_of(std::string_view requested) {
    const std::string_view trimmed = platform::text::trim(requested);
    if (trimmed.empty()) return std::string(requested);
    for (std::size_t at = 0; at < trimmed.size();) {
        const std::size_t start = at;
        // `decode` moves `at` past the character it reads, so `start` is kept to cut before the
        // whitespace and never inside a multi-byte character.
        if (platform::text::is_whitespace(platform::rope::utf8::decode(trimmed, at)))
            return std::string(trimmed.substr(0, start));
    }
    return std::string(trimmed);
}

// Each open depends on the recomputed candle before it, so the list must run from oldest to newest
// and a changed candle alters those after it. Open, high, low, close of 10, 14, 9, 13 become 11.5,
// 14, 9, 11.5. A following 13, 15, 12, 14 closes at 13.5, opens at 11.5, and has its low pulled
// down from 12 to 11.5.
std::vector<OhlcvCandle> heikin_ashi_candles(std::span<const OhlcvCandle> candles) {
    std::vector<OhlcvCandle> out;
    out.reserve(candles.size());
    for (const OhlcvCandle& c : candles) {
        const double close = (c.open + c.high + c.low + c.close) / 4.0;
        const double open = out.empty() ? (c.open + c.close) / 2.0 : (out.back().open + out.back().close) / 2.0;
        out.push_back({c.timestamp, open, std::max({c.high, open, close}), std::min({c.low, open, close}), close, c.volume});
    }
    return out;
}

// For 500 candles with 100 visible this is 400 + 3 = 403. The second bound matters for short
// lists: 4 candles give 2 instead of 3, and a single candle gives 0.
double live_scroll_offset(std::size_t candles, std::uint64_t visible) {
    const double n = static_cast<double>(candles);
    const double v = static_cast<double>(visible);
    return std::max(0.0, std::min(std::max(n - v, 0.0) + 3.0, std::max(n - 2.0, 0.0)));
}

// For 500 candles with 100 visible the range is -98 to 498, so two candles remain in view at
// either end.
double clamp_scroll_offset(double offset, std::size_t candles, std::uint64_t visible) {
    if (candles == 0) return 0.0;
    const double n = static_cast<double>(candles);
    const double v = static_cast<double>(visible);
    return std::max(std::min(offset, std::max(n - 2.0, 0.0)), std::min(2.0 - v, 0.0));
}

pui::Hsla indicator_palette_color(const klinechart::IndicatorKind& kind, std::size_t slot) {
    const auto palette = palette_of(kind);
    return pui::rgb(palette[slot % palette.size()]);
}

IndicatorLines build_indicator_lines(std::span<const klinechart::IndicatorInstance> indicators, klinechart::IndicatorCache& cache,
                                     klinechart::CandleVersion version, std::span<const OhlcvCandle> candles) {
    IndicatorLines out;
    out.volume = std::any_of(indicators.begin(), indicators.end(),
                             [](const auto& i) { return i.visible && i.kind.id == IndicatorKindId::Vol; });
    // With volume visible, a list of MA, volume, RSI and MACD puts MA on the price pane, RSI on 1
    // and MACD on 2, and the count ends at 3.
    std::uint64_t next_pane = out.volume ? 1 : 0;
    for (std::size_t position = 0; position < indicators.size(); ++position) {
        const auto& indicator = indicators[position];
        if (!indicator.visible || indicator.kind.id == IndicatorKindId::Vol) continue;
        auto series = cache.get_or_compute(version, indicator, candles);
        std::optional<std::uint64_t> pane;
        // The number is taken even when the cache returns no series, so the pane count follows the
        // visible indicators and not their data.
        if (!stays_on_price_pane(indicator)) pane = next_pane++;
        const auto own_color = style_color(indicator);
        for (std::size_t i = 0; series && i < series->size(); ++i) {
            const auto& s = (*series)[i];
            // A single series can go to the price pane although its indicator has a sub-pane.
            // `position` also counts hidden indicators, so hiding one leaves the others' colours
            // alone, while reordering the list can change them.
            out.lines.push_back({s.on_price_pane ? std::nullopt : pane, indicator.id, indicator.kind, s.name, series, i,
                                 own_color.value_or(indicator_palette_color(indicator.kind, s.color_slot + position)),
                                 s.histogram});
        }
    }
    out.sub_pane_count = next_pane;
    return out;
}

// A pane of 630 by 1200 gives the smaller ratio 0.9 and so 9.9 px. A width or height that is zero,
// negative or not finite uses a fallback low enough that the result is the least size, 9.5.
float legend_font_size(float width, float height) {
    const float h = std::isfinite(height) && height > 0 ? height : 500.0f;
    const float by_width = std::isfinite(width) && width > 0 ? width / 1000.0f : 0.8f;
    const float r = std::clamp(std::min(h / 700.0f, by_width), 0.75f, 1.35f);
    return std::clamp(11.0f * r, 9.5f, 14.0f);
}

namespace {

// A legend's figure with `decimals`; one under 0.01 that is not zero (on a market priced under a
// cent) with the decimals of a price that small, which `decimals` would read as zero.
std::string legend_figure(double value, int decimals) {
    if (value != 0 && std::abs(value) < 0.01) return data::format_chart_price(value, std::nullopt);
    return platform::text::fixed_figure(value, decimals, {.missing = "--"});
}

}  // namespace

std::string legend_change_text(double open, double close) {
    const double change = close - open;
    // A fall gets its minus from the figure itself, so just a rise needs a sign added.
    const char* sign = change > 0 ? "+" : "";
    // The floor under `open` keeps a zero open from dividing by zero. From 200 to 195 the text is
    // "-5.00 (-2.50%)".
    return fmt::format("{}{} ({}{}%)", sign, legend_figure(change, 2), sign,
                       platform::text::fixed_figure(change / std::max(open, 0.00000001) * 100.0, 2));
}

std::string legend_volume_text(double volume) {
    using platform::text::figure_text;
    // A value exactly on a threshold takes the larger unit, so 1000 reads "1.00K"; smaller and
    // negative volumes stay unscaled.
    if (volume >= 1e9) return figure_text("{}B", volume / 1e9, 2);
    if (volume >= 1e6) return figure_text("{}M", volume / 1e6, 2);
    if (volume >= 1e3) return figure_text("{}K", volume / 1e3, 2);
    return platform::text::fixed_figure(volume, 2);
}

// The binary search needs the points sorted by rising timestamp. It lands on the first point not
// earlier than the one asked for, so the equality test below is what keeps a later candle's value
// from being shown.
std::string legend_value_text(const klinechart::IndicatorPoints& points, std::int64_t timestamp) {
    const auto it = std::lower_bound(points.begin(), points.end(), timestamp,
                                     [](const klinechart::IndicatorPoint& p, std::int64_t t) { return p.timestamp < t; });
    if (it == points.end() || it->timestamp != timestamp || std::isnan(it->value)) return "--";
    return legend_figure(it->value, 4);
}

}  // namespace orvane::ui
