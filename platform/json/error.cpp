/*
 * Builds the JSON layer's error texts and renders them, with the position or with the read value
 * cut out. The cutting works on the finished message, finding the value by the prefixes, quote
 * marks and endings that the `text` builders write. A change of wording in a builder therefore has
 * to be matched in the cutting code.
 */
#include "platform/json/error.hpp"
#include "platform/json/error_without_values.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace platform::json {

std::string Error::to_string() const {
    if (!position) return message;
    return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

std::string to_string_without_values(const Error& error) {
    const std::string& message = error.message;
    // Only these messages quote what was read (a string in double quotes, anything else in
    // backticks); what follows ", expected" is the reader's own text.
    static constexpr std::string_view kQuoting[] = {"invalid type: ", "invalid value: ", "unknown variant "};
    const bool quotes = std::ranges::any_of(kQuoting, [&](std::string_view kind) { return message.starts_with(kind); });
    const std::size_t value = message.find_first_of("\"`");
    // A message with no quote mark, such as "invalid type: null, expected u64", names only a kind
    // and passes whole.
    if (!quotes || value == std::string::npos) return error.to_string();
    std::string_view head = std::string_view(message).substr(0, value);
    while (head.ends_with(' ')) head.remove_suffix(1);
    // A value may hold ", expected " itself: the reader's text is the last one, and a list of
    // no variants has none.
    static constexpr std::string_view kNoVariants = ", there are no variants";
    // For "unknown variant `x`, expected `a` or `b`" the head is "unknown variant" and the tail
    // starts at ", expected", so `x` is dropped and the allowed names stay.
    const std::size_t tail = message.ends_with(kNoVariants) ? message.size() - kNoVariants.size() : message.rfind(", expected ");
    std::string shown(head);
    if (tail != std::string::npos && tail > value) shown += std::string_view(message).substr(tail);
    return Error{std::move(shown), error.position}.to_string();
}

namespace text {

// A value inside `found` must stand in double quotes or backticks: the cutting starts at the first
// such mark, and an unmarked value would remain in the text.
std::string invalid_type(std::string_view found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", found, expected);
}

// The key also stays in the text without values, since this prefix is not among the quoting ones.
std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

std::string invalid_length(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string unknown_variant(std::string_view given, std::span<const std::string_view> names) {
    // This ending must match `kNoVariants` word for word.
    if (names.empty()) return fmt::format("unknown variant `{}`, there are no variants", given);
    std::string expected;
    if (names.size() == 1) {
        expected = fmt::format("`{}`", names[0]);
    } else if (names.size() == 2) {
        expected = fmt::format("`{}` or `{}`", names[0], names[1]);
    } else {
        // Three names read "one of `a`, `b`, `c`".
        expected = "one of ";
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (k > 0) expected += ", ";
            expected += fmt::format("`{}`", names[k]);
        }
    }
    return fmt::format("unknown variant `{}`, expected {}", given, expected);
}

// Only a count of 1 is singular; 0 gives "with 0 elements".
std::string with_elements(std::string_view description, std::size_t count) {
    return fmt::format("{} with {} element{}", description, count, count == 1 ? "" : "s");
}

std::string elements_in_sequence(std::size_t count) {
    return fmt::format("{} element{} in sequence", count, count == 1 ? "" : "s");
}

}  // namespace text
}  // namespace platform::json
