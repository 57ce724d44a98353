// JSON answers of the local doubles. Any text a client sent (an id, a feed name, an op) goes
// into an answer through `json_quoted`, the JSON writer's string form, so a quote or a backslash in
// it cannot break the answer.
#pragma once

#include "platform/net/loopback_server.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::tools {

// An answer of `status` whose body is the JSON text `body`.
platform::net::ServerResponse json_answer(std::uint16_t status, std::string body);

// `text` as a JSON string literal, quoted and escaped.
std::string json_quoted(std::string_view text);

}  // namespace orvane::tools
