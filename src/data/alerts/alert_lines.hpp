// Alert rules as the lines a chart draws over its candles.
//
// Runs on the UI thread inside the chart's drawing, while the chart holds the shared alert
// list's lock; takes no lock of its own and reads the clock once per alert.
#pragma once

#include "platform/ui/color.hpp"
#include "src/data/alerts/alert_records.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane::data {

struct AlertLine {
    std::string label;  // glyph, blank, price: "↗ 65000.00"
    std::string alert_id;
    double price = 0;
    platform::ui::Hsla color;
    bool active = false;  // enabled and not expired
    bool operator==(const AlertLine&) const = default;
};

struct AlertLineColors {
    platform::ui::Hsla neutral;
    platform::ui::Hsla up;
    platform::ui::Hsla down;
};

// A market's price precision: a number of decimals and a tick size, each optional.
struct PricePrecision {
    std::optional<std::uint32_t> decimals;
    std::optional<double> tick_size;
};

// The direction glyph of the alert's counting condition.
std::string_view alert_condition_glyph(const Alert& alert);

// True when the expiration parses as an RFC 3339 date-time strictly before `now_ms` (Unix ms).
// An expiration that does not parse never expires the alert.
bool alert_expired(const Alert& alert, std::int64_t now_ms);

// The decimals given (at most 12), else those of a positive tick size, else by magnitude.
std::string format_chart_price(double price, const std::optional<PricePrecision>& precision);

// One line per alert that has not expired, in input order.
std::vector<AlertLine> build_alert_lines(std::span<const Alert> alerts, const AlertLineColors& colors,
                                         const std::optional<PricePrecision>& precision);

}  // namespace orvane::data
