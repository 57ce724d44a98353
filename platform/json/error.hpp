// Errors of the JSON layer: one message, and where in the text it was met when the reading
// came from text. The message texts are part of what the program shows and stores, so they
// are built here, in one place.
#pragma once

#include "platform/expected/try.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::json {

struct Position {
    std::size_t line = 0;    // counted from 1
    std::size_t column = 0;  // counted from 1, in characters
    bool operator==(const Position&) const = default;
};

struct Error {
    std::string message;
    std::optional<Position> position;  // present when the reading came from text

    // "message at line L column C", or the message alone when there is no position.
    std::string to_string() const;
    bool operator==(const Error&) const = default;
};

template <typename T>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(std::string message) { return tl::unexpected(Error{std::move(message), std::nullopt}); }

// The fixed record-level texts.
namespace text {
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string unknown_variant(std::string_view given, std::span<const std::string_view> names);
// "struct X with N elements" / "... with 1 element".
std::string with_elements(std::string_view description, std::size_t count);
// "N elements in sequence" / "1 element in sequence".
std::string elements_in_sequence(std::size_t count);
}  // namespace text

}  // namespace platform::json
