// Reading the process environment. Values are read on each call, so a test that sets a variable
// sees it at once; the environment is not locked, so nothing may set variables while threads run.
#pragma once

#include <optional>
#include <string>

namespace platform::os {

// The value of the variable `name` when it is set, not empty and valid UTF-8; an empty value
// counts as unset, and bytes that are not UTF-8 are never passed on as text.
std::optional<std::string> env_text(const char* name);

// Whether the variable `name` is set at all, an empty value included: for switches that are on
// when present, whatever their value.
bool env_is_set(const char* name);

}  // namespace platform::os
