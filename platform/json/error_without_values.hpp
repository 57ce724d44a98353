// An error's text for a file that holds secrets, whose errors go to the log or the screen: the
// value read from the text is left out of the message, its kind and the position kept
// ("invalid type: string, expected u64 at line 1 column 9").
#pragma once

#include "platform/json/error.hpp"

#include <string>

namespace platform::json {

std::string to_string_without_values(const Error& error);

}  // namespace platform::json
