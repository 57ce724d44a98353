// What a chart pane's canvas is built from each frame, as plain functions over the panel's values:
// the chart style codes, the candle list as drawn (Heikin-Ashi included), the scroll clamps, the
// indicator lines with their sub-panes and colours, and the legend's sizes and number formats.
// No state and no locks; the chart panel calls them on the UI thread.
#pragma once

#include "platform/ui/color.hpp"
#include "src/klinechart/candle.hpp"
#include "src/klinechart/indicator_instance.hpp"
#include "src/klinechart/indicator_series.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::ui {

using klinechart::OhlcvCandle;

// The module code's index 0..6 ("candle_solid" ... "heikin_ashi"; "footprint" and anything else 0).
std::uint8_t chart_style_index(std::string_view code);
// "Candle Solid", "OHLC", ...; "Candle Solid" for an unknown code.
std::string_view chart_style_label(std::string_view code);
// The layout file's name of a style index: "solid" ... "heikin_ashi"; "solid" out of range.
std::string_view chart_style_layout_name(std::uint8_t index);
inline constexpr std::uint8_t kHeikinAshiStyle = 6;

// The first whitespace-separated word, else the text unchanged ("   " stays "   ").
std::string chart_symbol_of(std::string_view requested);

// The list recomputed candle by candle, timestamps and volumes kept.
std::vector<OhlcvCandle> heikin_ashi_candles(std::span<const OhlcvCandle> candles);

// The offset that keeps the newest candle three bars from the right edge.
double live_scroll_offset(std::size_t candles, std::uint64_t visible);
// An offset kept between 2 - visible bars and the candle count - 2 (0 without candles).
double clamp_scroll_offset(double offset, std::size_t candles, std::uint64_t visible);

// One computed line of a visible indicator, in the order the legends read them.
struct IndicatorLine {
    std::optional<std::uint64_t> pane;  // none: the price pane
    std::string indicator_id;
    klinechart::IndicatorKind kind;
    std::string name;
    std::shared_ptr<const klinechart::IndicatorSeriesList> series;  // shared with the cache
    std::size_t series_index = 0;
    platform::ui::Hsla color;
    bool histogram = false;

    const klinechart::IndicatorPoints& points() const { return (*series)[series_index].points; }
};

struct IndicatorLines {
    std::vector<IndicatorLine> lines;
    std::uint64_t sub_pane_count = 0;  // the volume pane included
    bool volume = false;               // a visible volume indicator
};

// Walks the indicators in list order: volume takes sub-pane 0 when visible, every oscillator
// (or a price-pane kind set to "subpane") the next one; lines come from the cache for `version`;
// a style colour other than the default "#C4E855" wins over the kind's palette.
IndicatorLines build_indicator_lines(std::span<const klinechart::IndicatorInstance> indicators, klinechart::IndicatorCache& cache,
                                     klinechart::CandleVersion version, std::span<const OhlcvCandle> candles);

// The kind's palette entry for a line (colour slot plus list position, wrapped).
platform::ui::Hsla indicator_palette_color(const klinechart::IndicatorKind& kind, std::size_t slot);

// The main legend's text size from the pane's size: 11 px scaled by the smaller of height / 700
// and width / 1000 (kept to 0.75..1.35), then kept to 9.5..14 px.
float legend_font_size(float width, float height);
// "+12.50 (+1.25%)", "-1.00 (-1.00%)", "0.00 (0.00%)"; a change under 0.01 that is not zero with
// the decimals of a price that small ("-0.00000003 (-0.32%)").
std::string legend_change_text(double open, double close);
// "1.23M", "45.60K", "999.00".
std::string legend_volume_text(double volume);
// The value at exactly `timestamp` with 4 decimals ("31561.8605"), "--" when absent or NaN; a
// value under 0.01 that is not zero with the decimals of a price that small ("0.00001234").
std::string legend_value_text(const klinechart::IndicatorPoints& points, std::int64_t timestamp);

}  // namespace orvane::ui
