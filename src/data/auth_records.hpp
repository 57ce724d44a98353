// The signed-in session as stored, the sign-in and refresh bodies, and the service's sign-in
// and refresh answer in its two shapes (flat, or nested under "session" and "user"). Their JSON
// descriptions are in auth_records_json.hpp, for the sources that read or write them.
#pragma once

#include "platform/json/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

namespace json = platform::json;

struct AuthSession {
    std::string user_id;
    std::string email;
    std::string access_token;
    std::string refresh_token;
    std::optional<std::int64_t> expires_at;  // Unix seconds
    std::optional<std::string> name;
    std::optional<std::string> avatar_url;

    // Compact for the credential manager, indented for the session file; every key written.
    std::string to_compact() const;
    std::string to_pretty() const;
    static json::Result<AuthSession> deserialize(std::string_view text);
    bool operator==(const AuthSession&) const = default;
};

struct LoginRequest {
    std::string email;
    std::string password;
    std::string body() const;
};

struct RefreshRequest {
    std::string refresh_token;
    std::string body() const;
};

struct AuthResponseSessionUser {
    std::optional<std::string> id;
    std::optional<std::string> email;
    std::optional<json::Value> user_metadata;
    bool operator==(const AuthResponseSessionUser&) const = default;
};

struct AuthResponseSession {
    std::optional<std::string> access_token;
    std::optional<std::string> refresh_token;
    std::optional<std::int64_t> expires_at;
    std::optional<AuthResponseSessionUser> user;
    bool operator==(const AuthResponseSession&) const = default;
};

struct AuthResponse {
    bool success = false;
    std::optional<std::string> user_id;
    std::optional<std::string> email;
    std::optional<std::string> access_token;
    std::optional<std::string> refresh_token;
    std::optional<std::int64_t> expires_at;
    std::optional<std::string> error;
    std::optional<std::string> message;
    std::optional<bool> expired;
    std::optional<std::string> name;
    std::optional<std::string> avatar_url;
    std::optional<AuthResponseSession> session;

    static json::Result<AuthResponse> deserialize(std::string_view text);
    bool operator==(const AuthResponse&) const = default;

    // A field from either shape: the top-level value whenever it is present (even empty), else
    // the nested one. Owned copies; none when neither shape carries the value.
    std::optional<std::string> resolved_user_id() const;
    std::optional<std::string> resolved_email() const;
    std::optional<std::string> resolved_access_token() const;
    std::optional<std::string> resolved_refresh_token() const;
    // Nested: the user's metadata "name" (a string), or "full_name" when "name" is missing.
    std::optional<std::string> resolved_name() const;
    std::optional<std::string> resolved_avatar_url() const;
};

// The session after a successful refresh answer, built over the previous one field by field (the
// answer's value first, then the previous value; a name or picture only when not empty). None when
// the answer carries no access token in either shape.
std::optional<AuthSession> session_from_refresh(const AuthResponse& answer, const AuthSession& previous);

}  // namespace orvane::data
