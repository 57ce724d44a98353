// The full chart view's data: bars with their opening times in a parallel list, shared and never
// changed in place; and the time rules that turn a bar position into a timestamp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quenril {

struct ChartBar {
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;

    friend bool operator==(const ChartBar&, const ChartBar&) = default;
};

// One pixel column of bars too narrow to draw one by one.
struct BarColumn {
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;
    std::size_t first_index = 0;
    std::size_t last_index = 0;
    float x = 0.0f;  // the column's centre

    friend bool operator==(const BarColumn&, const BarColumn&) = default;
};

// The part of the time viewport the aggregation reads: the fractional index of the bar at the
// plot's left edge and the number of bars the plot width holds.
struct ColumnViewport {
    double offset = 0.0;
    double visible_bars = 0.0;
};

struct PlotRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

using SharedBars = std::shared_ptr<const std::vector<ChartBar>>;
using SharedTimestamps = std::shared_ptr<const std::vector<std::int64_t>>;

// A series is built once per data change and shared by reference between the view and its
// painters; a new series replaces the old one whole.
struct ChartSeries {
    SharedBars bars;              // oldest first
    SharedTimestamps timestamps;  // opening time of each bar, Unix milliseconds
    std::uint64_t version = 0;    // changes whenever the data changes
    std::int64_t interval_ms = 60000;

    // Keeps the first min(bars, timestamps) entries of each list (sharing a list whose length
    // already fits) and takes the interval as the median positive step between timestamps.
    static ChartSeries make(SharedBars bars, SharedTimestamps timestamps, std::uint64_t version);

    std::size_t bar_count() const { return bars ? bars->size() : 0; }

    // Bars start..end-1 folded into one record per pixel column of the plot (the first bar's
    // open, the highest high, the lowest low, the last close, the summed volume), left to right;
    // bars whose prices are not finite are skipped. Bounds painting to one record per column.
    static std::vector<BarColumn> aggregate_columns(std::span<const ChartBar> bars, std::size_t start, std::size_t end,
                                                    const ColumnViewport& viewport, const PlotRect& plot);
};

// Milliseconds of a timeframe code ("1s" to "1w", exact and case-sensitive); none otherwise,
// "1M" included (months have no fixed length).
std::optional<std::int64_t> timeframe_interval_ms(std::string_view timeframe);

// The timestamp of a bar position, rounded to the nearest bar: inside the list its timestamp;
// outside it extrapolated by the timeframe's interval (else `fallback_interval`, at least 1),
// saturating; for "1M" by calendar months. None for an empty list, a position that is not
// finite, or a month step that leaves the calendar.
std::optional<std::int64_t> bar_index_to_timestamp(std::span<const std::int64_t> timestamps, double position,
                                                   std::string_view timeframe, std::int64_t fallback_interval);

// The same for a whole bar index.
std::optional<std::int64_t> bar_index_to_timestamp_at(std::span<const std::int64_t> timestamps, std::int64_t index,
                                                      std::string_view timeframe, std::int64_t fallback_interval);

// `timestamp` moved by whole calendar months in UTC, the day clamped to the target month's end
// and the time of day kept; none outside the calendar.
std::optional<std::int64_t> add_calendar_months(std::int64_t timestamp, std::int64_t months);

}  // namespace quenril
