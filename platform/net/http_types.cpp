#include "platform/net/http_types.hpp"

#include <algorithm>

namespace platform::net {

bool header_name_equals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name) {
    for (const auto& header : headers) {
        if (header_name_equals(header.name, name)) return std::string_view(header.value);
    }
    return std::nullopt;
}

}  // namespace platform::net
