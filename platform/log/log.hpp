// Levelled logging with module-path targets ("orvane::data::version") and a filter.
//
// Thread-safe: records may be written from any thread. Messages are formatted only when the
// record passes the filter, so a disabled debug line costs one lookup.
#pragma once

#include <fmt/format.h>

#include <string_view>

namespace platform::log {

enum class Level { trace = 0, debug = 1, info = 2, warn = 3, error = 4, off = 5 };

// True when a record of `level` under `target` passes the installed filter.
bool enabled(std::string_view target, Level level);

// Writes one already formatted record. Callers normally use the helpers below.
void write(std::string_view target, Level level, std::string_view message);

template <typename... Args>
void log(std::string_view target, Level level, fmt::format_string<Args...> format, Args&&... args) {
    if (!enabled(target, level)) return;
    write(target, level, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(target, Level::trace, format, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(target, Level::debug, format, std::forward<Args>(args)...);
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(target, Level::info, format, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(target, Level::warn, format, std::forward<Args>(args)...);
}
template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    log(target, Level::error, format, std::forward<Args>(args)...);
}

}  // namespace platform::log
