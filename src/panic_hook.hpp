// The program's panic hook: reports every panic through the hook installed before it, except
// those raised in the exchange-access layer's sources.
#pragma once

#include "platform/panic/panic.hpp"

#include <string_view>

namespace orvane {

// Occurs in the source paths of the exchange-access layer and nowhere else in the program.
inline constexpr std::string_view kExchangeSourceMarker = "platform/exchange/";

// The hook: a panic whose source path contains `marker` gets one line on standard error
// (place only, since its message may carry request data) instead of the full report; every other
// panic goes to `previous` unchanged.
platform::panic::Hook make_orvane_panic_hook(platform::panic::Hook previous, std::string_view marker = kExchangeSourceMarker);

// Takes the installed hook and installs the program's hook over it.
void install_orvane_panic_hook();

}  // namespace orvane
