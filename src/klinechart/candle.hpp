// The candle the indicator computations and the magnet read.
//
// Stand-in until the shared market-data record lands: it has the record's fields and layout, so
// callers written against this name keep compiling when it becomes an alias of that record.
#pragma once

#include <cstdint>

namespace orvane::klinechart {

struct OhlcvCandle {
    std::int64_t timestamp = 0;  // open time, milliseconds since the Unix epoch
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;

    friend bool operator==(const OhlcvCandle&, const OhlcvCandle&) = default;
};

}  // namespace orvane::klinechart
