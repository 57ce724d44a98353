// Alert rules and fired alerts as the service sends them, and the body that creates or
// changes a rule.
#pragma once

#include "platform/json/json.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

namespace json = platform::json;

// A rule as read from JSON. The optional members keep "not sent" apart from a sent false or empty
// text, and the code that reads them picks the default: an absent showToast counts as true both in
// from_alert and in trigger detection.
struct Alert {
    // Matched against AlertLog::alertId to find the rule behind a firing, and placed in the path
    // of update and delete requests.
    std::string id;
    std::string exchange;
    std::string symbol;
    std::string condition;
    std::optional<std::string> originalCondition;
    double price = 0;
    // False until the record says otherwise, so a rule sent without this key reads as paused.
    bool enabled = false;
    std::optional<std::string> triggerMode;
    // Kept as the text that arrived, so from_alert sends it back unchanged even when alert_expired
    // cannot parse it.
    std::optional<std::string> expiration;
    std::optional<std::string> message;
    std::optional<bool> notifyInApp;
    std::optional<bool> showToast;
    std::optional<bool> sendEmail;
    std::optional<bool> webhookEnabled;
    std::optional<std::string> webhookUrl;
    std::optional<bool> playSound;
    std::optional<std::string> soundStyle;
    std::optional<std::string> soundRepeat;
    std::optional<std::string> created_at;
    std::optional<std::string> triggered_at;

    static json::Result<Alert> deserialize(std::string_view text);
    // Compares the members one by one, times included. A NaN price makes an alert unequal even to
    // its own copy.
    bool operator==(const Alert&) const = default;
};

// One firing of a rule. It carries its own symbol, condition and price, so trigger_message can
// describe it after the rule itself has been changed or deleted.
struct AlertLog {
    std::string id;
    // When absent, or when no listed rule has this id, trigger detection plays no sound but still
    // queues the entry for announcement.
    std::optional<std::string> alertId;
    std::string exchange;
    std::string symbol;
    std::string condition;
    std::optional<std::string> originalCondition;
    double price = 0;
    std::string triggered_at;

    static json::Result<AlertLog> deserialize(std::string_view text);
    bool operator==(const AlertLog&) const = default;
};

// The position of `key` in the record's table, or none for a key the record skips.
std::optional<std::size_t> alert_key_index(std::string_view key);
// Numbered apart from alert_key_index: "price" is 5 there and 6 here, so a position means
// something only together with its own record.
std::optional<std::size_t> alert_log_key_index(std::string_view key);

// The body of an alert create or update: the keys of Alert without id and times.
struct AlertRuleRequest {
    std::string exchange;
    std::string symbol;
    std::string condition;
    // A plain string because both builders fill it: make repeats the condition, from_alert falls
    // back to it.
    std::string originalCondition;
    double price = 0;
    bool enabled = true;
    // Empty until make or from_alert sets it, as are soundStyle and soundRepeat. Start a request
    // from one of those two: the bare member defaults also leave the in-app, toast and sound flags
    // off, where a new rule has them on.
    std::string triggerMode;
    std::optional<std::string> expiration;
    std::optional<std::string> message;
    bool notifyInApp = false;
    bool showToast = false;
    bool sendEmail = false;
    bool webhookEnabled = false;
    // Copied by from_alert whatever webhookEnabled says, so a webhook that is switched off keeps
    // its address through an update.
    std::optional<std::string> webhookUrl;
    bool playSound = false;
    std::string soundStyle;
    std::string soundRepeat;

    // A new rule: live, once, in-app and toast on, no e-mail or webhook, "Thin" sound "Once";
    // "originalCondition" repeats `condition`.
    static AlertRuleRequest make(std::string exchange, std::string symbol, std::string condition, double price);
    // The rule as it stands, absent options at the new-rule defaults; the counting condition
    // becomes "originalCondition".
    static AlertRuleRequest from_alert(const Alert& alert);

    // Compact JSON; the absent optional texts are left out.
    std::string body() const;
    bool operator==(const AlertRuleRequest&) const = default;
};

// The tag argument only selects the overload for the record type. The return type is deduced, so
// the body must be visible wherever the schema is used, which ties it to the header.
inline auto json_schema(json::tag<Alert>) {
    using A = Alert;
    // Lists the same keys in the same order as alert_keys. A new field needs an entry in both, or
    // alert_key_index will not know it.
    return json::record<A>("Alert", json::required("id", &A::id), json::required("exchange", &A::exchange),
                           json::required("symbol", &A::symbol), json::defaulted("condition", &A::condition),
                           json::optional("originalCondition", &A::originalCondition), json::required("price", &A::price),
                           json::defaulted("enabled", &A::enabled, false), json::optional("triggerMode", &A::triggerMode),
                           json::optional("expiration", &A::expiration), json::optional("message", &A::message),
                           json::optional("notifyInApp", &A::notifyInApp), json::optional("showToast", &A::showToast),
                           json::optional("sendEmail", &A::sendEmail), json::optional("webhookEnabled", &A::webhookEnabled),
                           json::optional("webhookUrl", &A::webhookUrl), json::optional("playSound", &A::playSound),
                           json::optional("soundStyle", &A::soundStyle), json::optional("soundRepeat", &A::soundRepeat),
                           json::optional("created_at", &A::created_at), json::optional("triggered_at", &A::triggered_at));
}

inline auto json_schema(json::tag<AlertLog>) {
    using L = AlertLog;
    // `alertId` is optional while `triggered_at` is required, the reverse of how Alert treats its
    // own time: a firing has a moment even when its rule is unknown. The keys follow the order of
    // alert_log_keys.
    return json::record<L>("AlertLog", json::required("id", &L::id), json::optional("alertId", &L::alertId),
                           json::required("exchange", &L::exchange), json::required("symbol", &L::symbol),
                           json::defaulted("condition", &L::condition),
                           json::optional("originalCondition", &L::originalCondition), json::required("price", &L::price),
                           json::required("triggered_at", &L::triggered_at));
}

inline auto json_schema(json::tag<AlertRuleRequest>) {
    using R = AlertRuleRequest;
    // The three optional texts are the only members that can be absent, and each is marked to be
    // left out then. The others are plain values and are marked required.
    return json::record<R>(
        "AlertRuleRequest", json::required("exchange", &R::exchange), json::required("symbol", &R::symbol),
        json::required("condition", &R::condition), json::required("originalCondition", &R::originalCondition),
        json::required("price", &R::price), json::required("enabled", &R::enabled),
        json::required("triggerMode", &R::triggerMode), json::optional("expiration", &R::expiration).omit_if_absent(),
        json::optional("message", &R::message).omit_if_absent(), json::required("notifyInApp", &R::notifyInApp),
        json::required("showToast", &R::showToast), json::required("sendEmail", &R::sendEmail),
        json::required("webhookEnabled", &R::webhookEnabled), json::optional("webhookUrl", &R::webhookUrl).omit_if_absent(),
        json::required("playSound", &R::playSound), json::required("soundStyle", &R::soundStyle),
        json::required("soundRepeat", &R::soundRepeat));
}

}  // namespace orvane::data
