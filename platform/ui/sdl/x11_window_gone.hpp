// Telling that a window's X window is gone. Something other than the program can destroy it (a
// tool or another client asking the server to), and SDL then reports nothing: the window would
// stay open in the program, drawing into nothing for as long as the program runs. Kept apart:
// X11's headers define macros that clash with ordinary names.
//
// Threads: the thread that runs SDL's event loop.
#pragma once

struct SDL_Window;
struct SDL_SysWMmsg;

namespace platform::ui {

// Asks SDL to hand on the window system's own events, which carry the destruction.
void x11_report_windows_gone();

// Whether `message` (an SDL_SYSWMEVENT's) tells that the X window of `window` was destroyed.
bool x11_window_gone(const SDL_SysWMmsg& message, SDL_Window* window);

}  // namespace platform::ui
