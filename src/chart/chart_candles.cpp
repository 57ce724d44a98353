#include "src/chart/chart_candles.hpp"

#include "src/data/market_records.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace orvane::chart {

namespace {

// A candle that is kept as it is: a positive time, finite prices and volume, and a high and low
// that already enclose the open and the close (a NaN fails every comparison).
bool already_clean(const OhlcvCandle& c) {
    return c.timestamp > 0 && std::isfinite(c.low) && std::isfinite(c.high) && std::isfinite(c.volume) && c.open >= c.low &&
           c.open <= c.high && c.close >= c.low && c.close <= c.high;
}

}  // namespace

void sanitize_chart_candles_in_place(std::vector<OhlcvCandle>& candles) {
    // A live list is clean but for rare candles: find the first one without writing anything.
    auto kept = std::find_if_not(candles.begin(), candles.end(), already_clean);
    for (OhlcvCandle& c : std::span(kept, candles.end())) {
        if (c.timestamp <= 0 || !std::isfinite(c.open) || !std::isfinite(c.high) || !std::isfinite(c.low) ||
            !std::isfinite(c.close)) {
            continue;
        }
        data::repair_candle_range(c);
        if (!std::isfinite(c.volume)) c.volume = 0.0;
        *kept++ = c;
    }
    candles.erase(kept, candles.end());
}

std::vector<OhlcvCandle> sanitize_chart_candles(std::span<const OhlcvCandle> candles) {
    std::vector<OhlcvCandle> out(candles.begin(), candles.end());
    sanitize_chart_candles_in_place(out);
    return out;
}

quenril::ChartSeries build_chart_series(std::span<const OhlcvCandle> candles, std::uint64_t revision) {
    std::vector<quenril::ChartBar> bars;
    std::vector<std::int64_t> timestamps;
    bars.reserve(candles.size());
    timestamps.reserve(candles.size());
    for (const OhlcvCandle& c : candles) {
        bars.push_back({c.open, c.high, c.low, c.close, c.volume});
        timestamps.push_back(c.timestamp);
    }
    return quenril::ChartSeries::make(std::make_shared<const std::vector<quenril::ChartBar>>(std::move(bars)),
                                      std::make_shared<const std::vector<std::int64_t>>(std::move(timestamps)), revision);
}

}  // namespace orvane::chart
