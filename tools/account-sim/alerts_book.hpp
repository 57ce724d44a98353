// The alert rules and trigger logs the account double keeps for each user, and its answers to
// "/api/alerts" and "/api/alerts/logs".
//
// Rules get ids "alert-1", "alert-2", ...; logs are listed newest first. `fire` stands in for the
// service's price evaluation. Answers are enveloped ({"success":true,"data":...}) unless bare
// answers are asked for. Thread-safe: one mutex guards everything.
#pragma once

#include "platform/net/loopback_server.hpp"
#include "src/data/alerts/alert_records.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane::tools {

class AlertsBook {
public:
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

private:
    platform::net::ServerResponse list_answer(const std::string& data_json, int status = 200) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<data::Alert>> alerts_;
    std::map<std::string, std::vector<data::AlertLog>> logs_;
    bool bare_ = false;
    int serial_ = 0;
};

}  // namespace orvane::tools
