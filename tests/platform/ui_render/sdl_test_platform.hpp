// The SDL platform for tests that open real windows: none (with the reason to skip) when there is
// no X display to open them on.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "platform/ui/sdl/sdl_platform.hpp"

namespace platform::ui::test {

inline tl::expected<std::unique_ptr<SdlPlatform>, std::string> sdl_platform_on_display() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return tl::unexpected(std::string("no X display (set DISPLAY, for example to an Xvfb server)"));
    auto created = SdlPlatform::create("com.vandrel.orvane.test");
    if (!created) return tl::unexpected("no usable display: " + created.error());
    return std::move(*created);
}

}  // namespace platform::ui::test
