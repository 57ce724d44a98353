// Levelled logging with module-path targets ("orvane::data::version") and a filter.
//
// Records go to standard output only. The filter has the directive syntax of ORVANE_LOG:
// comma-separated `target=level`, bare `level` (the default for every target) or bare `target`
// (everything under it). A record passes the directive with the longest target that prefixes
// its own target; with no such directive, the default level decides (off unless given).
//
// Thread-safe: records may be written from any thread. Messages are formatted only when the
// record passes the filter, so a disabled debug line costs one lookup.
#pragma once

#include <fmt/format.h>
#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::log {

enum class Level { trace = 0, debug = 1, info = 2, warn = 3, error = 4, off = 5 };

// "trace", "debug", "info", "warn", "error", "off", in any letter case.
std::optional<Level> parse_level(std::string_view text);

inline constexpr std::string_view kDefaultFilter = "orvane=info";

class Filter {
public:
    struct Directive {
        std::string target;
        Level level;
    };

    // Fails with a message on any directive that does not parse, and on a text that holds no
    // directive at all (empty or only separators).
    static tl::expected<Filter, std::string> parse(std::string_view text);
    // "orvane=info".
    static Filter default_filter();

    bool enabled(std::string_view target, Level level) const;

private:
    std::vector<Directive> directives_;  // longest target first
    Level default_level_ = Level::off;
};

struct Config {
    Filter filter = Filter::default_filter();
    bool color = true;
};

// Builds the configuration from the values of ORVANE_LOG and NO_COLOR as the environment holds
// them (nullopt: unset). An unset or unparsable filter gives "orvane=info"; a non-empty NO_COLOR
// turns colours off, an empty one leaves them on.
Config config_from_env(std::optional<std::string_view> filter_variable, std::optional<std::string_view> no_color);
Config config_from_process_env();

// Installs the process-wide log output. Fails when one was installed before. Until then records
// pass the default filter and are written without colour.
tl::expected<void, std::string> install(Config config);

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
