// Panics: unrecoverable programming errors. A panic hands its report to the installed hook and
// then aborts the process; nothing unwinds. Recoverable failures are errors (tl::expected),
// never panics.
//
//   platform::panic::raise("pane {} has no grid", id);
//
// The hook runs on the panicking thread. A panic raised while the same thread is already
// panicking aborts at once.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform::panic {

struct PanicInfo {
    std::string_view message;
    std::string_view file;  // source path of the place that panicked
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

using Hook = std::function<void(const PanicInfo&)>;

// Writes the standard report to standard error:
//   thread '<name>' panicked at <file>:<line>:<column>:
//   <message>
void default_hook(const PanicInfo& info);

// Removes the installed hook and returns it; the default hook takes its place.
Hook take_hook();
void set_hook(Hook hook);

// Runs the installed hook with `info`, then aborts.
[[noreturn]] void raise_with(const PanicInfo& info);

template <typename... Args>
struct FormatWithLocation {
    fmt::format_string<Args...> format;
    std::source_location location;

    template <typename Text>
    consteval FormatWithLocation(const Text& text, std::source_location where = std::source_location::current())
        : format(text), location(where) {}
};

template <typename... Args>
[[noreturn]] void raise(FormatWithLocation<std::type_identity_t<Args>...> format, Args&&... args) {
    std::string message = fmt::format(format.format, std::forward<Args>(args)...);
    raise_with({message, format.location.file_name(), format.location.line(), format.location.column()});
}

}  // namespace platform::panic
