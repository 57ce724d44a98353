/*
 * Turns raw candles into Heikin-Ashi values and gathers the prices of the bars near the plot. The
 * second function takes the first one's output as an optional replacement for the raw bars,
 * matched by index. Both clear the caller's vector before filling it, so an input span must not
 * view that same vector.
 */
#include "quenril/src/chart/heikin_ashi.hpp"

#include <algorithm>
#include <cmath>

namespace quenril {

namespace {

// The larger (or smaller) of a and b, a NaN standing aside for the other.
double widest(double a, double b, bool larger) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return larger ? std::max(a, b) : std::min(a, b);
}

}  // namespace

void heikin_ashi_values(std::span<const OhlcValues> candles, std::vector<OhlcValues>& out) {
    out.clear();
    out.reserve(candles.size());
    for (std::size_t i = 0; i < candles.size(); ++i) {
        const OhlcValues& raw = candles[i];
        OhlcValues ha;
        ha.close = (raw.open + raw.high + raw.low + raw.close) / 4.0;
        // Reads the entry pushed just before, so candles must run in time order. A first candle of
        // 10, 16, 9, 13 gives open 11.5 and close 12, so the next open is 11.75.
        ha.open = i == 0 ? (raw.open + raw.close) / 2.0 : (out[i - 1].open + out[i - 1].close) / 2.0;
        ha.high = widest(widest(raw.high, ha.open, true), ha.close, true);
        ha.low = widest(widest(raw.low, ha.open, false), ha.close, false);
        out.push_back(ha);
    }
}

void visible_price_values(std::span<const OhlcValues> bars, double shift, double spacing, double plot_width, CandleStyle style,
                          std::span<const OhlcValues> heikin_ashi, std::vector<double>& out) {
    out.clear();
    // A list shorter than the bars falls back to raw prices, which keeps the index below in
    // bounds.
    const bool use_heikin_ashi = style == CandleStyle::HeikinAshi && heikin_ashi.size() >= bars.size();
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double x = (static_cast<double>(i) + shift + 0.5) * spacing;
        if (!(x >= -spacing && x <= plot_width + spacing)) continue;
        const OhlcValues& v = use_heikin_ashi ? heikin_ashi[i] : bars[i];
        out.insert(out.end(), {v.open, v.high, v.low, v.close});
    }
}

}  // namespace quenril
