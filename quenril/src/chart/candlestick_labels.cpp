/*
 * Picks which bar positions get a time label and at what x, and turns plain numbers into short
 * axis texts. Tick selection works in bar positions and takes off the shift only to look up a
 * timestamp. Label placement is a separate step: time_label_x builds on centre_label_x and needs
 * the right end of the label drawn before, so labels are placed from left to right. No state is
 * kept between calls.
 */
#include "quenril/src/chart/candlestick_labels.hpp"

#include "platform/text/figure_text.hpp"
#include "quenril/src/chart/chart_series.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quenril {

namespace {

bool positive_finite(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace

std::vector<TimeTick> time_axis_ticks(std::span<const std::int64_t> timestamps, std::int64_t shift, double offset,
                                      double visible_bars, float width, float spacing, std::string_view timeframe,
                                      std::int64_t fallback_interval, float min_label_spacing) {
    std::vector<TimeTick> ticks;
    const auto bar_count = static_cast<std::int64_t>(timestamps.size());
    if (!positive_finite(spacing) || bar_count <= 0 || !std::isfinite(offset) || !positive_finite(width)) {
        return ticks;
    }
    // Positions are computed in doubles and clamped before the cast, so a huge offset cannot
    // overflow the integer range.
    const double first = std::floor(offset) - 1.0;
    const double last = std::ceil(offset + std::max(visible_bars, 1.0)) + 1.0;
    // The first and last positions whose bar centres lie in the plot: offset 0, width 100 and
    // spacing 10 give 0 and 9.
    const double start_d = std::clamp(std::ceil(offset - 0.5), first, last);
    const double end_d =
        std::clamp(std::floor(std::max(static_cast<double>(width) / spacing, 1.0) + offset - 0.5), start_d, last);
    // Up to 9.0e15 a double still holds every whole number exactly, so the casts below lose
    // nothing.
    if (!std::isfinite(start_d) || !std::isfinite(end_d) || std::abs(end_d) > 9.0e15 || std::abs(start_d) > 9.0e15) {
        return ticks;
    }
    const auto start = static_cast<std::int64_t>(start_d);
    const auto end = static_cast<std::int64_t>(end_d);
    // Rounded up so labels never come closer than asked: spacing 10 and a minimum of 25 give 3
    // bars. At least 1, or the loop would not advance.
    const auto step =
        std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(std::max(min_label_spacing, 1.0f) / spacing)), 1);

    const auto x_of = [&](std::int64_t position) {
        return static_cast<float>((static_cast<double>(position) - offset + 0.5) * spacing);
    };
    for (std::int64_t position = start; position <= end; position += step) {
        const auto timestamp = bar_index_to_timestamp_at(timestamps, position - shift, timeframe, fallback_interval);
        if (!timestamp) continue;
        const float x = x_of(position);
        // A plot narrower than one bar still yields a position, whose centre may lie outside:
        // width 4 with spacing 10 puts it at 5.
        if (x >= 0.0f && x <= width) ticks.push_back({position, *timestamp, x});
    }

    // The extra tick is only for a right end at or past the bar count. With 8 bars, shift 0, end 9
    // and a step of 4, the tick at 8 gives way to 9.
    if (end < bar_count + shift) return ticks;
    if (!ticks.empty() && ticks.back().position >= end) return ticks;
    const auto timestamp = bar_index_to_timestamp_at(timestamps, end - shift, timeframe, fallback_interval);
    if (!timestamp) return ticks;
    const TimeTick live{end, *timestamp, x_of(end)};
    if (!ticks.empty() && live.x - ticks.back().x < min_label_spacing) {
        ticks.back() = live;
    } else {
        ticks.push_back(live);
    }
    return ticks;
}

std::string format_volume(double value) {
    using platform::text::figure_text;
    if (value >= 1e9) return figure_text("{}B", value / 1e9, 2);
    if (value >= 1e6) return figure_text("{}M", value / 1e6, 2);
    if (value >= 1000.0) return figure_text("{}K", value / 1000.0, 1);
    return platform::text::fixed_figure(value, 0);
}

// Smaller magnitudes get more decimals: 2500 has 2, 12.5 has 4, 0.05 has 6 and 0.002 has 8.
std::string format_price_label(double price) {
    const double magnitude = std::abs(price);
    return platform::text::fixed_figure(price, magnitude >= 1000.0 ? 2 : magnitude >= 1.0 ? 4 : magnitude >= 0.01 ? 6 : 8);
}

std::string format_axis_value(double value, double step) {
    if (!(std::isfinite(step) && step > 0.0)) return format_price_label(value);
    // A step of 0.05 gives 2 decimals and 20 gives none. The 1e-9 keeps a power of ten whose
    // logarithm lands just low from gaining a decimal.
    const int decimals = static_cast<int>(std::clamp(-std::floor(std::log10(step) + 1e-9), 0.0, 8.0));
    // Ticks are summed step by step, so the one at zero may come out a hair beside it.
    if (std::abs(value) < step * 1e-6) value = 0.0;
    return platform::text::fixed_figure(value, decimals);
}

std::string format_clock_time(std::int64_t ms) {
    // Whole days are taken off, so 90000000 ms (25 hours) reads 01:00.
    const std::int64_t hour = ms / 3600000 - (ms / 86400000) * 24;
    const std::int64_t minute = ms / 60000 - (ms / 3600000) * 60;
    return fmt::format("{:02}:{:02}", hour, minute);
}

std::string format_countdown(std::int64_t seconds) {
    if (seconds < 1) return "0s";
    const std::int64_t weeks = seconds / 604800;
    const std::int64_t rest = seconds % 604800;
    const std::int64_t days = rest / 86400;
    const std::int64_t of_day = rest % 86400;
    const std::int64_t hours = of_day / 3600;
    const std::int64_t minutes = (of_day % 3600) / 60;
    const std::int64_t secs = of_day % 60;
    // The largest nonzero unit leads and all smaller ones follow, even at zero: 3600 reads
    // 1h:00m:00s.
    if (weeks > 0) return fmt::format("{}w:{}d:{}h:{:02}m:{:02}s", weeks, days, hours, minutes, secs);
    if (days > 0) return fmt::format("{}d:{}h:{:02}m:{:02}s", days, hours, minutes, secs);
    if (hours > 0) return fmt::format("{}h:{:02}m:{:02}s", hours, minutes, secs);
    if (minutes > 0) return fmt::format("{}m:{:02}s", minutes, secs);
    return fmt::format("{}s", secs);
}

float centre_label_x(float centre, float label_width, float range_left, float range_width) {
    // Never below range_left, since std::clamp needs ordered bounds; a label too wide starts at
    // the left edge.
    const float largest = std::max(range_left + range_width - label_width - 4.0f, range_left);
    return std::clamp(centre - label_width / 2.0f, range_left, largest);
}

std::optional<float> time_label_x(float centre, float label_width, float left, float width, float drawn_right) {
    // Written as a negation so that a NaN width also yields no label.
    if (!(label_width + 4.0f <= width)) return std::nullopt;
    const float x = centre_label_x(centre, label_width, left, width);
    if (x < drawn_right + kTimeLabelGap) return std::nullopt;
    return x;
}

}  // namespace quenril
