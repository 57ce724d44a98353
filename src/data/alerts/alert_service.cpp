/*
 * Sends the alert requests through an ApiClient and wraps them as jobs for the blocking pool. A
 * spawn function moves its arguments into a closure, the closure runs the matching job on a pool
 * thread, and the job calls the request function, which builds path and body, sends them and has
 * the answer interpreted. Failures come back as AppError values, which alert_error_text and
 * save_may_have_landed then judge for the caller.
 */
#include "src/data/alerts/alert_service.hpp"

#include "platform/expected/try.hpp"
#include "platform/net/url.hpp"
#include "platform/runtime/runtime.hpp"
#include "src/data/api_response.hpp"
#include "src/data/auth/session_service.hpp"

#include <fmt/format.h>

namespace orvane::data {

namespace {

// Ids come from the service; encoded, an id holding "/", "?", "#" or ".." cannot send the
// request to another route.
std::string path_segment(std::string_view id) {
    // Dots are unreserved characters in URLs, so ordinary percent-encoding can leave them as they
    // are; the two ids that are dot segments are therefore spelled out here. Dots inside a longer
    // id, as in "a..b", have no special meaning in a path.
    if (id == "." || id == "..") return id == "." ? "%2E" : "%2E%2E";
    return platform::net::percent_encode(id);
}

std::string alert_path(std::string_view id) { return "/api/alerts/" + path_segment(id); }

template <typename T>
tl::expected<T, AppError> fetch_api_json(const ApiClient& client, platform::net::HttpRequest request) {
    // A failed send returns its error from here, so status and body are read only when an answer
    // came. `T` decides what the body is parsed as.
    ORVANE_TRY_BIND(auto response, client.send(std::move(request)));
    return interpret_api_answer<T>(response.status, response.body);
}

AlertDoneResult send_status_only(const ApiClient& client, platform::net::HttpRequest request) {
    ORVANE_TRY_BIND(auto response, client.send(std::move(request)));
    return interpret_status_only(response.status, response.body);
}

}  // namespace

void alert_rule_request_body(platform::net::HttpRequest& request, const AlertRuleRequest& rule) {
    request.body = rule.body();
    // Appends without looking for an existing entry, so call this once per request; a second call
    // would leave two "Content-Type" headers.
    request.headers.push_back({"Content-Type", "application/json"});
}

AlertsResult list_alerts(const ApiClient& client) {
    return fetch_api_json<std::vector<Alert>>(client, client.get("/api/alerts"));
}

AlertResult create_alert(const ApiClient& client, const AlertRuleRequest& rule) {
    auto request = client.post("/api/alerts");
    alert_rule_request_body(request, rule);
    return fetch_api_json<Alert>(client, std::move(request));
}

AlertResult update_alert(const ApiClient& client, std::string_view id, const AlertRuleRequest& rule) {
    // The rule goes out whole, not just the changed fields. To keep the options it does not touch,
    // a caller starts from AlertRuleRequest::from_alert.
    auto request = client.patch(alert_path(id));
    alert_rule_request_body(request, rule);
    return fetch_api_json<Alert>(client, std::move(request));
}

AlertDoneResult delete_alert(const ApiClient& client, std::string_view id) {
    return send_status_only(client, client.delete_(alert_path(id)));
}

AlertLogsResult list_alert_logs(const ApiClient& client) {
    return fetch_api_json<std::vector<AlertLog>>(client, client.get("/api/alerts/logs"));
}

AlertDoneResult clear_alert_logs(const ApiClient& client) { return send_status_only(client, client.delete_("/api/alerts/logs")); }

AlertDoneResult clear_alert_logs_job(const ApiClient& client) { return clear_alert_logs(client); }

AlertDoneResult save_alert_job(const AlertRuleRequest& rule, const std::optional<std::string>& editing_id,
                               const ApiClient& client) {
    // Presence of the id decides, not its text: an empty but present id still means update. Both
    // branches have the type AlertResult, so one expression can hold either.
    ORVANE_TRY(editing_id ? update_alert(client, *editing_id, rule) : create_alert(client, rule));
    return {};
}

AlertResult update_alert_job(const std::string& id, const AlertRuleRequest& rule, const ApiClient& client) {
    return update_alert(client, id, rule);
}

AlertDoneResult delete_alert_job(const std::string& id, const ApiClient& client) { return delete_alert(client, id); }

FetchAlertsOutcome fetch_alerts_job(const ApiClient& client) {
    // The requests run one after the other, so the job may last as long as both together. The
    // lists show two moments: a rule that fires in between can appear in the logs while `alerts`
    // still holds its earlier state.
    AlertsResult alerts = list_alerts(client);
    AlertLogsResult logs = list_alert_logs(client);
    return {std::move(alerts), std::move(logs)};
}

platform::runtime::JoinHandle<AlertDoneResult> spawn_clear_alert_logs(platform::runtime::Runtime& runtime, ApiClient client) {
    return runtime.spawn_blocking([client = std::move(client)] { return clear_alert_logs_job(client); });
}

platform::runtime::JoinHandle<AlertDoneResult> spawn_save_alert(platform::runtime::Runtime& runtime, AlertRuleRequest rule,
                                                                std::optional<std::string> editing_id, ApiClient client) {
    // The closure owns rule, id and client, so the references save_alert_job takes stay valid on
    // the pool thread after the caller's objects are gone.
    return runtime.spawn_blocking([rule = std::move(rule), editing_id = std::move(editing_id), client = std::move(client)] {
        return save_alert_job(rule, editing_id, client);
    });
}

platform::runtime::JoinHandle<AlertResult> spawn_update_alert(platform::runtime::Runtime& runtime, std::string id,
                                                              AlertRuleRequest rule, ApiClient client) {
    return runtime.spawn_blocking(
        [id = std::move(id), rule = std::move(rule), client = std::move(client)] { return update_alert_job(id, rule, client); });
}

platform::runtime::JoinHandle<AlertDoneResult> spawn_delete_alert(platform::runtime::Runtime& runtime, std::string id,
                                                                  ApiClient client) {
    return runtime.spawn_blocking([id = std::move(id), client = std::move(client)] { return delete_alert_job(id, client); });
}

platform::runtime::JoinHandle<FetchAlertsOutcome> spawn_fetch_alerts(platform::runtime::Runtime& runtime, ApiClient client) {
    return runtime.spawn_blocking([client = std::move(client)] { return fetch_alerts_job(client); });
}

std::string alert_error_text(const AppError& error) {
    if (error.is(AppError::Kind::Auth) || (error.is(AppError::Kind::Api) && error.status == 401)) {
        return std::string(kSessionExpiredText);
    }
    return error.to_string();
}

bool save_may_have_landed(const AppError& error) {
    // For an answer with a status, 503 gives true and 404 gives false.
    if (error.is(AppError::Kind::Api)) return error.status >= 500;
    // Kinds not named here count as possibly stored, so a kind added to AppError gives true unless
    // it is excluded here.
    return !error.is(AppError::Kind::Auth) && !error.is(AppError::Kind::TokenExpired);
}

std::string alert_job_failure_text(std::string_view action, const platform::runtime::JoinError& failure) {
    return fmt::format("{} failed: {}", action, failure.message);
}

}  // namespace orvane::data
