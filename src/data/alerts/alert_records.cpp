/*
 * Builds the bodies that create or change a rule, numbers the keys of both records and passes JSON
 * reading and writing to the schemas in the header. A body starts from make, with fixed defaults,
 * or from from_alert, which copies an existing alert and fills its gaps with the same defaults;
 * body then writes it as text.
 */
#include "src/data/alerts/alert_records.hpp"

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

// The order sets the numbers alert_key_index returns: "id" is 0 and "triggered_at" 19, so a key
// inserted in the middle shifts those after it. The declared size must match the list, since spare
// slots would be empty keys that match an empty `key`.
constexpr std::array<std::string_view, 20> alert_keys = {
    "id",          "exchange",   "symbol",     "condition",   "originalCondition", "price",       "enabled",
    "triggerMode", "expiration", "message",    "notifyInApp", "showToast",         "sendEmail",   "webhookEnabled",
    "webhookUrl",  "playSound",  "soundStyle", "soundRepeat", "created_at",        "triggered_at"};

constexpr std::array<std::string_view, 8> alert_log_keys = {"id",        "alertId",           "exchange", "symbol",
                                                            "condition", "originalCondition", "price",    "triggered_at"};

}  // namespace

std::optional<std::size_t> alert_key_index(std::string_view key) { return index_in(alert_keys, key); }

std::optional<std::size_t> alert_log_key_index(std::string_view key) { return index_in(alert_log_keys, key); }

AlertRuleRequest AlertRuleRequest::make(std::string exchange, std::string symbol, std::string condition, double price) {
    AlertRuleRequest r;
    r.exchange = std::move(exchange);
    r.symbol = std::move(symbol);
    // Copied before the next statement moves `condition` away; in the other order this would copy
    // a moved-from string.
    r.originalCondition = condition;
    r.condition = std::move(condition);
    r.price = price;
    r.enabled = true;
    r.triggerMode = "once";
    r.notifyInApp = true;
    r.showToast = true;
    r.sendEmail = false;
    r.webhookEnabled = false;
    r.playSound = true;
    r.soundStyle = "Thin";
    r.soundRepeat = "Once";
    return r;
}

AlertRuleRequest AlertRuleRequest::from_alert(const Alert& alert) {
    AlertRuleRequest r;
    r.exchange = alert.exchange;
    r.symbol = alert.symbol;
    r.condition = alert.condition;
    // An empty text counts as absent, so an alert with condition "crossing" and original "" sends
    // "crossing" in both fields.
    r.originalCondition =
        alert.originalCondition && !alert.originalCondition->empty() ? *alert.originalCondition : alert.condition;
    r.price = alert.price;
    r.enabled = alert.enabled;
    r.triggerMode = alert.triggerMode.value_or("once");
    r.expiration = alert.expiration;
    r.message = alert.message;
    // value_or replaces only an absent option: a stored false stays false.
    r.notifyInApp = alert.notifyInApp.value_or(true);
    r.showToast = alert.showToast.value_or(true);
    r.sendEmail = alert.sendEmail.value_or(false);
    r.webhookEnabled = alert.webhookEnabled.value_or(false);
    r.webhookUrl = alert.webhookUrl;
    r.playSound = alert.playSound.value_or(true);
    r.soundStyle = alert.soundStyle.value_or("Thin");
    r.soundRepeat = alert.soundRepeat.value_or("Once");
    return r;
}

json::Result<Alert> Alert::deserialize(std::string_view text) { return json::from_bytes<Alert>(text); }

json::Result<AlertLog> AlertLog::deserialize(std::string_view text) { return json::from_bytes<AlertLog>(text); }

std::string AlertRuleRequest::body() const { return json::to_text(*this); }

}  // namespace orvane::data
