#include "src/components/ui/alerts_panel/alert_row_texts.hpp"

#include "platform/time/time.hpp"
#include "src/data/alerts/alert_lines.hpp"

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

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

namespace {

// A firing's time as parsed and as shown in the computer's zone. History rows ask for both on every
// frame, so each distinct time is parsed and formatted once per thread; the cache is dropped whole
// when it grows past what any history list holds.
struct TriggerTime {
    std::optional<std::int64_t> ms;
    std::string text;
};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

const TriggerTime& trigger_time(std::string_view triggered_at) {
    constexpr std::size_t kMaxCached = 4096;
    thread_local std::unordered_map<std::string, TriggerTime, TextHash, std::equal_to<>> cache;
    if (auto found = cache.find(triggered_at); found != cache.end()) return found->second;
    if (cache.size() >= kMaxCached) cache.clear();
    TriggerTime time;
    if (auto parsed = platform::time::parse_rfc3339(triggered_at)) time.ms = *parsed;
    if (time.ms) {
        // The zone is looked up once: the machine's zone does not change under a running terminal.
        static const platform::time::Zone local = platform::time::Zone::local();
        time.text = local.format(*time.ms, "%b %d · %H:%M");
    } else {
        time.text = "—";
    }
    return cache.emplace(std::string(triggered_at), std::move(time)).first->second;
}

}  // namespace

std::string trigger_time_text(std::string_view triggered_at) { return trigger_time(triggered_at).text; }

std::string trigger_age_text(std::string_view triggered_at, std::int64_t now_ms) {
    const std::optional<std::int64_t> ms = trigger_time(triggered_at).ms;
    if (!ms) return "—";
    const std::int64_t seconds = std::max<std::int64_t>((now_ms - *ms) / 1000, 0);
    if (seconds < 60) return fmt::format("{}s", seconds);
    if (seconds < 3600) return fmt::format("{}m", seconds / 60);
    if (seconds < 86400) return fmt::format("{}h", seconds / 3600);
    return fmt::format("{}d", seconds / 86400);
}

}  // namespace orvane::components::ui::alerts_panel
