// Asking the X11 window manager to move or resize a window. Kept apart: X11's headers define
// macros that clash with ordinary names.
#pragma once

#include <optional>

struct SDL_Window;

namespace platform::ui {

// Hands the pointer (button 1 held) to the window manager: `direction` is a _NET_WM_MOVERESIZE
// direction (0 top-left clockwise to 7 left, 8 move). False when the window is not on X11.
bool x11_move_resize(SDL_Window* window, long direction);

// The desktop's "Xft.dpi" resource over 96 (the scale the desktop asks for), or 0 when the window
// is not on X11 or the resource is unset or out of range.
float x11_dpi_scale(SDL_Window* window);

// Whether any program owns the X11 CLIPBOARD selection (holds something, text or not); none when
// the window is not on X11.
std::optional<bool> x11_clipboard_has_owner(SDL_Window* window);

}  // namespace platform::ui
