/*
 * Logs a fatal UI error, then panics with the caller's source location.
 */
#include "platform/ui/fatal.hpp"

#include "platform/log/log.hpp"

namespace platform::ui {

void fatal_error(std::string_view message, std::source_location where) {
    // Passed as an argument, so braces in the message stay literal.
    log::error("platform::ui", "{}", message);
    panic::raise_with({message, where.file_name(), where.line(), where.column()});
}

}  // namespace platform::ui
