/*
 * Picks the destruction of one window out of the raw X events SDL passes on, which it does only
 * once x11_report_windows_gone has been called.
 */
#include "platform/ui/sdl/x11_window_gone.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform::ui {

void x11_report_windows_gone() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }

bool x11_window_gone(const SDL_SysWMmsg& message, SDL_Window* window) {
    if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != DestroyNotify) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // The window destroyed; the event's other window field names the one the report was delivered
    // to.
    return message.msg.x11.event.xdestroywindow.window == info.info.x11.window;
}

}  // namespace platform::ui
