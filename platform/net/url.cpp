/*
 * Splits URLs with libcurl's URL parser, encodes and decodes their text, and decides whether a URL
 * may carry a secret. That decision runs the text through the parser first, then judges the scheme
 * and, for plain http or ws, the host. The two encoders share one byte loop and differ in the
 * bytes they keep and in how they write a space. The functions share no mutable state, and parse
 * failures come back as error strings.
 */
#include "platform/net/url.hpp"

#include "platform/text/ascii.hpp"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <memory>

namespace platform::net {

namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Copies the part and frees curl's buffer. A part that is absent and one that cannot be read both
// come back empty, so callers cannot tell them apart.
std::string take_part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
    std::string text(value);
    curl_free(value);
    return text;
}

}  // namespace

tl::expected<UrlParts, std::string> parse_url(std::string_view text) {
    std::unique_ptr<CURLU, UrlHandleDeleter> url(curl_url());
    if (!url) return tl::unexpected(std::string("out of memory"));
    const std::string owned(text);
    // curl needs a terminated string, which a view does not promise, hence the copy. The flag lets
    // through schemes that curl cannot transfer itself; a text with no scheme is still an error.
    const auto rc = curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) return tl::unexpected(std::string(curl_url_strerror(rc)));

    UrlParts parts;
    parts.scheme = platform::text::ascii_lower(take_part(url.get(), CURLUPART_SCHEME));
    const std::string host = take_part(url.get(), CURLUPART_HOST);
    std::string_view host_view = host;
    // curl keeps the brackets of an IPv6 host. Without them "[::1]" becomes "::1", the form that
    // inet_pton accepts in is_loopback_host.
    if (host_view.size() >= 2 && host_view.front() == '[' && host_view.back() == ']') {
        host_view.remove_prefix(1);
        host_view.remove_suffix(1);
    }
    parts.host.assign(host_view.data(), host_view.size());
    // With no flags, curl reports a port only if the URL names one, so the scheme's default is
    // filled in here. For other schemes `parts.port` keeps its initial value.
    const std::string port = take_part(url.get(), CURLUPART_PORT);
    if (!port.empty()) {
        parts.port = static_cast<std::uint16_t>(std::stoi(port));
    } else if (parts.scheme == "https" || parts.scheme == "wss") {
        parts.port = 443;
    } else if (parts.scheme == "http" || parts.scheme == "ws") {
        parts.port = 80;
    }
    parts.target = take_part(url.get(), CURLUPART_PATH);
    if (parts.target.empty()) parts.target = "/";
    const std::string query = take_part(url.get(), CURLUPART_QUERY);
    if (!query.empty()) parts.target += "?" + query;
    if (parts.host.empty()) return tl::unexpected(std::string("URL has no host"));
    return parts;
}

namespace {

// ASCII only: the locale must not decide which bytes pass unencoded.
constexpr bool is_alphanumeric(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Every byte that `keep` refuses as "%XX", a space as `space` when that is given.
template <typename Keep>
std::string encode_bytes(std::string_view text, Keep keep, char space) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type keeps `c >> 4` within 0 to 15 for bytes above 0x7F. For example, '/' is
    // 0x2F and becomes "%2F".
    for (const unsigned char c : text) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ' && space != '\0') {
            out += space;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace

std::string percent_encode(std::string_view text) {
    return encode_bytes(
        text, [](unsigned char c) { return is_alphanumeric(c) || c == '-' || c == '_' || c == '.' || c == '~'; }, '\0');
}

std::string form_encode(std::string_view text) {
    return encode_bytes(
        text, [](unsigned char c) { return is_alphanumeric(c) || c == '-' || c == '_' || c == '.' || c == '*'; }, '+');
}

std::string join_url(std::string_view base, std::string_view path) {
    std::string out(trim_trailing_slashes(base));
    // Paths "x" and "/x" give the same result; an empty path leaves a trailing slash.
    if (!path.starts_with('/')) out += '/';
    out += path;
    return out;
}

std::string form_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            // An escape needs two hex digits after the '%'; otherwise the '%' is kept as it
            // stands, so "%4" and "%zz" pass unchanged while "%41" gives "A".
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool is_loopback_host(std::string_view host) {
    const std::string name = platform::text::ascii_lower(host);
    if (name == "localhost" || name == "localhost.") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

// Fails closed: a text that does not parse or has another scheme gives false.
bool may_carry_secret(std::string_view text) {
    auto url = parse_url(text);
    if (!url) return false;
    if (url->scheme == "https" || url->scheme == "wss") return true;
    if (url->scheme == "http" || url->scheme == "ws") return is_loopback_host(url->host);
    return false;
}

}  // namespace platform::net
