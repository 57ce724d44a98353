// What an alert row and a history row of the alerts pane say about time: the alert's state and
// when a trigger fired, as its local time and as its age.
#pragma once

#include "src/data/alerts/alert_records.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::components::ui::alerts_panel {

enum class AlertState : std::uint8_t { Live, Paused, Expired };

// Expired (its expiration passed, whatever `enabled` says), else live when enabled, else paused.
AlertState alert_state(const data::Alert& alert, std::int64_t now_ms);
std::string_view alert_state_text(AlertState state);  // "LIVE", "PAUSED", "EXPIRED"

// "Mar 05 · 14:07" in the computer's time zone; "—" when the time does not parse.
std::string trigger_time_text(std::string_view triggered_at);
// Whole seconds since the firing as "59s", "1m", "23h", "1d" (0s for a time ahead); "—" when the
// time does not parse.
std::string trigger_age_text(std::string_view triggered_at, std::int64_t now_ms);

// A target or trigger price as the rows show it, formatted once per distinct price.
const std::string& alert_price_text(double price);

}  // namespace orvane::components::ui::alerts_panel
