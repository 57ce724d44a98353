// Which firings in a freshly fetched trigger history are new, the sound each asks for, and the
// queue of "Price alert triggered" notifications they become.
//
//   triggers.detect_new_triggers(std::move(fetched_logs), panel_alerts, request_terminal_sound);
//   for (const AlertLog& log : triggers.take_announcements()) push(trigger_message(log), ...);
//
// The history's first entry counts as the newest. The first list after construction or a reset
// is the baseline: it is remembered, never announced. Once a list is known, every entry in front
// of the last one seen is new; when the known history was empty (a new account, or one whose
// history was cleared), every entry of the next list is. Lives on the UI thread with the alerts
// pane; sound requests never block.
#pragma once

#include "src/data/alerts/alert_records.hpp"
#include "src/data/terminal_audio/terminal_audio.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane::data {

inline constexpr std::string_view kPriceAlertTriggeredTitle = "Price alert triggered";
inline constexpr std::size_t kAnnounceQueueLimit = 20;
inline constexpr std::size_t kAnnouncementsPerRender = 3;

using SoundRequest = std::function<void(SoundKind)>;

// Asks the process-wide player (building it on first use).
void request_terminal_sound(SoundKind kind);

struct AlertTriggers {
    std::vector<AlertLog> history;
    std::vector<AlertLog> announce_queue;  // oldest queued first; at most 20 after a detection
    std::optional<std::string> last_seen_log_id;  // none while the known history is empty
    bool baseline_taken = false;                  // a list has been handled since construction or reset

    // Takes the fetched list over as `history`. For each new firing whose rule plays sound, asks
    // for a falling tick (down condition) or a rising one; queues it unless its rule turns
    // toasts off. `alerts` are the rules as the pane holds them now.
    void detect_new_triggers(std::vector<AlertLog> fetched, std::span<const Alert> alerts, const SoundRequest& sound);

    // Up to three queued firings from the front, for one render.
    std::vector<AlertLog> take_announcements();

    // The history was cleared in the service: the firings in the next list are all new.
    void history_cleared();
    // Sign-out: everything forgotten.
    void reset();
};

// "{symbol} {glyph} {price}" with the counting condition's glyph and the display price.
std::string trigger_message(const AlertLog& log);
// The notification kind: 2 for a down condition, 1 otherwise.
std::uint8_t trigger_notification_kind(const AlertLog& log);

}  // namespace orvane::data
