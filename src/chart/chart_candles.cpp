#include "src/chart/chart_candles.hpp"

#include "src/data/market_records.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::chart {

std::vector<OhlcvCandle> sanitize_chart_candles(std::span<const OhlcvCandle> candles) {
    std::vector<OhlcvCandle> out;
    out.reserve(candles.size());
    for (const OhlcvCandle& c : candles) {
        if (c.timestamp <= 0 || !std::isfinite(c.open) || !std::isfinite(c.high) ||
            !std::isfinite(c.low) || !std::isfinite(c.close)) {
            continue;
        }
        OhlcvCandle repaired = c;
        data::repair_candle_range(repaired);
        if (!std::isfinite(c.volume)) repaired.volume = 0.0;
        out.push_back(repaired);
    }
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
