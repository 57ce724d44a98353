// What the network layer needs to know about an address before it sends anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

namespace platform::net {

struct UrlParts {
    std::string scheme;  // lower case: "http", "https", "ws", "wss"
    std::string host;    // without brackets for IPv6
    std::uint16_t port = 0;
    std::string target;  // path and query, at least "/"
};

// Splits an absolute URL; the error text says what is wrong with it.
tl::expected<UrlParts, std::string> parse_url(std::string_view url);

// 127.0.0.0/8, ::1 and "localhost".
bool is_loopback_host(std::string_view host);

// Every byte but the unreserved ones (letters, digits, "-", "_", ".", "~") as "%XX": safe in a
// path segment or a query value.
std::string percent_encode(std::string_view text);

// application/x-www-form-urlencoded text: letters, digits, "-", "_", ".", "*" as they are, a space
// as "+", every other byte as "%XX".
std::string form_encode(std::string_view text);

// application/x-www-form-urlencoded text decoded: "+" is a space, "%XX" its byte; a "%" without
// two hex digits stays as it is.
std::string form_decode(std::string_view text);

// `url` without the slashes it ends with: the base that paths are joined to.
constexpr std::string_view trim_trailing_slashes(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return url;
}

// `base` and `path` with one slash between them, whether or not `base` ends with slashes and
// `path` starts with one: ("https://a.example/", "api/x") -> "https://a.example/api/x".
std::string join_url(std::string_view base, std::string_view path);

// Whether a token, password or key may travel to this URL: always over TLS (https, wss), over
// plain http or ws only to a loopback host.
bool may_carry_secret(std::string_view url);

}  // namespace platform::net
