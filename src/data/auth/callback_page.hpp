// The page the local sign-in server shows the browser when the hand-off ends, and the texts it is
// built from.
#pragma once

#include "platform/net/http_types.hpp"

#include <string>
#include <string_view>

namespace orvane::data {

enum class CallbackOutcome { success, failure };

// The origin the browser is sent to and the page links to: the base address trimmed of white
// space and trailing slashes, or the maker's web origin when nothing is left.
std::string auth_web_origin(std::string_view base_url);

// "&", "<", ">", the double quote and the apostrophe as entities.
std::string html_escape(std::string_view text);

// The hand-off page: on success the e-mail (when not empty), on failure the message.
std::string render_callback_page(std::string_view web_origin, CallbackOutcome outcome, std::string_view email,
                                 std::string_view message);

// The cross-origin headers of every answer of the local server: only the service's own origin
// may read them.
platform::net::HttpHeaders callback_cors_headers(std::string_view allowed_origin);

// "scheme://host[:port]" of an address, or the text unchanged when it does not parse.
std::string origin_of(std::string_view url);

}  // namespace orvane::data
