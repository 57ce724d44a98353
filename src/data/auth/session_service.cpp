/*
 * Runs the blocking account calls that start, renew, check and end a session, and keeps the
 * client's session in step with their results. Requests share one builder, and the answers are
 * turned into typed errors or a session that is then stored in the client. Restoring a session and
 * checking a refused one both lead to the same refresh, and the kind of its error decides what
 * follows: an expired token ends the session, while a network or server failure keeps it. The
 * spawn functions run the same work on the runtime's blocking pool.
 */
#include "src/data/auth/session_service.hpp"

#include "platform/expected/try.hpp"
#include "platform/log/log.hpp"
#include "platform/runtime/jobs.hpp"
#include "platform/time/time.hpp"


namespace orvane::data {

namespace {

constexpr std::string_view kSessionServiceLog = "orvane::data::auth";

// Builds a POST without a body, which is all that logout needs; the refresh and login calls add
// theirs through with_json_body.
platform::net::HttpRequest account_post(const ApiClient& client, std::string url) {
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers.push_back({"Origin", client.base_url()});
    // Refresh tokens and passwords travel in the body: TLS, or plain http to loopback only.
    request.carries_secret = true;
    return request;
}

// Appends the content type without looking for an earlier one, so call it once per request.
platform::net::HttpRequest with_json_body(platform::net::HttpRequest request, std::string body) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = std::move(body);
    return request;
}

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

}  // namespace

// The error kind matters to the callers, which drop the session on TokenExpired but not on the
// rest. So 400, 401 and 403 become TokenExpired, while 503 becomes an Api error and a failed
// connection a network error, neither of which says anything about the token.
tl::expected<AuthResponse, AppError> send_refresh_request(const ApiClient& client, std::string url, const RefreshRequest& body) {
    // The address is copied into the request because the parser needs it again below.
    auto response = client.http().send_blocking(with_json_body(account_post(client, url), body.body()));
    if (!response) {
        if (response.error().kind == platform::net::HttpError::Kind::body) {
            return tl::unexpected(AppError::auth(response.error().message));
        }
        return tl::unexpected(AppError::network(response.error().message));
    }
    const std::uint16_t status = response->status;
    if (status == 400 || status == 401 || status == 403) return tl::unexpected(AppError::token_expired());
    if (status >= 500 && status <= 599) {
        platform::log::warn(kSessionServiceLog, "Vandrel refresh API returned {}", status);
        return tl::unexpected(AppError::api(status, "proxy unavailable"));
    }
    // Leaves the statuses not handled above, such as 404; the body becomes the error text.
    if (!is_success(status)) return tl::unexpected(AppError::api(status, lossy_utf8(response->body)));
    return parse_auth_response(response->body, status, url);
}

// Unlike a refresh, a 4xx status is not an error at this point: the answer goes to the parser
// together with its status, as wrong credentials do not mean an expired session.
tl::expected<AuthResponse, AppError> send_login_request(const ApiClient& client, std::string url, const LoginRequest& body) {
    auto response = client.http().send_blocking(with_json_body(account_post(client, url), body.body()));
    if (!response) return tl::unexpected(AppError::network(response.error().message));
    const std::uint16_t status = response->status;
    if (status >= 500 && status <= 599) return tl::unexpected(AppError::api(status, "proxy unavailable"));
    return parse_auth_response(response->body, status, url);
}

tl::expected<platform::net::HttpResponse, platform::net::HttpError> send_logout_request(const ApiClient& client,
                                                                                        std::string url) {
    return client.http().send_blocking(account_post(client, std::move(url)));
}

// For callers that carry on after a failed store: the sign-in or refresh still counts as a
// success, and the failure is just logged.
void log_persistence_failure(const AppError& error) {
    platform::log::warn(kSessionServiceLog, "session stored in memory but persistence failed: {}", error.to_string());
}

AppError sign_in_timeout_error() { return AppError::auth("Timed out waiting for sign in"); }

// Trades the refresh token of the current session for a new session and stores it. When the
// service refuses by status, such as 401, the session is left in place and clearing it is up to
// the caller.
tl::expected<AuthSession, AppError> refresh_session(ApiClient& client) {
    auth_base_url(client);
    auto previous = client.session();
    if (!previous) return tl::unexpected(AppError::auth("No session to refresh"));
    ORVANE_TRY_BIND(auto answer, send_refresh_request(client, client.base_url() + "/api/auth/refresh",
                                                      RefreshRequest{previous->refresh_token}));
    // A parsed answer can still report failure. A missing expired field counts as false, which
    // gives an Auth error and leaves the session alone.
    if (!answer.success) {
        if (answer.expired.value_or(false)) {
            // A sign-in while the refresh was on its way is not the session that expired.
            client.clear_session_if_current(*previous);
            return tl::unexpected(AppError::token_expired());
        }
        return tl::unexpected(AppError::auth(answer.error.value_or("Token refresh failed")));
    }
    // The previous session is passed along with the answer, and a result without a session is
    // reported as a missing access token.
    auto next = session_from_refresh(answer, *previous);
    if (!next) return tl::unexpected(AppError::auth("Missing access_token in refresh response"));
    if (auto stored = client.store_session(*next); !stored) log_persistence_failure(stored.error());
    return std::move(*next);
}

tl::expected<AuthSession, AppError> login_with_password(ApiClient& client, std::string email, std::string password) {
    auth_base_url(client);
    ORVANE_TRY_BIND(auto answer, send_login_request(client, client.base_url() + "/api/auth/login",
                                                    LoginRequest{std::move(email), std::move(password)}));
    if (!answer.success) return tl::unexpected(AppError::auth(answer.error.value_or("Login failed")));
    // Only the top-level fields count for a password sign-in.
    if (!answer.user_id) return tl::unexpected(AppError::auth("Missing user_id in login response"));
    // These checks come before anything is stored, so an incomplete answer leaves the client's
    // earlier session untouched.
    if (!answer.email) return tl::unexpected(AppError::auth("Missing email in login response"));
    if (!answer.access_token) return tl::unexpected(AppError::auth("Missing access_token in login response"));
    if (!answer.refresh_token) return tl::unexpected(AppError::auth("Missing refresh_token in login response"));
    // An empty name or avatar address is kept as absent. The expiry may be absent too, in which
    // case restore_session refreshes the session when it next loads it.
    AuthSession session{
        .user_id = std::move(*answer.user_id),
        .email = std::move(*answer.email),
        .access_token = std::move(*answer.access_token),
        .refresh_token = std::move(*answer.refresh_token),
        .expires_at = answer.expires_at,
        .name = answer.name && !answer.name->empty() ? answer.name : std::nullopt,
        .avatar_url = answer.avatar_url && !answer.avatar_url->empty() ? answer.avatar_url : std::nullopt,
    };
    if (auto stored = client.store_session(session); !stored) log_persistence_failure(stored.error());
    return session;
}

// Blocks until the service has answered or the call has failed, so the local session stays in
// place until then.
void logout(ApiClient& client) {
    // The answer, whatever it is, changes nothing: the session is cleared here regardless.
    (void)send_logout_request(client, client.base_url() + "/api/auth/logout");
    client.clear_session();
}

// Tells a refused token from other failures: an Api error with status 401 counts, one with 403 or
// 503 does not, and neither does a network error.
bool is_session_refusal(const AppError& error) {
    return error.is(AppError::Kind::TokenExpired) ||
           ((error.is(AppError::Kind::Api) || error.is(AppError::Kind::Auth)) && error.status == 401);
}

// Finds out whether a refused session can go on, trying the stored session before asking the
// service.
SessionCheck check_refused_session(ApiClient& client) {
    auto in_memory = client.session();
    auto stored = client.session_store().load();
    // If memory holds token A and storage holds B, B is taken over without a request; it goes to
    // memory alone, as it is already stored. Should B be refused too, the next check finds both
    // equal and refreshes. A failed load counts as nothing stored.
    if (stored && *stored && (!in_memory || (*stored)->access_token != in_memory->access_token)) {
        platform::log::info(kSessionServiceLog, "session: taking over the stored session of {}", (*stored)->email);
        client.set_session_in_memory(std::move(**stored));
        return SessionCheck::renewed;
    }
    // With no session in memory, a stored one would have been taken over above, so there is
    // nothing left to renew.
    if (!in_memory) return SessionCheck::ended;
    auto refreshed = refresh_session(client);
    if (refreshed) {
        platform::log::info(kSessionServiceLog, "session: access token refused, refreshed for {}", refreshed->email);
        return SessionCheck::renewed;
    }
    if (refreshed.error().is(AppError::Kind::TokenExpired)) {
        // Another session taken while the service was asked (a new sign-in) is not the one refused.
        if (auto now = client.session(); now && now->access_token != in_memory->access_token) {
            return SessionCheck::renewed;
        }
        // The refresh may already have cleared the session, which also leads here. Clearing is
        // tied to the session read at the start, so a newer one survives.
        platform::log::warn(kSessionServiceLog, "session: token refused by the service, clearing session");
        client.clear_session_if_current(*in_memory);
        return SessionCheck::ended;
    }
    platform::log::warn(kSessionServiceLog, "session: token refused, refresh failed ({}), keeping session",
                        refreshed.error().to_string());
    // The service gave no verdict on the session, so it stays in place and a later check can try
    // again.
    return SessionCheck::unknown;
}

// The time is in Unix seconds; without an argument the system clock is used.
std::optional<AuthSession> restore_session(ApiClient& client, std::optional<std::int64_t> now_seconds) {
    platform::log::info(kSessionServiceLog, "Attempting to restore session from storage...");
    auto loaded = client.session_store().load();
    if (!loaded) {
        platform::log::error(kSessionServiceLog, "CRITICAL: failed to load stored session: {}", loaded.error().to_string());
        platform::log::error(kSessionServiceLog, "Session persistence is broken! User will need to re-login.");
        return std::nullopt;
    }
    // The outer level says whether loading worked, the inner one whether a session was there.
    if (!*loaded) {
        platform::log::debug(kSessionServiceLog, "no stored session found in keyring or file");
        return std::nullopt;
    }
    AuthSession stored = std::move(**loaded);
    platform::log::info(kSessionServiceLog, "Session loaded from storage for user: {}, user_id: {}", stored.email,
                        stored.user_id);
    // Must come before the refresh, which reads the session from the client. It is passed without
    // a move because it may still be returned below.
    client.set_session_in_memory(stored);
    auth_base_url(client);

    const std::int64_t now = now_seconds.value_or(static_cast<std::int64_t>(platform::time::unix_seconds()));
    // A session is used as it is only when more than the margin remains: exactly the margin left,
    // a past expiry or none at all leads to a refresh. Testing against now first means the
    // subtraction runs on a future expiry alone.
    if (stored.expires_at && *stored.expires_at > now && *stored.expires_at - now > kSessionRefreshMarginSeconds) {
        platform::log::info(kSessionServiceLog, "session token still valid (expires in {}s), skipping aggressive refresh",
                            *stored.expires_at - now);
        return stored;
    }
    auto refreshed = refresh_session(client);
    if (refreshed) {
        platform::log::info(kSessionServiceLog, "session restored & refreshed for {}", refreshed->email);
        return std::move(*refreshed);
    }
    if (refreshed.error().is(AppError::Kind::TokenExpired)) {
        platform::log::warn(kSessionServiceLog, "session expired or invalid ({}), clearing session",
                            refreshed.error().to_string());
        client.clear_session();
        return std::nullopt;
    }
    platform::log::warn(kSessionServiceLog, "session refresh failed due to network/server ({}), keeping stored session",
                        refreshed.error().to_string());
    // The token returned here may be past its expiry; a user who starts offline still keeps the
    // session.
    return stored;
}

// The job owns its client, so the caller's may go away before it ends. The lambda is mutable
// because the restore changes the client.
platform::runtime::JoinHandle<std::optional<AuthSession>> spawn_restore_session(ApiClient client) {
    return platform::runtime::spawn_blocking(platform::runtime::http_runtime(),
                                             [client = std::move(client)]() mutable { return restore_session(client); });
}

platform::runtime::JoinHandle<tl::expected<AuthSession, AppError>> spawn_login_with_password(ApiClient client, std::string email,
                                                                                             std::string password) {
    // The e-mail and password are moved on out of the lambda, so it is good for one run.
    return platform::runtime::spawn_blocking(
        platform::runtime::http_runtime(),
        [client = std::move(client), email = std::move(email), password = std::move(password)]() mutable {
            return login_with_password(client, std::move(email), std::move(password));
        });
}

platform::runtime::JoinHandle<void> spawn_logout(ApiClient client) {
    return platform::runtime::spawn_blocking(platform::runtime::http_runtime(),
                                             [client = std::move(client)]() mutable { logout(client); });
}

platform::runtime::JoinHandle<SessionCheck> spawn_check_refused_session(ApiClient client) {
    return platform::runtime::spawn_blocking(platform::runtime::http_runtime(),
                                             [client = std::move(client)]() mutable { return check_refused_session(client); });
}

}  // namespace orvane::data
