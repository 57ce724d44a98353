/*
 * Scans a header list front to back, ignoring ASCII case; the returned view points into the list
 * and is valid only while that entry is unchanged.
 */
#include "platform/net/http_types.hpp"

#include "platform/text/ascii.hpp"

namespace platform::net {

bool header_name_equals(std::string_view a, std::string_view b) { return platform::text::equals_ignoring_ascii_case(a, b); }

std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name) {
    for (const auto& header : headers) {
        if (header_name_equals(header.name, name)) return std::string_view(header.value);
    }
    return std::nullopt;
}

}  // namespace platform::net
