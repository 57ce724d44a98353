/*
 * Wraps the hook installed before in one that answers panics from marked source paths itself, with
 * a single line, and passes the others on.
 */
#include "src/panic_hook.hpp"

#include <cstdio>
#include <string>

#include <fmt/format.h>

namespace orvane {

platform::panic::Hook make_orvane_panic_hook(platform::panic::Hook previous, std::string_view marker) {
    // Keeps its own copy of the marker, since the hook can outlive the text passed in.
    return [previous = std::move(previous), marker = std::string(marker)](const platform::panic::PanicInfo& info) {
        if (info.file.find(marker) != std::string_view::npos) {
            // The process aborts after the hook: say where, so the stop is never silent.
            std::string line = fmt::format("panic in the exchange-access layer at {}:{}\n", info.file, info.line);
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
            return;
        }
        if (previous) previous(info);
    };
}

void install_orvane_panic_hook() { platform::panic::set_hook(make_orvane_panic_hook(platform::panic::take_hook())); }

}  // namespace orvane
