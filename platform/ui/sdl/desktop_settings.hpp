// What the desktop says about how the program should look: light or dark, and whether scroll bars
// hide themselves.
//
// The colour scheme comes from the desktop portal's settings ("org.freedesktop.appearance",
// "color-scheme") over an already running session bus; no bus is ever started for it. Without an
// answer the appearance is light. Two environment variables override the desktop:
// ORVANE_APPEARANCE ("light" or "dark") and ORVANE_AUTO_HIDE_SCROLLBARS ("1" or "0").
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/ui/platform.hpp"

namespace platform::ui {

// "light" or "dark" (any case); anything else is no override.
std::optional<WindowAppearance> parse_appearance_override(const char* value);
// The portal's colour scheme: 1 prefers dark; 0 (no preference) and 2 (prefers light) are light.
WindowAppearance appearance_from_color_scheme(std::uint32_t scheme);
// "1"/"true"/"yes" or "0"/"false"/"no"; anything else is no override.
std::optional<bool> parse_flag_override(const char* value);

// The portal's colour scheme, asked of the session bus named by DBUS_SESSION_BUS_ADDRESS (else the
// bus socket in XDG_RUNTIME_DIR). None when there is no bus, no portal, or no answer in `timeout`.
std::optional<std::uint32_t> read_portal_color_scheme(std::chrono::milliseconds timeout);

// The desktop's appearance, read once in the background from construction on.
class DesktopAppearance {
public:
    DesktopAppearance();
    // The override, else the portal's answer (waiting at most `wait` for it the first time), else
    // light.
    WindowAppearance get(std::chrono::milliseconds wait = std::chrono::milliseconds(250)) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// ORVANE_AUTO_HIDE_SCROLLBARS when set, else false.
bool desktop_auto_hides_scrollbars();

}  // namespace platform::ui
