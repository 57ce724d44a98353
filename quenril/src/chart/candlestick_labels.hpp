// The candlestick element's time ticks and the texts it writes for volumes, prices, clock times
// and the countdown to the next bar. Pure functions; the paint calls them on the UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenril {

struct TimeTick {
    std::int64_t position = 0;   // the chart's own bar position; the data index is position - shift
    std::int64_t timestamp = 0;  // Unix ms
    float x = 0.0f;              // from the plot's left edge

    friend bool operator==(const TimeTick&, const TimeTick&) = default;
};

// Bars carrying a time label: every `step` bars across the plot so that labels stay at least
// `min_label_spacing` apart, plus the live position at the right when it is in view (it replaces
// a neighbour closer than the spacing). Costs the visible bars divided by the step.
std::vector<TimeTick> time_axis_ticks(std::span<const std::int64_t> timestamps, std::int64_t shift, double offset,
                                      double visible_bars, float width, float spacing, std::string_view timeframe,
                                      std::int64_t fallback_interval, float min_label_spacing);

std::string format_volume(double value);
std::string format_price_label(double price);
// A tick of a value axis whose ticks are `step` apart (the indicator values of a sub-pane), with
// the decimals the step needs and at most the eight of the smallest prices: every label of the
// axis has one precision and stays as narrow as its values allow, where a price format would
// write a value near zero with eight decimals. Without a usable step, the price format.
std::string format_axis_value(double value, double step);
std::string format_clock_time(std::int64_t ms);  // "HH:MM" in UTC
std::string format_countdown(std::int64_t seconds);

// The left x of a label of `label_width` centred on `centre` and kept inside the range, 4 px
// clear of its right end.
float centre_label_x(float centre, float label_width, float range_left, float range_width);
// Where a time label goes on the strip from `left` over `width`, after the label drawn before it
// that ends at `drawn_right`: centred on its tick by `centre_label_x`, or nowhere when it is wider
// than the strip or would come within `kTimeLabelGap` of that label. Moved in from an end of the
// strip, a label can come up against its neighbour (the first, with its date, is the widest), and
// two labels that close read as one text.
inline constexpr float kTimeLabelGap = 12.0f;
std::optional<float> time_label_x(float centre, float label_width, float left, float width, float drawn_right);

}  // namespace quenril
