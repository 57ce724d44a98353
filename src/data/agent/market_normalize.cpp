/*
 * Rewrites loosely typed symbols, exchange names and timeframes into fixed forms. The three
 * functions are independent and share no mutable state; each trims its text, applies its own table
 * or rules, and falls back to a default or the cleaned text when nothing matches.
 */
#include "src/data/agent/market_normalize.hpp"

#include "platform/rope/utf8.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

namespace orvane::data::agent {

namespace {

// No entry is the ending of another, so at most one can match and the order does not matter. An
// added entry that breaks this would have to stand after the longer one.
constexpr std::array<std::string_view, 8> kQuoteSuffixes = {"USDT", "USDC", "USD", "BTC", "ETH", "BNB", "EUR", "TRY"};

// Keys are compared with the whole text in lower case. "1M" and "1m" look the same there, so a
// "1m" key would turn months into minutes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTimeframeAliases = {{
    {"60", "1h"},
    {"60m", "1h"},
    {"1hr", "1h"},
    {"1hour", "1h"},
    {"240", "4h"},
    {"240m", "4h"},
    {"4hr", "4h"},
    {"4hour", "4h"},
    {"d", "1d"},
    {"day", "1d"},
    {"daily", "1d"},
    {"1440", "1d"},
    {"w", "1w"},
    {"week", "1w"},
    {"weekly", "1w"},
    {"1mo", "1M"},
    {"month", "1M"},
    {"monthly", "1M"},
}};

using platform::text::ascii_lower;

// Case matters only between "m" and "M". Other text, the empty unit of "4" included, means hours.
std::string_view timeframe_unit(std::string_view unit) {
    if (unit == "m" || unit == "min") return "m";
    if (unit == "M" || unit == "mo" || unit == "MO") return "M";
    if (unit == "d" || unit == "D") return "d";
    if (unit == "w" || unit == "W") return "w";
    if (unit == "s" || unit == "S") return "s";
    return "h";
}

}  // namespace

std::string normalize_market_symbol(std::string_view text) {
    std::string symbol(platform::text::trim(text));
    for (char& c : symbol) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '-' || c == '_') c = '/';
    }
    if (symbol.find('/') != std::string::npos) return symbol;
    for (std::string_view quote : kQuoteSuffixes) {
        // The strict comparison leaves a bare "USDT" alone instead of making "/USDT" of it.
        if (symbol.size() > quote.size() && std::string_view(symbol).ends_with(quote)) {
            return symbol.substr(0, symbol.size() - quote.size()) + "/" + std::string(quote);
        }
    }
    return symbol;
}

std::string normalize_exchange_id(std::string_view text) {
    std::string id;
    for (char c : ascii_lower(platform::text::trim(text))) {
        if (c != ' ' && c != '-' && c != '_') id.push_back(c);
    }
    // Compared after blanks and dashes are gone, so "Binance Futures" and "binance-futures" both
    // arrive here as "binancefutures".
    if (id == "binancefutures" || id == "binanceusdm") return "binanceusdm";
    if (id.empty()) return "binance";
    return id;
}

std::string normalize_timeframe(std::string_view text) {
    const std::string_view trimmed = platform::text::trim(text);
    if (trimmed.empty()) return "1h";
    const std::string lowered = ascii_lower(trimmed);
    for (const auto& [written, code] : kTimeframeAliases) {
        if (lowered == written) return std::string(code);
    }
    // The count is everything before the first letter of any script.
    std::size_t unit_start = trimmed.size();
    for (std::size_t at = 0; at < trimmed.size();) {
        // Decoding moves `at` past the character, so its start is kept to split the text there.
        const std::size_t here = at;
        if (platform::text::is_alphabetic(platform::rope::utf8::decode(trimmed, at))) {
            unit_start = here;
            break;
        }
    }
    std::string_view count_text = trimmed.substr(0, unit_start);
    if (count_text.starts_with('+')) count_text.remove_prefix(1);
    // The count stays 1 when there is none ("h" gives "1h") or when the digits overflow 32 bits.
    // "+15min" loses its sign, reads as 15 with unit "min", and gives "15m".
    std::uint32_t count = 1;
    if (!count_text.empty() && count_text.front() != '+' && count_text.front() != '-') {
        std::uint32_t parsed = 0;
        const auto [end, error] = std::from_chars(count_text.data(), count_text.data() + count_text.size(), parsed);
        if (error == std::errc() && end == count_text.data() + count_text.size()) count = parsed;
    }
    const std::string_view unit = timeframe_unit(platform::text::trim(trimmed.substr(unit_start)));
    return std::to_string(count) + std::string(unit);
}

}  // namespace orvane::data::agent
