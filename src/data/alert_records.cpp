/*
 * Maps the key names of alert and alert log records to fixed positions by an exact, case-sensitive
 * search, and gives nothing for an unknown key.
 */
#include "src/data/alert_records.hpp"

#include <array>

namespace orvane::data {

namespace {

template <std::size_t N>
std::optional<std::size_t> index_in(const std::array<std::string_view, N>& keys, std::string_view key) {
    for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] == key) return i;
    }
    return std::nullopt;
}

// A key's position is the index callers receive, so inserting or reordering names changes the
// meaning of those indexes. The declared size must match the list too: spare slots would be empty
// strings and would match an empty key.
constexpr std::array<std::string_view, 20> alert_keys = {
    "id", "exchange", "symbol", "condition", "originalCondition", "price", "enabled", "triggerMode", "expiration",
    "message", "notifyInApp", "showToast", "sendEmail", "webhookEnabled", "webhookUrl", "playSound", "soundStyle",
    "soundRepeat", "created_at", "triggered_at"};

constexpr std::array<std::string_view, 8> alert_log_keys = {
    "id", "alertId", "exchange", "symbol", "condition", "originalCondition", "price", "triggered_at"};

}  // namespace

std::optional<std::size_t> alert_key_index(std::string_view key) { return index_in(alert_keys, key); }

std::optional<std::size_t> alert_log_key_index(std::string_view key) { return index_in(alert_log_keys, key); }

}  // namespace orvane::data
