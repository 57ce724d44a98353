// Programming errors in the UI layer: log the message, write it to stderr, and abort.
#pragma once

#include <string_view>

#include <fmt/format.h>

namespace platform::ui {

[[noreturn]] void fatal_error(std::string_view message);

template <typename... Args>
[[noreturn]] void fatal(fmt::format_string<Args...> format, Args&&... args) {
    fatal_error(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace platform::ui
