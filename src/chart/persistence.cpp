#include "src/chart/persistence.hpp"

namespace orvane::chart {

namespace {

bool is_ascii_safe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool is_continuation_byte(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string chart_layout_path_part(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (is_ascii_safe(c)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out.push_back('_');
        // The rest of a multi-byte character adds nothing more.
        if (c >= 0xC0) {
            while (i + 1 < text.size() && is_continuation_byte(static_cast<unsigned char>(text[i + 1]))) ++i;
        }
    }
    return out;
}

std::filesystem::path chart_layout_path(const std::filesystem::path& base, std::string_view exchange,
                                        std::string_view symbol, std::string_view timeframe) {
    return base / "charts" / chart_layout_path_part(exchange) / chart_layout_path_part(symbol) /
           (chart_layout_path_part(timeframe) + ".json");
}

}  // namespace orvane::chart
