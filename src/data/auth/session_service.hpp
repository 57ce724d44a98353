// The four operations on the trader's session that talk to the service's account endpoints:
// restore at start-up, refresh, password sign-in and sign-out.
//
// Each sends at most one POST and blocks its thread until the answer is read (the client's 30 s
// time-out is the only limit), so none may run on the UI thread or a runtime worker: the main
// view runs restore and sign-out as blocking jobs, the login page the password sign-in on its
// background executor. The client's in-memory session and the stored session are kept in step
// through `ApiClient::store_session` and `ApiClient::clear_session`.
// Log target: orvane::data::auth.
#pragma once

#include "platform/net/http_transport.hpp"
#include "platform/runtime/join_handle.hpp"
#include "src/data/app_error.hpp"
#include "src/data/auth_records.hpp"
#include "src/data/client.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

// What the trader reads where a call was refused for an expired or refused session.
inline constexpr std::string_view kSessionExpiredText = "Session expired. Sign in again.";

// A stored session is used without a refresh while it expires more than this many seconds ahead.
inline constexpr std::int64_t kSessionRefreshMarginSeconds = 300;

// The stored session, refreshed first when it expires within the margin (or has no expiry). A
// refused refresh clears it; a refresh that fails otherwise keeps it. Never an error.
// `now_seconds` stands in for the clock (Unix seconds) in tests.
std::optional<AuthSession> restore_session(ApiClient& client, std::optional<std::int64_t> now_seconds = std::nullopt);

tl::expected<AuthSession, AppError> refresh_session(ApiClient& client);
tl::expected<AuthSession, AppError> login_with_password(ApiClient& client, std::string email, std::string password);
// Tells the service, ignores its answer, and clears the session whatever happened.
void logout(ApiClient& client);

// Whether a failed call that carried the session's token says the service refused the token
// (an answer with status 401, whether it reads as an API error or as the account summary's
// authentication error, or a refresh reported expired). A time-out, a transport failure or a 5xx
// is no refusal.
bool is_session_refusal(const AppError& error);

// What a refused token says of the session once the service is asked again.
enum class SessionCheck : std::uint8_t {
    renewed,  // another access token was obtained (or another part of the program already got one)
    ended,    // the refresh token is refused too: the session is cleared, as a sign-out clears it
    unknown,  // the service could not be asked (network, 5xx): the session is kept
};

// A call was refused the access token: the session ends only when its refresh token is refused
// too. A stored session whose access token differs from the one in memory (the market-data
// gateway refreshed it meanwhile) is taken over without a request.
SessionCheck check_refused_session(ApiClient& client);

// The same three as jobs on the process-wide runtime's blocking pool, each owning its copy of the
// client until it ends (a dropped handle lets a started job finish and discards its result).
platform::runtime::JoinHandle<std::optional<AuthSession>> spawn_restore_session(ApiClient client);
platform::runtime::JoinHandle<tl::expected<AuthSession, AppError>> spawn_login_with_password(ApiClient client, std::string email,
                                                                                             std::string password);
platform::runtime::JoinHandle<void> spawn_logout(ApiClient client);
platform::runtime::JoinHandle<SessionCheck> spawn_check_refused_session(ApiClient client);

tl::expected<AuthResponse, AppError> send_refresh_request(const ApiClient& client, std::string url, const RefreshRequest& body);
tl::expected<AuthResponse, AppError> send_login_request(const ApiClient& client, std::string url, const LoginRequest& body);
tl::expected<platform::net::HttpResponse, platform::net::HttpError> send_logout_request(const ApiClient& client, std::string url);

// Warning "session stored in memory but persistence failed: {}".
void log_persistence_failure(const AppError& error);
// `AppError::Auth` "Timed out waiting for sign in".
AppError sign_in_timeout_error();

}  // namespace orvane::data
