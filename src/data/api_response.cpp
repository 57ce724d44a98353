#include "src/data/api_response.hpp"

namespace orvane::data {

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c == 0xE0) { length = 3; low = 0xA0; }
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) length = 3;
        else if (c == 0xED) { length = 3; high = 0x9F; }
        else if (c == 0xF0) { length = 4; low = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) length = 4;
        else if (c == 0xF4) { length = 4; high = 0x8F; }
        // Take the longest valid prefix of the sequence; a broken sequence becomes one U+FFFD.
        std::size_t k = 1;
        if (length > 0) {
            while (k < static_cast<std::size_t>(length) && i + k < n) {
                const unsigned char b = p[i + k];
                const unsigned char lo = k == 1 ? low : 0x80;
                const unsigned char hi = k == 1 ? high : 0xBF;
                if (b < lo || b > hi) break;
                ++k;
            }
        }
        if (length > 0 && k == static_cast<std::size_t>(length)) {
            out.append(bytes.data() + i, k);
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += k;
    }
    return out;
}

bool looks_like_html(std::string_view body) {
    std::size_t start = 0;
    while (start < body.size() && (body[start] == ' ' || body[start] == '\t' || body[start] == '\n' ||
                                   body[start] == '\r' || body[start] == '\f' || body[start] == '\v')) {
        ++start;
    }
    const std::string_view rest = body.substr(start);
    return rest.starts_with("<!doctype") || rest.starts_with("<html");
}

tl::expected<void, AppError> interpret_status_only(std::uint16_t status, std::string_view body_bytes) {
    if (status >= 200 && status <= 299) return {};
    return tl::unexpected(AppError::api(status, lossy_utf8(body_bytes)));
}

}  // namespace orvane::data
