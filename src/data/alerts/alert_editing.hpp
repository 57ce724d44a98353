// The alert editor's form and what saving it sends: the price text rules, the validation and
// its messages, and the request bodies of a save and of a pause or resume.
//
// Pure functions of their arguments; the alerts pane calls them on the UI thread.
#pragma once

#include "src/data/alerts/alert_records.hpp"

#include <tl/expected.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::data {

inline constexpr std::string_view kInvalidPriceMessage = "Enter a target price greater than zero.";
inline constexpr std::string_view kMissingSymbolMessage = "Choose a symbol for this alert.";

struct AlertForm {
    std::string exchange;
    std::string symbol;
    std::string condition;
    std::string price;  // as the price input holds it
    std::string trigger_mode;  // "once" or "every_time"
    std::optional<std::string> editing_id;
    bool play_sound = true;
    bool enabled = true;  // carried into the save unchanged

    // "binance", no symbol, "crossing", no price, "once", sound on, enabled.
    static AlertForm new_alert();
    // The alert's values; its counting condition, its price through `price_input_text`.
    static AlertForm from_alert(const Alert& alert);

    bool operator==(const AlertForm&) const = default;
};

// Eight decimals, then trailing zeros and a trailing point cut: 0.1 gives "0.1", 1e-9 gives "0".
std::string price_input_text(double price);

// The text without Unicode white space, "," and "$".
std::string clean_price_text(std::string_view text);

// The cleaned text parsed as a decimal number; none when it is not one, not finite or not above
// zero.
std::optional<double> parse_target_price(std::string_view text);

// Validates the form (the price first, then the symbol) and builds the body of its create or
// update: an edited alert found in `alerts` keeps its other options, otherwise the new-rule
// defaults apply. The error is the message the editor shows.
tl::expected<AlertRuleRequest, std::string> build_save_request(const AlertForm& form, std::string_view price_text,
                                                               std::span<const Alert> alerts);

// The update that pauses a live alert or resumes a paused one, every other field as it stands.
AlertRuleRequest toggle_request(const Alert& alert);

// The alert that a create of `rule` became, when `listed` holds it: the first one that is not
// among `known_ids` (the alerts listed when the create was sent) with the rule's exchange,
// symbol, counting condition, price and trigger mode. Its enabled flag is not compared: a rule
// that fired once has paused itself. None when the create has not landed.
const Alert* find_created_alert(const AlertRuleRequest& rule, std::span<const std::string> known_ids,
                                std::span<const Alert> listed);

}  // namespace orvane::data
