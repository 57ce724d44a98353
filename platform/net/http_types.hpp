// Header lists shared by the HTTP client and the loopback server.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

struct HttpHeader {
    std::string name;
    std::string value;

    bool operator==(const HttpHeader&) const = default;
};

// In the order sent or received; a name may occur several times.
using HttpHeaders = std::vector<HttpHeader>;

bool header_name_equals(std::string_view a, std::string_view b);

// The first value of `name` (compared without case), or none.
std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name);

}  // namespace platform::net
