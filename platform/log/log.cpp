#include "platform/log/log.hpp"

#include <cstdio>
#include <mutex>

namespace platform::log {

namespace {
std::mutex g_write_mutex;

constexpr std::string_view level_name(Level level) {
    switch (level) {
        case Level::trace: return "TRACE";
        case Level::debug: return "DEBUG";
        case Level::info: return "INFO";
        case Level::warn: return "WARN";
        case Level::error: return "ERROR";
        case Level::off: break;
    }
    return "";
}
}  // namespace

bool enabled(std::string_view target, Level level) {
    return level >= Level::info && level != Level::off && target.starts_with("orvane");
}

void write(std::string_view target, Level level, std::string_view message) {
    std::lock_guard lock(g_write_mutex);
    fmt::print(stdout, "{} {}: {}\n", level_name(level), target, message);
    std::fflush(stdout);
}

}  // namespace platform::log
