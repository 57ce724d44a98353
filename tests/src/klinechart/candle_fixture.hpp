/*
 * Builds small candle series for the chart tests, all stamped by the same minute clock so that
 * index i gives time (i + 1) * 60000.
 */
#pragma once

#include "src/klinechart/candle.hpp"

#include <cstdint>
#include <initializer_list>
#include <tuple>
#include <vector>

namespace orvane::klinechart::testing {

// One candle a minute from 60 000 ms on.
inline std::int64_t minute(std::size_t i) { return static_cast<std::int64_t>(i + 1) * 60000; }

inline std::vector<OhlcvCandle> closes(std::initializer_list<double> values, double volume = 1.0) {
    std::vector<OhlcvCandle> out;
    // The size is read before the push, so the first candle gets minute(0), or 60000.
    for (double v : values) out.push_back({minute(out.size()), v, v, v, v, volume});
    return out;
}

// (high, low, close) per candle; open equals close.
inline std::vector<OhlcvCandle> bars(std::initializer_list<std::tuple<double, double, double>> values) {
    std::vector<OhlcvCandle> out;
    for (auto [h, l, c] : values) out.push_back({minute(out.size()), c, h, l, c, 1.0});
    return out;
}

inline std::vector<OhlcvCandle> rising(std::size_t count) {
    std::vector<OhlcvCandle> out;
    for (std::size_t i = 0; i < count; ++i) {
        // Three candles close at 100, 101 and 102, each with its high and low one away.
        const double c = 100.0 + static_cast<double>(i);
        out.push_back({minute(i), c, c + 1.0, c - 1.0, c, 10.0});
    }
    return out;
}

}  // namespace orvane::klinechart::testing
