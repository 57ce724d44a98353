// The candle the indicator computations and the magnet read: the shared market-data record.
#pragma once

#include "src/data/market_records.hpp"

namespace orvane::klinechart {

using OhlcvCandle = orvane::data::OhlcvCandle;

}  // namespace orvane::klinechart
