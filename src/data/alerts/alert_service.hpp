// The signed-in trader's alert rules and trigger log in the service: the six calls and the
// background jobs the alerts pane runs them in.
//
//   auto handle = spawn_fetch_alerts(platform::runtime::http_runtime(), client);   // UI thread
//   auto outcome = co_await handle.join();   // FetchAlertsOutcome, or the job's JoinError
//
// Every call blocks its thread for its request (at most the client's 30 s): the jobs run them on
// the runtime's blocking pool, never on the UI thread. Calls keep nothing between runs and never
// retry: each builds fresh requests from the client's address and token at that moment, and a
// 401 is an API error like any other. Answers that carry data are read through the service's
// envelope or as the bare record; delete and clear look only at the status.
#pragma once

#include "platform/net/http_transport.hpp"
#include "platform/runtime/fwd.hpp"
#include "platform/runtime/join_handle.hpp"
#include "src/data/alerts/alert_records.hpp"
#include "src/data/app_error.hpp"
#include "src/data/client.hpp"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {

using AlertsResult = tl::expected<std::vector<Alert>, AppError>;
using AlertLogsResult = tl::expected<std::vector<AlertLog>, AppError>;
using AlertResult = tl::expected<Alert, AppError>;
using AlertDoneResult = tl::expected<void, AppError>;

// Sets the request's body to the rule as JSON, with "Content-Type" "application/json".
void alert_rule_request_body(platform::net::HttpRequest& request, const AlertRuleRequest& rule);

// GET "/api/alerts": the rules in the service's order.
AlertsResult list_alerts(const ApiClient& client);
// POST "/api/alerts": the created rule.
AlertResult create_alert(const ApiClient& client, const AlertRuleRequest& rule);
// PATCH "/api/alerts/{id}": the updated rule.
AlertResult update_alert(const ApiClient& client, std::string_view id, const AlertRuleRequest& rule);
// DELETE "/api/alerts/{id}".
AlertDoneResult delete_alert(const ApiClient& client, std::string_view id);
// GET "/api/alerts/logs": the firings, newest first as the service lists them.
AlertLogsResult list_alert_logs(const ApiClient& client);
// DELETE "/api/alerts/logs".
AlertDoneResult clear_alert_logs(const ApiClient& client);

// Both lists of one fetch; the logs are asked for whatever the rules request gave.
struct FetchAlertsOutcome {
    AlertsResult alerts;
    AlertLogsResult logs;
};

// The jobs' bodies, run on a blocking pool thread.
AlertDoneResult clear_alert_logs_job(const ApiClient& client);
// No id: create; an id: update that rule. The returned rule is dropped.
AlertDoneResult save_alert_job(const AlertRuleRequest& rule, const std::optional<std::string>& editing_id,
                               const ApiClient& client);
AlertResult update_alert_job(const std::string& id, const AlertRuleRequest& rule, const ApiClient& client);
AlertDoneResult delete_alert_job(const std::string& id, const ApiClient& client);
FetchAlertsOutcome fetch_alerts_job(const ApiClient& client);

// The jobs handed to `runtime`'s blocking pool, each owning a share of the client for its length.
platform::runtime::JoinHandle<AlertDoneResult> spawn_clear_alert_logs(platform::runtime::Runtime& runtime, ApiClient client);
platform::runtime::JoinHandle<AlertDoneResult> spawn_save_alert(platform::runtime::Runtime& runtime, AlertRuleRequest rule,
                                                                std::optional<std::string> editing_id, ApiClient client);
platform::runtime::JoinHandle<AlertResult> spawn_update_alert(platform::runtime::Runtime& runtime, std::string id,
                                                              AlertRuleRequest rule, ApiClient client);
platform::runtime::JoinHandle<AlertDoneResult> spawn_delete_alert(platform::runtime::Runtime& runtime, std::string id,
                                                                  ApiClient client);
platform::runtime::JoinHandle<FetchAlertsOutcome> spawn_fetch_alerts(platform::runtime::Runtime& runtime, ApiClient client);

// What the pane shows for a failed call: "Session expired. Sign in again." for an
// authentication failure or a 401, else the error's display text.
std::string alert_error_text(const AppError& error);

// Whether a create or update that failed with `error` may still have been stored: its answer
// never came or could not be read, or the service failed on its own side (5xx). A refusal (any
// other status, a refused session) stored nothing.
bool save_may_have_landed(const AppError& error);

// What the pane shows for a job that ended abnormally: "{action} failed: {description}" with the
// action "Clear", "Save", "Update", "Delete" or "Alert sync".
std::string alert_job_failure_text(std::string_view action, const platform::runtime::JoinError& failure);

}  // namespace orvane::data
