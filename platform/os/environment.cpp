/*
 * Looks variables up with `std::getenv`; text is returned as a copy, so a later change of the
 * variable does not affect it.
 */
#include "platform/os/environment.hpp"

#include "platform/rope/utf8.hpp"

#include <cstdlib>
#include <string_view>

namespace platform::os {

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    const std::string_view text(value);
    if (!rope::utf8::is_valid(text)) return std::nullopt;
    return std::string(text);
}

bool env_is_set(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace platform::os
