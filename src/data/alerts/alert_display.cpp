/*
 * Turns an alert's price and symbol into display text. Prices are rounded by size, trimmed and
 * then grouped, while symbols are cut into base and quote by a slash or a known ending.
 */
#include "src/data/alerts/alert_display.hpp"

#include "platform/text/figure_text.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <optional>

namespace orvane::data {

std::string format_alert_price(double value) {
    if (!std::isfinite(value)) return "—";
    // A negative value fails every comparison and so gets 8 decimals whatever its size.
    const int decimals = value >= 1'000'000 ? 0 : value >= 1'000 ? 2 : value >= 1 ? 4 : 8;
    std::string text = platform::text::fixed_figure(value, decimals);
    // Zeros are cut only behind a decimal point, so 1000000 keeps its own; 1500 goes from
    // "1500.00" to "1500" and is grouped below as "1,500".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    const std::size_t digits_begin = text.front() == '-' ? 1 : 0;
    const std::size_t point = text.find('.');
    const std::size_t digits_end = point == std::string::npos ? text.size() : point;
    std::string grouped(text, 0, digits_begin);
    for (std::size_t i = digits_begin; i < digits_end; ++i) {
        // A comma goes in where the digits left are a multiple of three: in "1234567" before the 2
        // (six left) and before the 5 (three left). The first digit never gets one.
        if (i > digits_begin && (digits_end - i) % 3 == 0) grouped.push_back(',');
        grouped.push_back(text[i]);
    }
    grouped.append(text, digits_end, std::string::npos);
    return grouped;
}

std::pair<std::string, std::string> split_display_symbol(std::string_view symbol) {
    if (const auto slash = symbol.find('/'); slash != std::string_view::npos) {
        return {std::string(symbol.substr(0, slash)), std::string(symbol.substr(slash + 1))};
    }
    auto split_at_ending = [&](std::size_t longer_than, auto endings) -> std::optional<std::pair<std::string, std::string>> {
        // The symbol must be longer than the ending so that the base is not empty: "USDT" alone
        // comes back whole with no quote.
        if (symbol.size() <= longer_than) return std::nullopt;
        for (std::string_view ending : endings) {
            if (symbol.ends_with(ending)) {
                return std::pair{std::string(symbol.substr(0, symbol.size() - ending.size())), std::string(ending)};
            }
        }
        return std::nullopt;
    };
    constexpr std::array<std::string_view, 3> kStableQuotes = {"USDT", "USDC", "BUSD"};
    constexpr std::array<std::string_view, 4> kShortQuotes = {"USD", "BTC", "ETH", "BNB"};
    // The longer endings must be tried first because "BUSD" itself ends in "USD": "ETHBUSD" would
    // otherwise split into "ETHB" and "USD".
    if (auto split = split_at_ending(4, kStableQuotes)) return *split;
    if (auto split = split_at_ending(3, kShortQuotes)) return *split;
    return {std::string(symbol), std::string()};
}

}  // namespace orvane::data
