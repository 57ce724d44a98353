/*
 * Finds the log entries that are new since the last fetch and turns them into sounds and queued
 * announcements. detect_new_triggers compares each fetched list, newest first, with the last seen
 * id; take_announcements then hands out the queue in small batches. The members are changed
 * without a lock here, so calls must not overlap.
 */
#include "src/data/alerts/alert_triggers.hpp"

#include "src/data/alerts/alert_conditions.hpp"
#include "src/data/alerts/alert_display.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvane::data {

namespace {

// The result points into `alerts` and is valid only as long as that storage is.
const Alert* find_alert(std::span<const Alert> alerts, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    for (const Alert& alert : alerts) {
        if (alert.id == *id) return &alert;
    }
    return nullptr;
}

}  // namespace

void request_terminal_sound(SoundKind kind) { TerminalAudio::start().request_sound(kind); }

void AlertTriggers::detect_new_triggers(std::vector<AlertLog> fetched, std::span<const Alert> alerts, const SoundRequest& sound) {
    std::optional<std::string> newest;
    if (!fetched.empty()) newest = fetched.front().id;

    // The first fetch only sets the baseline, so old firings stay silent. An empty list clears the
    // last seen id, which makes every entry of the next non-empty fetch new.
    if (!baseline_taken || fetched.empty()) {
        baseline_taken = true;
        last_seen_log_id = std::move(newest);
        history = std::move(fetched);
        return;
    }
    // With an empty known history every fetched entry is new.
    const auto seen = last_seen_log_id ? std::ranges::find(fetched, *last_seen_log_id, &AlertLog::id) : fetched.end();
    // With entries c, b, a and a last seen, c and b are new. With c last seen, `seen` is the
    // beginning and nothing is.
    if ((last_seen_log_id && seen == fetched.end()) || seen == fetched.begin()) {
        // The last seen entry is gone (too many firings, or deleted): take the list as known.
        last_seen_log_id = std::move(newest);
        history = std::move(fetched);
        return;
    }
    for (auto entry = fetched.begin(); entry != seen; ++entry) {
        const Alert* rule = find_alert(alerts, entry->alertId);
        // Sound needs a known rule with playSound set to true; an announcement is held back only
        // by a known rule whose showToast is false.
        if (rule && rule->playSound.value_or(false) && sound) {
            sound(is_down_condition(counting_condition(*entry)) ? SoundKind::FallingTick : SoundKind::RisingTick);
        }
        if (!rule || rule->showToast.value_or(true)) announce_queue.push_back(*entry);
    }
    if (announce_queue.size() > kAnnounceQueueLimit) {
        announce_queue.erase(announce_queue.begin(),
                             announce_queue.begin() + static_cast<std::ptrdiff_t>(announce_queue.size() - kAnnounceQueueLimit));
    }
    last_seen_log_id = std::move(newest);
    history = std::move(fetched);
}

std::vector<AlertLog> AlertTriggers::take_announcements() {
    const std::size_t count = std::min(kAnnouncementsPerRender, announce_queue.size());
    std::vector<AlertLog> taken(std::make_move_iterator(announce_queue.begin()),
                                std::make_move_iterator(announce_queue.begin() + static_cast<std::ptrdiff_t>(count)));
    // The moved-from entries must leave the queue, or the next call would hand them out again.
    announce_queue.erase(announce_queue.begin(), announce_queue.begin() + static_cast<std::ptrdiff_t>(count));
    return taken;
}

// Queued announcements and the baseline stay, so firings already found are still shown and the
// next fetched entries count as new.
void AlertTriggers::history_cleared() {
    history.clear();
    last_seen_log_id.reset();
}

void AlertTriggers::reset() {
    history.clear();
    announce_queue.clear();
    last_seen_log_id.reset();
    // Makes the next fetch a silent baseline again.
    baseline_taken = false;
}

std::string trigger_message(const AlertLog& log) {
    return fmt::format("{} {} {}", log.symbol, condition_glyph(counting_condition(log)), format_alert_price(log.price));
}

std::uint8_t trigger_notification_kind(const AlertLog& log) { return is_down_condition(counting_condition(log)) ? 2 : 1; }

}  // namespace orvane::data
