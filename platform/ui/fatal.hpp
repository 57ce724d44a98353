// Programming errors in the UI layer: log the message, then panic through `platform::panic`, so
// the program's panic hook reports them like any other panic.
#pragma once

#include <source_location>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "platform/panic/panic.hpp"

namespace platform::ui {

[[noreturn]] void fatal_error(std::string_view message, std::source_location where = std::source_location::current());

template <typename... Args>
[[noreturn]] void fatal(panic::FormatWithLocation<std::type_identity_t<Args>...> format, Args&&... args) {
    fatal_error(fmt::format(format.format, std::forward<Args>(args)...), format.location);
}

}  // namespace platform::ui
