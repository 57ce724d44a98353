// Which Vandrel service address the program talks to, and the one rule that decides whether an
// address is usable.
//
// The account, settings and alert calls use `resolve_api_base_url`; the market-data calls and the
// other services on the same origin use `resolve_rest_base_url`, which a second environment
// variable can point elsewhere. Neither caches: each call reads the override, the environment and
// the settings files again, so call them when a request or stream starts, not in a loop.
//
// Threads: every function may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

// The service origin used when none is configured but a session is stored, and the default server
// address of a signed-in trader. A build setting.
inline constexpr std::string_view kDefaultServiceOrigin = "https://api.vandrel.app";
// The maker's public web site: never a service address, and the sign-in page's fallback origin.
inline constexpr std::string_view kMakerWebHost = "vandrel.app";
inline constexpr std::string_view kMakerWebOrigin = "https://vandrel.app";

// The address trimmed of white space and trailing slashes, exactly as written otherwise, when it
// is an absolute http or https URL with a host that is not the maker's web site; else none.
std::optional<std::string> normalize_api_base_url(std::string_view text);

// Why a typed address is not taken, as the settings page shows it beside the field; none when
// `normalize_api_base_url` accepts it or it is empty (no address of the trader's own).
std::optional<std::string> service_address_problem(std::string_view text);

// The override, else ORVANE_API_URL, else the `serverUrl` of "cloud_settings.json",
// "guest_settings.json" and "local_settings.json" in that order; each source only when
// `normalize_api_base_url` accepts it. Empty when none does. A settings file that does not read
// is set aside as `load_settings_file` does.
std::string resolve_api_base_url();

// ORVANE_REST_URL when accepted, else `resolve_api_base_url()`.
std::string resolve_rest_base_url();

// Where a signed-in trader's account, settings and alert calls go while the settings name no
// address: `configured` (the address the client signed in with) when it is accepted, else the
// built-in origin.
std::string signed_in_service_origin(std::string_view configured);

// The origin last accepted by an API client; written only by `ApiClient::set_base_url`.
std::optional<std::string> api_base_override();
void set_api_base_override(std::string origin);
// Empties the override, as at the start of a process. For tests.
void reset_api_base_override_for_tests();

}  // namespace orvane::data
