// The alert rules and trigger logs the account double keeps for each user, and its answers to
// "/api/alerts" and "/api/alerts/logs".
//
// Rules and logs are numbered from one counter ("alert-1", "log-2", "alert-3", ...); logs are
// listed newest first, the newest `kKeptLogs` of each user kept (a rule that fires every time
// near a wandering price would otherwise grow the list that every sync sends). Answers are enveloped
// ({"success":true,"data":...}) unless bare answers are asked for.
//
// Evaluation: `on_price` is handed each live price of a market (the account double takes them
// from the market double, see PriceWatch) and fires every rule of that market that is enabled
// and not expired (an expiration that parses and lies before the price's time) when its
// counting condition is met by that price, against the price the rule saw before it:
//   "crossing_up"    the previous price below the target, this one at or above it;
//   "crossing_down"  the previous price above the target, this one at or below it;
//   "crossing"       either of the two;
//   "greater_than", "above"  this price above the target, the previous one not;
//   "less_than", "below"     this price below the target, the previous one not.
// The first price a rule sees after it was created or changed has no previous price: it fires
// a "greater_than", "above", "less_than" or "below" rule that it meets, never a crossing. Any
// other condition text fires nothing. A firing logs an entry (newest first), stamps the rule's
// "triggered_at" and, unless its trigger mode is exactly "every_time", pauses the rule
// ("enabled" false), so a rule fired once waits until the trader resumes it.
// `fire` logs a firing by hand, without a price.
//
// Threads: every member may be called from any thread; one mutex guards everything. The rules
// listener is called after the change, outside the lock.
#pragma once

#include "platform/net/loopback_server.hpp"
#include "src/data/alerts/alert_records.hpp"

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane::tools {

class AlertsBook {
public:
    // The most trigger logs kept for one user.
    static constexpr std::size_t kKeptLogs = 500;

    // The answer for a request under "/api/alerts" from `user_id`; none for another path.
    std::optional<platform::net::ServerResponse> answer(const platform::net::ServerRequest& request, const std::string& user_id);

    // Adds a rule as if the user had created it; returns its id (a given id is kept).
    std::string add_alert(const std::string& user_id, data::Alert alert);
    // Records a firing of the rule (newest first) and returns the log entry's id; none when the
    // user has no such rule.
    std::optional<std::string> fire(const std::string& user_id, const std::string& alert_id);
    void add_log(const std::string& user_id, data::AlertLog log);

    std::vector<data::Alert> alerts_of(const std::string& user_id) const;
    std::vector<data::AlertLog> logs_of(const std::string& user_id) const;

    // Answer the lists and rules as the bare JSON form instead of the envelope.
    void set_bare_answers(bool bare);

    // A live price of a market at `now_ms` (Unix ms); returns the ids of the log entries it
    // wrote, in the order the rules are kept.
    std::vector<std::string> on_price(const std::string& exchange, const std::string& symbol, double price, std::int64_t now_ms);

    struct Market {
        std::string exchange;
        std::string symbol;
        auto operator<=>(const Market&) const = default;
    };
    // The markets of every user's enabled rules, each once, in order.
    std::vector<Market> watched_markets() const;
    // Called after a rule was added or changed (a market may have come into `watched_markets`).
    void set_rules_listener(std::function<void()> listener);

private:
    // What a rule has seen of its market's prices since it was created or last changed.
    struct Seen {
        std::optional<double> price;
    };

    std::optional<platform::net::ServerResponse> answer_request(const platform::net::ServerRequest& request,
                                                                const std::string& user_id, bool& changed);
    void rules_changed();
    // Puts `log` first in the user's list, dropping the oldest beyond `kKeptLogs`; its id. The
    // lock is held.
    std::string push_log(const std::string& user_id, data::AlertLog log);
    platform::net::ServerResponse list_answer(const std::string& data_json, int status = 200) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<data::Alert>> alerts_;
    std::map<std::string, std::vector<data::AlertLog>> logs_;
    std::map<std::pair<std::string, std::string>, Seen> seen_;  // by user id and rule id
    std::function<void()> rules_listener_;
    bool bare_ = false;
    int serial_ = 0;
};

}  // namespace orvane::tools
