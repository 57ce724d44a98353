#include "platform/ui/fatal.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/log/log.hpp"

namespace platform::ui {

void fatal_error(std::string_view message) {
    log::error("platform::ui", "{}", message);
    std::fprintf(stderr, "platform::ui: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform::ui
