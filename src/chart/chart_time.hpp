// The times shown on a chart, in the chart's time zone (an IANA name; an unknown name is UTC).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::chart {

// "%b %d %H:%M" in the zone ("Mar 05 14:30"). A timestamp outside the calendar is the epoch.
std::string format_chart_time(std::string_view zone, std::int64_t timestamp);
// "%b %d %H:%M UTC".
std::string format_chart_time_utc(std::int64_t timestamp);

// The label of a time-axis tick `step` milliseconds from its neighbours: "%Y-%m" for steps of 30
// days or more; after a previous tick, "%H:%M" within the same local day for steps under a day,
// else "%m-%d"; the first tick "%m-%d" for steps of a day or more, else "%m-%d %H:%M". Steps under
// a minute add ":%S" to the hour and minute.
std::string format_time_tick(std::string_view zone, std::int64_t timestamp, double step, std::optional<std::int64_t> previous);
std::string format_time_tick_utc(std::int64_t timestamp, double step, std::optional<std::int64_t> previous);

}  // namespace orvane::chart
