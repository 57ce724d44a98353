/*
 * Wraps finished JSON text in a response with a JSON content type, and builds string literals by
 * appending to an empty buffer.
 */
#include "tools/common/json_answer.hpp"

#include "platform/json/writer.hpp"

namespace orvane::tools {

platform::net::ServerResponse json_answer(std::uint16_t status, std::string body) {
    return {.status = status, .headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
}

std::string json_quoted(std::string_view text) {
    std::string out;
    platform::json::write_string(out, text);
    return out;
}

}  // namespace orvane::tools
