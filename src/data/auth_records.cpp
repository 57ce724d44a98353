/*
 * Settles the service's sign-in or refresh answer, whose values may sit at the top level or under
 * the nested session and user, into single values, and merges a refresh answer into the session
 * held so far. session_from_refresh reads its text values through the resolved methods, which
 * reach the nested user through two local helpers. Nothing here keeps state or sends a request;
 * the text conversions at the end rest on the JSON descriptions.
 */
#include "src/data/auth_records.hpp"

#include "src/data/auth_records_json.hpp"

namespace orvane::data {

namespace {

// The pointer leads into the answer itself, so it holds only while that answer lives unchanged.
const AuthResponseSessionUser* nested_user(const AuthResponse& answer) {
    if (!answer.session || !answer.session->user) return nullptr;
    return &*answer.session->user;
}

// A missing key and a value that is not a string both give none, but an empty string comes back as
// present.
std::optional<std::string> metadata_text(const AuthResponse& answer, std::string_view key) {
    const auto* user = nested_user(answer);
    if (user == nullptr || !user->user_metadata || !user->user_metadata->is_object()) return std::nullopt;
    const json::Value* value = user->user_metadata->find(key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return *value->as_string();
}

}  // namespace

std::optional<std::string> AuthResponse::resolved_user_id() const {
    if (user_id) return user_id;
    if (const auto* user = nested_user(*this)) return user->id;
    return std::nullopt;
}

std::optional<std::string> AuthResponse::resolved_email() const {
    if (email) return email;
    if (const auto* user = nested_user(*this)) return user->email;
    return std::nullopt;
}

std::optional<std::string> AuthResponse::resolved_access_token() const {
    if (access_token) return access_token;
    if (session) return session->access_token;
    return std::nullopt;
}

std::optional<std::string> AuthResponse::resolved_refresh_token() const {
    if (refresh_token) return refresh_token;
    if (session) return session->refresh_token;
    return std::nullopt;
}

std::optional<std::string> AuthResponse::resolved_name() const {
    if (name) return name;
    const auto* user = nested_user(*this);
    if (user == nullptr || !user->user_metadata || !user->user_metadata->is_object()) return std::nullopt;
    // "full_name" only stands in when "name" is missing altogether, not when it has another type.
    if (user->user_metadata->find("name") != nullptr) return metadata_text(*this, "name");
    // Metadata {"name": 7, "full_name": "x"} never gets here: the line above has already given
    // none for it.
    return metadata_text(*this, "full_name");
}

std::optional<std::string> AuthResponse::resolved_avatar_url() const {
    if (avatar_url) return avatar_url;
    return metadata_text(*this, "avatar_url");
}

std::optional<AuthSession> session_from_refresh(const AuthResponse& answer, const AuthSession& previous) {
    auto access_token = answer.resolved_access_token();
    if (!access_token) return std::nullopt;
    // Starting from a copy keeps the fields the answer leaves out, and the previous session itself
    // stays untouched.
    AuthSession next = previous;
    next.access_token = std::move(*access_token);
    if (auto v = answer.resolved_user_id()) next.user_id = std::move(*v);
    if (auto v = answer.resolved_email()) next.email = std::move(*v);
    if (auto v = answer.resolved_refresh_token()) next.refresh_token = std::move(*v);
    // A top-level 2000 wins over a nested 1000; with neither, the previous expiry stays.
    if (answer.expires_at) {
        next.expires_at = answer.expires_at;
    } else if (answer.session && answer.session->expires_at) {
        next.expires_at = answer.session->expires_at;
    }
    // An empty name counts as not sent: previous "x" and answer "" leave "x".
    if (auto v = answer.resolved_name(); v && !v->empty()) next.name = std::move(*v);
    if (auto v = answer.resolved_avatar_url(); v && !v->empty()) next.avatar_url = std::move(*v);
    return next;
}

std::string AuthSession::to_compact() const { return json::to_text(*this); }

std::string AuthSession::to_pretty() const { return json::to_pretty(*this); }

json::Result<AuthSession> AuthSession::deserialize(std::string_view text) { return json::from_text<AuthSession>(text); }

std::string LoginRequest::body() const { return json::to_text(*this); }

std::string RefreshRequest::body() const { return json::to_text(*this); }

json::Result<AuthResponse> AuthResponse::deserialize(std::string_view text) { return json::from_bytes<AuthResponse>(text); }

}  // namespace orvane::data
