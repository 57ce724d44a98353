#include "src/chart/chart_candles.hpp"

#include "src/data/market_records.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::chart {

void sanitize_chart_candles_in_place(std::vector<OhlcvCandle>& candles) {
    auto kept = candles.begin();
    for (OhlcvCandle& c : candles) {
        if (c.timestamp <= 0 || !std::isfinite(c.open) || !std::isfinite(c.high) ||
            !std::isfinite(c.low) || !std::isfinite(c.close)) {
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
    return quenril::ChartSeries::make(
        std::make_shared<const std::vector<quenril::ChartBar>>(std::move(bars)),
        std::make_shared<const std::vector<std::int64_t>>(std::move(timestamps)), revision);
}

}  // namespace orvane::chart
