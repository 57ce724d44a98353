// The standard reason phrases of HTTP status codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// "Not Found" for 404; none for a code without a registered phrase.
std::optional<std::string_view> reason_phrase(std::uint16_t status);

// The status as its number, a blank and its reason phrase ("500 Internal Server Error"), or
// "<unknown status code>" in place of the phrase ("599 <unknown status code>").
std::string status_text(std::uint16_t status);

}  // namespace platform::net
