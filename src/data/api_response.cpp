/*
 * Turns the raw bytes of an HTTP answer into text that can be shown or parsed, and judges an
 * answer by its status alone. The text conversion is shared: the status check uses it for its
 * error text, and the header's envelope reading runs it before parsing and before the HTML test.
 */
#include "src/data/api_response.hpp"

#include "platform/rope/utf8.hpp"
#include "platform/text/ascii.hpp"

namespace orvane::data {

std::string lossy_utf8(std::string_view bytes) {
    namespace utf8 = platform::rope::utf8;
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        // A broken sequence becomes one U+FFFD for its longest valid start.
        const utf8::SequenceCheck sequence = utf8::check_sequence(bytes, at);
        if (sequence.well_formed()) {
            out.append(bytes.substr(at, sequence.valid));
        } else {
            utf8::encode(utf8::replacement_character, out);
        }
        // Advances past good and broken sequences alike, so the loop ends only if the check counts
        // at least one byte for a broken one.
        at += sequence.valid;
    }
    return out;
}

bool looks_like_html(std::string_view body) {
    const std::string_view rest = platform::text::trim_ascii(body);
    return rest.starts_with("<!doctype") || rest.starts_with("<html");
}

tl::expected<void, AppError> interpret_status_only(std::uint16_t status, std::string_view body_bytes) {
    // Redirects fail here too: 204 succeeds, 302 becomes an Api error.
    if (status >= 200 && status <= 299) return {};
    return tl::unexpected(AppError::api(status, lossy_utf8(body_bytes)));
}

}  // namespace orvane::data
