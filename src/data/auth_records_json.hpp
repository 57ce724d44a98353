// The JSON descriptions of the session and sign-in records, for the sources that read or write
// them; the records are in auth_records.hpp.
#pragma once

#include "platform/json/json.hpp"
#include "src/data/auth_records.hpp"

namespace orvane::data {

// One description serves both directions: to_compact and to_pretty write by it and deserialize
// reads by it, so a required key renamed here no longer matches sessions stored before.
inline auto json_schema(json::tag<AuthSession>) {
    using S = AuthSession;
    // The four text keys must be there for a stored session to read; one without expiry, name or
    // picture still reads and leaves those members unset.
    return json::record<S>("AuthSession", json::required("user_id", &S::user_id), json::required("email", &S::email),
                           json::required("access_token", &S::access_token), json::required("refresh_token", &S::refresh_token),
                           json::optional("expires_at", &S::expires_at), json::optional("name", &S::name),
                           json::optional("avatar_url", &S::avatar_url));
}

inline auto json_schema(json::tag<LoginRequest>) {
    // The quoted keys are what goes into the request body, so renaming a member changes nothing
    // for the service, while changing a key does.
    return json::record<LoginRequest>("LoginRequest", json::required("email", &LoginRequest::email),
                                      json::required("password", &LoginRequest::password));
}

inline auto json_schema(json::tag<RefreshRequest>) {
    return json::record<RefreshRequest>("RefreshRequest", json::required("refresh_token", &RefreshRequest::refresh_token));
}

// In the array form every value must be given (the user's metadata excepted).
inline auto json_schema(json::tag<AuthResponseSessionUser>) {
    using U = AuthResponseSessionUser;
    // The metadata is held as a raw JSON value, so its shape is checked only where resolved_name
    // and metadata_text look into it.
    return json::record<U>("AuthResponseSessionUser", json::optional("id", &U::id).required_in_array(),
                           json::optional("email", &U::email).required_in_array(),
                           json::optional("user_metadata", &U::user_metadata));
}

inline auto json_schema(json::tag<AuthResponseSession>) {
    using S = AuthResponseSession;
    // A session object without a user still reads; nested_user then gives null, and the id and
    // email come from the top level or not at all.
    return json::record<S>("AuthResponseSession", json::optional("access_token", &S::access_token).required_in_array(),
                           json::optional("refresh_token", &S::refresh_token).required_in_array(),
                           json::optional("expires_at", &S::expires_at).required_in_array(),
                           json::optional("user", &S::user).required_in_array());
}

inline auto json_schema(json::tag<AuthResponse>) {
    using R = AuthResponse;
    // An answer object must have only "success": {"success": false, "error": "x"} reads with the
    // other members unset, while {} fails although the member defaults to false.
    return json::record<R>(
        "AuthResponse", json::required("success", &R::success), json::optional("user_id", &R::user_id).required_in_array(),
        json::optional("email", &R::email).required_in_array(),
        json::optional("access_token", &R::access_token).required_in_array(),
        json::optional("refresh_token", &R::refresh_token).required_in_array(),
        json::optional("expires_at", &R::expires_at).required_in_array(), json::optional("error", &R::error).required_in_array(),
        json::optional("message", &R::message).required_in_array(), json::optional("expired", &R::expired).required_in_array(),
        json::optional("name", &R::name).required_in_array(), json::optional("avatar_url", &R::avatar_url).required_in_array(),
        json::optional("session", &R::session).required_in_array());
}

}  // namespace orvane::data
