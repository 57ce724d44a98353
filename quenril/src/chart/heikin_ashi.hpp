// The candlestick element's candle styles and the Heikin-Ashi values it draws in that style. The
// series restarts at the first drawn candle, so the values depend on the scroll position.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quenril {

// Codes match the chart layout's candle types.
enum class CandleStyle : std::uint8_t {
    Solid = 0,
    Stroke = 1,
    UpStroke = 2,
    DownStroke = 3,
    Ohlc = 4,
    Area = 5,
    HeikinAshi = 6,
};

struct OhlcValues {
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;

    friend bool operator==(const OhlcValues&, const OhlcValues&) = default;
};

// Into `out` (reused between paints): close = the mean of the four prices; open = the raw
// candle's (open + close) / 2 first, then the previous values' (open + close) / 2; high and low
// widened to both, NaN passed over.
void heikin_ashi_values(std::span<const OhlcValues> candles, std::vector<OhlcValues>& out);

// Four prices of each bar whose slot centre (i + shift + 0.5) * spacing lies within one spacing of
// the plot; the Heikin-Ashi values instead of the raw ones in that style. Into `out`, reused.
void visible_price_values(std::span<const OhlcValues> bars, double shift, double spacing, double plot_width, CandleStyle style,
                          std::span<const OhlcValues> heikin_ashi, std::vector<double>& out);

}  // namespace quenril
