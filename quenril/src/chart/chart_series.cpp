/*
 * Prepares bar data for drawing and converts bar positions to times. ChartSeries::make brings the
 * two lists to one length and derives the typical bar interval; aggregate_columns folds a dense
 * range of bars into pixel columns. For times, bar_index_to_timestamp rounds a fractional position
 * and hands it to bar_index_to_timestamp_at, which reads the list or extrapolates past its ends,
 * by a fixed interval or through add_calendar_months. The functions keep no mutable state between
 * calls, and extreme input saturates or yields no value.
 */
#include "quenril/src/chart/chart_series.hpp"

#include "platform/time/time.hpp"
#include "quenril/src/chart/saturating.hpp"

#include <date/date.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace quenril {

namespace {

constexpr std::int64_t kDefaultInterval = 60000;
constexpr std::int64_t kMsPerDay = 86400000;

// Ignores repeated and backward timestamps, and takes the median so that a few long gaps don't
// stretch the interval. Times 0, 60000, 120000, 120000 and 500000 leave the steps 60000, 60000 and
// 380000, which give 60000.
std::int64_t median_positive_step(const std::vector<std::int64_t>& timestamps, std::size_t count) {
    if (count < 2) return kDefaultInterval;
    std::vector<std::int64_t> steps;
    steps.reserve(count - 1);
    for (std::size_t i = 1; i < count; ++i) {
        // Compare before subtracting: the difference of two far-apart timestamps overflows.
        if (timestamps[i] > timestamps[i - 1]) {
            // Unsigned subtraction gives the exact distance even when it exceeds the signed range;
            // the next line then caps it.
            const auto step = static_cast<std::uint64_t>(timestamps[i]) - static_cast<std::uint64_t>(timestamps[i - 1]);
            steps.push_back(static_cast<std::int64_t>(std::min<std::uint64_t>(step, std::numeric_limits<std::int64_t>::max())));
        }
    }
    if (steps.empty()) return kDefaultInterval;
    // Only the middle element has to be in place, so a full sort isn't needed. An even count takes
    // the upper of the two middle steps: 1000 and 5000 give 5000.
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return std::max<std::int64_t>(*middle, 1);
}

// Rounds toward negative infinity where plain division truncates toward zero. One millisecond
// before the epoch gives -1 / 86400000 = 0 with a remainder, so the result becomes day -1. The
// divisor must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

ChartSeries ChartSeries::make(SharedBars bars, SharedTimestamps timestamps, std::uint64_t version) {
    // Null lists become empty ones, so a series built here has two lists to dereference.
    if (!bars) bars = std::make_shared<const std::vector<ChartBar>>();
    if (!timestamps) timestamps = std::make_shared<const std::vector<std::int64_t>>();
    const std::size_t count = std::min(bars->size(), timestamps->size());
    // The lists may be shared with other holders, so a longer one is copied at the shorter length
    // and never cut in place. At most one of the two copies runs.
    if (bars->size() > count) {
        bars = std::make_shared<const std::vector<ChartBar>>(bars->begin(), bars->begin() + static_cast<std::ptrdiff_t>(count));
    }
    if (timestamps->size() > count) {
        timestamps = std::make_shared<const std::vector<std::int64_t>>(timestamps->begin(),
                                                                       timestamps->begin() + static_cast<std::ptrdiff_t>(count));
    }
    ChartSeries series;
    // Has to come before the moves below, which leave the local timestamps pointer empty.
    series.interval_ms = median_positive_step(*timestamps, count);
    series.bars = std::move(bars);
    series.timestamps = std::move(timestamps);
    series.version = version;
    return series;
}

std::vector<BarColumn> ChartSeries::aggregate_columns(std::span<const ChartBar> bars, std::size_t start, std::size_t end,
                                                      const ColumnViewport& viewport, const PlotRect& plot) {
    const std::size_t stop = std::min(end, bars.size());
    const double width = plot.width;
    // The negated comparisons also turn away NaN sizes and bar counts.
    if (bars.empty() || !(plot.width > 0.0f) || !(plot.height > 0.0f) || !(viewport.visible_bars > 0.0) || start >= stop) {
        return {};
    }
    const double spacing = width / viewport.visible_bars;
    if (!std::isfinite(spacing) || !(spacing > 0.0)) return {};
    // A plot narrower than half a pixel rounds to 0 and still gets one column.
    const auto columns = static_cast<std::size_t>(std::max(std::round(width), 1.0));
    // Bars come in time order, so their columns never go back: each column is complete when the
    // next one starts, and the work is one pass with no per-column table.
    std::vector<BarColumn> out;
    out.reserve(std::min(columns, stop - start));
    // One past the last valid column, so the first usable bar opens a record and out.back() below
    // has something to return.
    std::size_t current = columns;  // none yet
    const double column_per_bar = spacing / width * static_cast<double>(columns);
    for (std::size_t i = start; i < stop; ++i) {
        const ChartBar& bar = bars[i];
        if (!std::isfinite(bar.open) || !std::isfinite(bar.high) || !std::isfinite(bar.low) || !std::isfinite(bar.close)) {
            continue;
        }
        // Adding 0.5 places a bar by its centre. With 400 visible bars on a 100-pixel plot a bar
        // spans 0.25 columns: from offset 0, bar 3 lands at 0.875 in column 0 and bar 4 at 1.125
        // in column 1.
        const double fraction = (static_cast<double>(i) - viewport.offset + 0.5) * column_per_bar;
        if (!std::isfinite(fraction)) continue;
        // Truncation is the floor here: anything left of the plot went to column 0 already.
        const auto column = fraction <= 0.0                                ? std::size_t{0}
                            : fraction >= static_cast<double>(columns - 1) ? columns - 1
                                                                           : static_cast<std::size_t>(fraction);
        const double volume = bar.volume >= 0.0 ? bar.volume : 0.0;  // negative or NaN count as 0
        if (column != current) {
            current = column;
            out.push_back(BarColumn{
                bar.open, bar.high, bar.low, bar.close, volume, i, i,
                static_cast<float>(plot.x + (static_cast<double>(column) + 0.5) * width / static_cast<double>(columns))});
            continue;
        }
        BarColumn& c = out.back();
        c.high = std::max(c.high, bar.high);
        c.low = std::min(c.low, bar.low);
        c.close = bar.close;
        c.volume += volume;
        // The span from first_index to last_index can include bars that were skipped for their
        // prices.
        c.last_index = i;
    }
    return out;
}

std::optional<std::int64_t> timeframe_interval_ms(std::string_view timeframe) {
    static constexpr std::array<std::pair<std::string_view, std::int64_t>, 14> kTable{{
        {"1s", 1000},
        {"1m", 60000},
        {"3m", 180000},
        {"5m", 300000},
        {"15m", 900000},
        {"30m", 1800000},
        {"1h", 3600000},
        {"2h", 7200000},
        {"4h", 14400000},
        {"6h", 21600000},
        {"8h", 28800000},
        {"12h", 43200000},
        {"1d", 86400000},
        {"1w", 604800000},
    }};
    for (const auto& [code, ms] : kTable) {
        if (code == timeframe) return ms;
    }
    return std::nullopt;
}

std::optional<std::int64_t> add_calendar_months(std::int64_t timestamp, std::int64_t months) {
    // The library call at the end takes an int, and this limit also keeps the month arithmetic
    // below from overflowing.
    if (months < std::numeric_limits<std::int32_t>::min() || months > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    // The calendar is the date library's: years -32767 to 32767.
    static const std::int64_t first_day = date::sys_days{date::year::min() / date::January / 1}.time_since_epoch().count();
    static const std::int64_t last_day = date::sys_days{date::year::max() / date::December / 31}.time_since_epoch().count();
    const std::int64_t day_number = floor_div(timestamp, kMsPerDay);
    if (day_number < first_day || day_number > last_day) return std::nullopt;
    const platform::time::Civil base = platform::time::to_civil_utc(timestamp);
    // Counts months from year 0 with January as 0. November 2023 plus 3 gives 2023 * 12 + 10 + 3 =
    // 24289, which is month 1 of 2024, February. Floor division keeps this right for negative
    // years.
    const std::int64_t month_index = std::int64_t{base.year} * 12 + (base.month - 1) + months;
    const std::int64_t year = floor_div(month_index, 12);
    if (year < static_cast<int>(date::year::min()) || year > static_cast<int>(date::year::max())) {
        return std::nullopt;
    }
    return platform::time::add_months_utc(timestamp, static_cast<int>(months));
}

std::optional<std::int64_t> bar_index_to_timestamp_at(std::span<const std::int64_t> timestamps, std::int64_t index,
                                                      std::string_view timeframe, std::int64_t fallback_interval) {
    if (timestamps.empty()) return std::nullopt;
    const auto count = static_cast<std::int64_t>(timestamps.size());
    if (index >= 0 && index < count) return timestamps[static_cast<std::size_t>(index)];
    if (timeframe == "1M") {
        if (index < 0) return add_calendar_months(timestamps.front(), index);
        // The last bar is step 0, so with 5 bars index 7 lies 7 - 5 + 1 = 3 months after it.
        return add_calendar_months(timestamps.back(), index - count + 1);
    }
    const std::int64_t interval = std::max<std::int64_t>(timeframe_interval_ms(timeframe).value_or(fallback_interval), 1);
    if (index < 0) {
        // The smallest index has no positive counterpart, so negating it below would overflow.
        if (index == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
        // Both factors are positive, so even a product held at the maximum can be negated. With a
        // first bar at 600000 and one-minute bars, index -2 gives 480000.
        return saturating_add(timestamps.front(), -saturating_mul(-index, interval));
    }
    return saturating_add(timestamps.back(), saturating_mul(index - count + 1, interval));
}

std::optional<std::int64_t> bar_index_to_timestamp(std::span<const std::int64_t> timestamps, double position,
                                                   std::string_view timeframe, std::int64_t fallback_interval) {
    if (timestamps.empty() || !std::isfinite(position)) return std::nullopt;
    // Halves round away from zero, so position 2.5 means bar 3 and -0.5 means bar -1, already
    // before the list.
    const double rounded = std::round(position);
    std::int64_t index = 0;
    // The bounds are 2^63 and its negative. Casting a double outside them is undefined, so such
    // positions are pinned to the extreme index first.
    if (rounded >= 9223372036854775808.0) {
        index = std::numeric_limits<std::int64_t>::max();
    } else if (rounded <= -9223372036854775808.0) {
        index = std::numeric_limits<std::int64_t>::min();
    } else {
        index = static_cast<std::int64_t>(rounded);
    }
    return bar_index_to_timestamp_at(timestamps, index, timeframe, fallback_interval);
}

}  // namespace quenril
