/*
 * Moves alert rules between their stored form and the editor. A form is filled from an alert or
 * from defaults, the typed price is cleaned and parsed, and build_save_request joins both into a
 * request for the alert service. After a new rule is saved, find_created_alert looks for it in a
 * fresh listing by comparing its fields.
 */
#include "src/data/alerts/alert_editing.hpp"

#include "platform/rope/utf8.hpp"
#include "platform/text/figure_text.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/alerts/alert_conditions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvane::data {

AlertForm AlertForm::new_alert() {
    AlertForm form;
    form.exchange = "binance";
    form.condition = "crossing";
    form.trigger_mode = "once";
    return form;
}

// Takes the condition that counts rather than the raw field, and fills gaps in the alert: no
// trigger mode becomes "once" and no sound setting becomes on.
AlertForm AlertForm::from_alert(const Alert& alert) {
    AlertForm form;
    form.exchange = alert.exchange;
    form.symbol = alert.symbol;
    form.condition = std::string(counting_condition(alert));
    form.price = price_input_text(alert.price);
    form.trigger_mode = alert.triggerMode.value_or("once");
    form.editing_id = alert.id;
    form.play_sound = alert.playSound.value_or(true);
    form.enabled = alert.enabled;
    return form;
}

// Writes up to 8 decimals without grouping, so 1500 gives "1500" and 0.25 gives "0.25".
std::string price_input_text(double price) {
    std::string text = platform::text::fixed_figure(price, 8);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

// Drops commas, dollar signs and Unicode whitespace wherever they stand: "$ 1,234.50" becomes
// "1234.50". Other characters are kept byte for byte and left for the parser to refuse.
std::string clean_price_text(std::string_view text) {
    namespace utf8 = platform::rope::utf8;
    std::string cleaned;
    cleaned.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        // Capped at the bytes left, so a character cut off at the end of the text cannot carry the
        // step past it.
        const std::size_t length = std::min(utf8::sequence_length(static_cast<unsigned char>(text[at])), text.size() - at);
        const char32_t c = utf8::decode(text, at);
        at = start + length;
        if (c == U',' || c == U'$' || platform::text::is_whitespace(c)) continue;
        cleaned.append(text, start, length);
    }
    return cleaned;
}

std::optional<double> parse_target_price(std::string_view text) {
    const std::string cleaned = clean_price_text(text);
    std::string_view number = cleaned;
    // A leading "+" is a sign like "-"; the parser below only knows the latter.
    if (number.size() > 1 && number.front() == '+' && number[1] != '-' && number[1] != '+') number.remove_prefix(1);
    if (number.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The parser stops at the first character it cannot use, so the end must be compared as well;
    // otherwise "12abc" would pass as 12.
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    // from_chars also reads "inf" and "nan", which are refused here together with zero and
    // negative prices.
    if (!std::isfinite(value) || !(value > 0)) return std::nullopt;
    return value;
}

// The price is checked before the symbol, so with both wrong the price message is returned.
tl::expected<AlertRuleRequest, std::string> build_save_request(const AlertForm& form, std::string_view price_text,
                                                               std::span<const Alert> alerts) {
    const std::optional<double> price = parse_target_price(price_text);
    if (!price) return tl::unexpected(std::string(kInvalidPriceMessage));
    if (platform::text::trim(form.symbol).empty()) return tl::unexpected(std::string(kMissingSymbolMessage));

    const Alert* edited = nullptr;
    if (form.editing_id) {
        for (const Alert& alert : alerts) {
            if (alert.id == *form.editing_id) {
                edited = &alert;
                break;
            }
        }
    }
    // An edit starts from the stored alert so that settings the form does not carry survive the
    // save. If the edited id is no longer in the list, the request is made as for a new rule.
    AlertRuleRequest request = edited ? AlertRuleRequest::from_alert(*edited)
                                      : AlertRuleRequest::make(form.exchange, form.symbol, form.condition, *price);
    request.exchange = form.exchange;
    request.symbol = form.symbol;
    request.condition = form.condition;
    // Both condition fields are set, since counting_condition prefers the original one and a stale
    // value there would hide the user's change.
    request.originalCondition = form.condition;
    request.price = *price;
    request.enabled = form.enabled;
    request.triggerMode = form.trigger_mode;
    request.playSound = form.play_sound;
    // Follows the trigger mode, replacing whatever repeat setting the stored alert had.
    request.soundRepeat = form.trigger_mode == "every_time" ? "Every time" : "Once";
    return request;
}

AlertRuleRequest toggle_request(const Alert& alert) {
    AlertRuleRequest request = AlertRuleRequest::from_alert(alert);
    request.enabled = !alert.enabled;
    return request;
}

// Returns the first listed alert that was not known before and matches the rule, or null. The
// pointer refers into listed, so it is valid only as long as that storage is.
const Alert* find_created_alert(const AlertRuleRequest& rule, std::span<const std::string> known_ids,
                                std::span<const Alert> listed) {
    for (const Alert& alert : listed) {
        if (std::find(known_ids.begin(), known_ids.end(), alert.id) != known_ids.end()) continue;
        // Prices are compared exactly, so the listing must return the very same double that was
        // sent.
        if (alert.exchange == rule.exchange && alert.symbol == rule.symbol && counting_condition(alert) == rule.originalCondition &&
            alert.price == rule.price && alert.triggerMode.value_or("once") == rule.triggerMode)
            return &alert;
    }
    return nullptr;
}

}  // namespace orvane::data
