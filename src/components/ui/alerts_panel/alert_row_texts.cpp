#include "src/components/ui/alerts_panel/alert_row_texts.hpp"

#include "platform/time/time.hpp"
#include "src/data/alerts/alert_lines.hpp"

#include <fmt/format.h>

namespace orvane::components::ui::alerts_panel {

AlertState alert_state(const data::Alert& alert, std::int64_t now_ms) {
    if (data::alert_expired(alert, now_ms)) return AlertState::Expired;
    return alert.enabled ? AlertState::Live : AlertState::Paused;
}

std::string_view alert_state_text(AlertState state) {
    switch (state) {
        case AlertState::Live: return "LIVE";
        case AlertState::Paused: return "PAUSED";
        case AlertState::Expired: return "EXPIRED";
    }
    return "";
}

std::string trigger_time_text(std::string_view triggered_at) {
    auto ms = platform::time::parse_rfc3339(triggered_at);
    if (!ms) return "—";
    // The zone is looked up once: the machine's zone does not change under a running terminal.
    static const platform::time::Zone local = platform::time::Zone::local();
    return local.format(*ms, "%b %d · %H:%M");
}

std::string trigger_age_text(std::string_view triggered_at, std::int64_t now_ms) {
    auto ms = platform::time::parse_rfc3339(triggered_at);
    if (!ms) return "—";
    const std::int64_t seconds = std::max<std::int64_t>((now_ms - *ms) / 1000, 0);
    if (seconds < 60) return fmt::format("{}s", seconds);
    if (seconds < 3600) return fmt::format("{}m", seconds / 60);
    if (seconds < 86400) return fmt::format("{}h", seconds / 3600);
    return fmt::format("{}d", seconds / 86400);
}

}  // namespace orvane::components::ui::alerts_panel
