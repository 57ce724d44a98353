/*
 * Keeps alert rules and their firing logs per user in memory, answers HTTP requests about them and
 * checks live prices against them. Requests enter through answer, which routes them in
 * answer_request; prices enter through on_price, which tests rules with condition_met and records
 * firings through push_log. Both paths share the rules, the logs, the last seen prices and one id
 * counter under a single mutex. That mutex is not recursive, so push_log and list_answer expect it
 * held, and the listener runs after it is released.
 */
#include "tools/account-sim/alerts_book.hpp"

#include "platform/json/json.hpp"
#include "platform/log/log.hpp"
#include "platform/time/time.hpp"
#include "src/data/alerts/alert_conditions.hpp"
#include "src/data/alerts/alert_lines.hpp"
#include "tools/common/json_answer.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::tools {

namespace json = platform::json;
using platform::net::ServerRequest;
using platform::net::ServerResponse;

namespace {

constexpr std::string_view kAlertsPath = "/api/alerts";
constexpr std::string_view kLogsPath = "/api/alerts/logs";
constexpr std::string_view kAlertsLog = "orvane::tools::account_sim";

ServerResponse failure(int status, std::string_view error) {
    std::string body = R"({"success":false,"error":)";
    json::write_string(body, error);
    body += "}";
    return json_answer(status, std::move(body));
}

ServerResponse no_content() {
    ServerResponse response;
    response.status = 204;
    return response;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist and be valid, else the '%' is kept as an ordinary character:
        // "%2D" gives 2 * 16 + 13 = 45, a '-', while "50%" and "%zz" pass through unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Overwrites the settings as a block, without merging in old values. The id, created_at and
// triggered_at are left alone, so a PATCH keeps the rule's identity.
void apply_rule(data::Alert& alert, const data::AlertRuleRequest& rule) {
    alert.exchange = rule.exchange;
    alert.symbol = rule.symbol;
    alert.condition = rule.condition;
    alert.originalCondition = rule.originalCondition;
    alert.price = rule.price;
    alert.enabled = rule.enabled;
    alert.triggerMode = rule.triggerMode;
    alert.expiration = rule.expiration;
    alert.message = rule.message;
    alert.notifyInApp = rule.notifyInApp;
    alert.showToast = rule.showToast;
    alert.sendEmail = rule.sendEmail;
    alert.webhookEnabled = rule.webhookEnabled;
    alert.webhookUrl = rule.webhookUrl;
    alert.playSound = rule.playSound;
    alert.soundStyle = rule.soundStyle;
    alert.soundRepeat = rule.soundRepeat;
}

// The entry takes the rule's settings as they are at the firing, so a later PATCH or DELETE leaves
// the log as it was; alertId is the link back.
data::AlertLog log_of(const data::Alert& rule, std::string id, std::int64_t now_ms) {
    data::AlertLog log;
    log.id = std::move(id);
    log.alertId = rule.id;
    log.exchange = rule.exchange;
    log.symbol = rule.symbol;
    log.condition = rule.condition;
    log.originalCondition = rule.originalCondition;
    log.price = rule.price;
    log.triggered_at = platform::time::format_rfc3339(now_ms);
    return log;
}

// Whether `price`, after `previous` (none for a rule's first price), meets the condition.
bool condition_met(std::string_view condition, double target, std::optional<double> previous, double price) {
    // The previous price must lie strictly on the other side. With a target of 100, 99 then 100
    // crosses up, and a following 101 does not, since 100 is not below the target.
    const bool up = previous && *previous < target && price >= target;
    const bool down = previous && *previous > target && price <= target;
    if (condition == "crossing_up") return up;
    if (condition == "crossing_down") return down;
    if (condition == "crossing") return up || down;
    // Fires on entering the zone, not while staying in it: for a target of 100, the prices 99,
    // 100, 101, 102 fire at 101 alone. A missing previous price counts as outside, so a first
    // price of 101 fires.
    if (condition == "greater_than" || condition == "above") return price > target && !(previous && *previous > target);
    if (condition == "less_than" || condition == "below") return price < target && !(previous && *previous < target);
    return false;
}

}  // namespace

ServerResponse AlertsBook::list_answer(const std::string& data_json, int status) const {
    if (bare_) return json_answer(status, data_json);
    return json_answer(status, R"({"success":true,"data":)" + data_json + "}");
}

// answer_request holds the mutex until it returns, so it reports a change through the flag and the
// listener is called here, once the lock is gone.
std::optional<ServerResponse> AlertsBook::answer(const ServerRequest& request, const std::string& user_id) {
    bool changed = false;
    auto response = answer_request(request, user_id, changed);
    if (changed) rules_changed();
    return response;
}

std::optional<ServerResponse> AlertsBook::answer_request(const ServerRequest& request, const std::string& user_id,
                                                         bool& changed) {
    const std::string& path = request.path;
    std::lock_guard lock(mutex_);
    // Tested ahead of the prefix check below, which would otherwise take "logs" for a rule id.
    if (path == kLogsPath) {
        if (request.method == "GET") return list_answer(json::to_text(logs_[user_id]));
        if (request.method == "DELETE") {
            logs_[user_id].clear();
            return no_content();
        }
        return failure(405, "Method not allowed");
    }
    std::vector<data::Alert>& alerts = alerts_[user_id];
    if (path == kAlertsPath) {
        if (request.method == "GET") return list_answer(json::to_text(alerts));
        if (request.method != "POST") return failure(405, "Method not allowed");
        auto rule = json::from_bytes<data::AlertRuleRequest>(request.body);
        if (!rule) return failure(400, "Invalid alert: " + rule.error().to_string());
        if (!std::isfinite(rule->price) || rule->price <= 0) return failure(400, "Invalid alert: price");
        data::Alert alert;
        alert.id = "alert-" + std::to_string(++serial_);
        apply_rule(alert, *rule);
        alert.created_at = platform::time::format_rfc3339(platform::time::now_ms());
        alerts.push_back(alert);
        changed = true;
        return list_answer(json::to_text(alert), 201);
    }
    // The added slash keeps out a path such as "/api/alertsfoo", which gets no answer here.
    if (!path.starts_with(std::string(kAlertsPath) + "/")) return std::nullopt;
    const std::string id = percent_decode(std::string_view(path).substr(kAlertsPath.size() + 1));
    auto found = std::ranges::find(alerts, id, &data::Alert::id);
    if (found == alerts.end()) return failure(404, "Alert not found");
    if (request.method == "DELETE") {
        alerts.erase(found);
        // The seen price goes with the rule; the user's logs stay. The id is a separate string, so
        // it is still usable after the erase.
        seen_.erase({user_id, id});
        return no_content();
    }
    if (request.method != "PATCH") return failure(405, "Method not allowed");
    auto rule = json::from_bytes<data::AlertRuleRequest>(request.body);
    if (!rule) return failure(400, "Invalid alert: " + rule.error().to_string());
    apply_rule(*found, *rule);
    // A changed rule (a new target, or resumed) starts afresh from the next price.
    seen_.erase({user_id, id});
    changed = true;
    return list_answer(json::to_text(*found));
}

std::string AlertsBook::add_alert(const std::string& user_id, data::Alert alert) {
    {
        std::lock_guard lock(mutex_);
        if (alert.id.empty()) alert.id = "alert-" + std::to_string(++serial_);
        // A given id may have belonged to an earlier rule, whose last price must not count as this
        // one's previous price.
        seen_.erase({user_id, alert.id});
        alerts_[user_id].push_back(alert);
    }
    rules_changed();
    return alert.id;
}

// Checks neither the condition nor whether the rule is enabled or expired, and leaves its enabled
// flag, triggered_at and seen price untouched.
std::optional<std::string> AlertsBook::fire(const std::string& user_id, const std::string& alert_id) {
    std::lock_guard lock(mutex_);
    const auto& alerts = alerts_[user_id];
    auto rule = std::ranges::find(alerts, alert_id, &data::Alert::id);
    if (rule == alerts.end()) return std::nullopt;
    return push_log(user_id, log_of(*rule, "log-" + std::to_string(++serial_), platform::time::now_ms()));
}

std::vector<std::string> AlertsBook::on_price(const std::string& exchange, const std::string& symbol, double price,
                                              std::int64_t now_ms) {
    std::vector<std::string> fired;
    // Dropped before it can be stored as a previous price and spoil the next comparison.
    if (!std::isfinite(price)) return fired;
    std::lock_guard lock(mutex_);
    for (auto& [user_id, alerts] : alerts_) {
        for (data::Alert& rule : alerts) {
            const bool live = rule.enabled && !data::alert_expired(rule, now_ms);
            if (!live || rule.exchange != exchange || rule.symbol != symbol) continue;
            Seen& seen = seen_[{user_id, rule.id}];
            const bool met = condition_met(data::counting_condition(rule), rule.price, seen.price, price);
            // Stored after the test, whether or not the rule fires; stored before it, the price
            // would be compared with itself and no crossing could occur.
            seen.price = price;
            if (!met) continue;
            data::AlertLog log = log_of(rule, "log-" + std::to_string(++serial_), now_ms);
            rule.triggered_at = log.triggered_at;
            if (rule.triggerMode != "every_time") rule.enabled = false;
            platform::log::info(kAlertsLog, "alerts: {} fired for {} on {} {} at {}", rule.id, user_id, exchange, symbol, price);
            fired.push_back(push_log(user_id, std::move(log)));
        }
    }
    return fired;
}

// The order follows the user map, then each user's list, with a market kept at its first
// appearance. Expiration is not looked at, so an expired rule that is still enabled counts.
std::vector<AlertsBook::Market> AlertsBook::watched_markets() const {
    std::vector<Market> markets;
    std::lock_guard lock(mutex_);
    for (const auto& [user_id, alerts] : alerts_) {
        for (const data::Alert& rule : alerts) {
            Market market{rule.exchange, rule.symbol};
            if (rule.enabled && std::ranges::find(markets, market) == markets.end()) markets.push_back(std::move(market));
        }
    }
    return markets;
}

void AlertsBook::set_rules_listener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    rules_listener_ = std::move(listener);
}

// The listener is copied under the lock and called without it, because a listener that calls
// watched_markets would otherwise deadlock on the mutex.
void AlertsBook::rules_changed() {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        listener = rules_listener_;
    }
    if (listener) listener();
}

void AlertsBook::add_log(const std::string& user_id, data::AlertLog log) {
    std::lock_guard lock(mutex_);
    push_log(user_id, std::move(log));
}

std::string AlertsBook::push_log(const std::string& user_id, data::AlertLog log) {
    auto& logs = logs_[user_id];
    logs.insert(logs.begin(), std::move(log));
    // The cut is made at the back, so the entry just inserted survives and its id can be read from
    // the front.
    if (logs.size() > kKeptLogs) logs.resize(kKeptLogs);
    return logs.front().id;
}

std::vector<data::Alert> AlertsBook::alerts_of(const std::string& user_id) const {
    std::lock_guard lock(mutex_);
    // A lookup with operator[] would add an entry for an unknown user, which a const method cannot
    // do.
    auto it = alerts_.find(user_id);
    return it == alerts_.end() ? std::vector<data::Alert>{} : it->second;
}

std::vector<data::AlertLog> AlertsBook::logs_of(const std::string& user_id) const {
    std::lock_guard lock(mutex_);
    auto it = logs_.find(user_id);
    return it == logs_.end() ? std::vector<data::AlertLog>{} : it->second;
}

void AlertsBook::set_bare_answers(bool bare) {
    std::lock_guard lock(mutex_);
    bare_ = bare;
}

}  // namespace orvane::tools
