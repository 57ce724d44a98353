/*
 * Turns alert rules into the coloured, labelled lines a chart draws. build_alert_lines skips
 * expired alerts, takes a colour from the direction of the counting condition and joins the
 * condition's glyph with the price from format_chart_price. The number of decimals comes from the
 * market's precision or, failing that, from the size of the price. Nothing is kept between calls.
 */
#include "src/data/alerts/alert_lines.hpp"

#include "platform/text/figure_text.hpp"
#include "platform/time/time.hpp"
#include "src/data/alerts/alert_conditions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orvane::data {

namespace {

// The digits after the point of the tick size written with 12 decimals, trailing zeros cut.
int tick_decimals(double tick) {
    // Fixed notation rules out an exponent, which would spoil the count. 0.25 is written
    // "0.250000000000", cut to "0.25" and gives 2; 10 is cut to "10." and then "10", and gives 0.
    std::string text = fmt::format("{:.12f}", tick);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    const auto point = text.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// The sign is dropped first, so -1500 gets 2 decimals just as 1500 does. NaN fails each comparison
// and gets 8.
int magnitude_decimals(double price) {
    const double magnitude = std::abs(price);
    if (magnitude >= 1000) return 2;
    if (magnitude >= 1) return 4;
    if (magnitude >= 0.01) return 6;
    return 8;
}

}  // namespace

std::string_view alert_condition_glyph(const Alert& alert) { return condition_glyph(counting_condition(alert)); }

bool alert_expired(const Alert& alert, std::int64_t now_ms) {
    if (!alert.expiration) return false;
    const auto at = platform::time::parse_rfc3339(*alert.expiration);
    return at && *at < now_ms;
}

std::string format_chart_price(double price, const std::optional<PricePrecision>& precision) {
    int decimals;
    if (precision && precision->decimals) {
        // Capped while still unsigned, so a huge count cannot turn negative in the cast.
        decimals = static_cast<int>(std::min<std::uint32_t>(*precision->decimals, 12));
    } else if (precision && precision->tick_size && std::isfinite(*precision->tick_size) && *precision->tick_size > 0) {
        decimals = tick_decimals(*precision->tick_size);
    } else {
        decimals = magnitude_decimals(price);
    }
    return platform::text::fixed_figure(price, decimals);
}

std::vector<AlertLine> build_alert_lines(std::span<const Alert> alerts, const AlertLineColors& colors,
                                         const std::optional<PricePrecision>& precision) {
    std::vector<AlertLine> lines;
    lines.reserve(alerts.size());
    for (const Alert& alert : alerts) {
        const std::int64_t now = platform::time::now_ms();
        // Only expiry removes an alert; a disabled one keeps its line, with `active` false.
        if (alert_expired(alert, now)) continue;
        const ConditionDirection direction = condition_direction(counting_condition(alert));
        AlertLine line;
        line.color = direction == ConditionDirection::Up     ? colors.up
                     : direction == ConditionDirection::Down ? colors.down
                                                             : colors.neutral;
        line.label = fmt::format("{} {}", alert_condition_glyph(alert), format_chart_price(alert.price, precision));
        line.alert_id = alert.id;
        line.price = alert.price;
        line.active = alert.enabled && !alert_expired(alert, platform::time::now_ms());
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace orvane::data
