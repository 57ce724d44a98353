#include "src/components/ui/alerts_panel/alert_row_texts.hpp"

#include "platform/time/time.hpp"
#include "src/data/alerts/alert_display.hpp"
#include "src/data/alerts/alert_lines.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace orvane::components::ui::alerts_panel {

std::string_view alert_state_text(AlertState state) {
    switch (state) {
        case AlertState::Live: return "LIVE";
        case AlertState::Paused: return "PAUSED";
        case AlertState::Expired: return "EXPIRED";
    }
    return "";
}

namespace {

// What the rows show for a value that does not change while it stays in a list: the rows are
// rebuilt on every frame, so each distinct value is worked out once per thread. The cache is
// dropped whole when it grows past what any list holds.
template <typename Key, typename Value, typename Hash, typename Make>
const Value& remembered(std::unordered_map<Key, Value, Hash, std::equal_to<>>& cache, const auto& key, Make make) {
    constexpr std::size_t kMaxCached = 4096;
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    if (cache.size() >= kMaxCached) cache.clear();
    return cache.emplace(Key(key), make()).first->second;
}

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// A firing's time as parsed and as shown in the computer's zone.
struct TriggerTime {
    std::optional<std::int64_t> ms;
    std::string text;
};

const TriggerTime& trigger_time(std::string_view triggered_at) {
    thread_local std::unordered_map<std::string, TriggerTime, TextHash, std::equal_to<>> cache;
    return remembered(cache, triggered_at, [&] {
        TriggerTime time;
        if (auto parsed = platform::time::parse_rfc3339(triggered_at)) time.ms = *parsed;
        if (time.ms) {
            // The zone is looked up once: the machine's zone does not change under a running terminal.
            static const platform::time::Zone local = platform::time::Zone::local();
            time.text = local.format(*time.ms, "%b %d · %H:%M");
        } else {
            time.text = "—";
        }
        return time;
    });
}

// An expiration as parsed: the pane counts its alerts' states on every frame.
const std::optional<std::int64_t>& expiration_ms(std::string_view expiration) {
    thread_local std::unordered_map<std::string, std::optional<std::int64_t>, TextHash, std::equal_to<>> cache;
    return remembered(cache, expiration, [&] {
        const auto parsed = platform::time::parse_rfc3339(expiration);
        return parsed ? std::optional<std::int64_t>(*parsed) : std::nullopt;
    });
}

}  // namespace

AlertState alert_state(const data::Alert& alert, std::int64_t now_ms) {
    if (alert.expiration) {
        // As the data layer's alert_expired, without parsing the same text on every frame.
        const std::optional<std::int64_t>& at = expiration_ms(*alert.expiration);
        if (at && *at < now_ms) return AlertState::Expired;
    }
    return alert.enabled ? AlertState::Live : AlertState::Paused;
}

std::string trigger_time_text(std::string_view triggered_at) { return trigger_time(triggered_at).text; }

const std::string& alert_price_text(double price) {
    // Keyed by the bits, so that -0 and 0 keep their own texts.
    thread_local std::unordered_map<std::uint64_t, std::string, std::hash<std::uint64_t>, std::equal_to<>> cache;
    if (!std::isfinite(price)) {
        thread_local const std::string not_finite = data::format_alert_price(price);
        return not_finite;
    }
    return remembered(cache, std::bit_cast<std::uint64_t>(price), [&] { return data::format_alert_price(price); });
}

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
