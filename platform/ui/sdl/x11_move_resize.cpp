/*
 * Talks to the X server directly, through the display and window that SDL reports, for what the
 * desktop decides: interactive moves and resizes, the scale and the clipboard's owner. The
 * functions share no state, and each first checks that the window is on X11, answering with its
 * own "not here" value otherwise.
 */
#include "platform/ui/sdl/x11_move_resize.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace platform::ui {

bool x11_move_resize(SDL_Window* window, long direction) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    // The press gave this client the pointer grab. Until it is given up, the window manager's own
    // grab would fail and the drag would not start.
    XUngrabPointer(display, CurrentTime);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = info.info.x11.window;
    e.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = x;
    e.xclient.data.l[1] = y;
    e.xclient.data.l[2] = direction;
    e.xclient.data.l[3] = Button1;
    e.xclient.data.l[4] = 1;  // from an ordinary application
    // Sent to the root window with the substructure masks, which is where a window manager listens
    // for such requests.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // The window manager now holds the pointer and receives the real release; SDL, which saw the
    // press, would think the button held and drop the next press as no change. A release of our
    // own tells it the press is over.
    XEvent release{};
    release.xbutton.type = ButtonRelease;
    release.xbutton.send_event = True;
    release.xbutton.display = display;
    release.xbutton.window = info.info.x11.window;
    release.xbutton.root = DefaultRootWindow(display);
    release.xbutton.time = CurrentTime;
    release.xbutton.x_root = x;
    release.xbutton.y_root = y;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    // Relative to the window's corner: a pointer at 500, 300 over a window at 400, 250 gives 100,
    // 50.
    release.xbutton.x = x - wx;
    release.xbutton.y = y - wy;
    // X reports the buttons as they were just before the event, so button 1 still counts as down
    // in its own release.
    release.xbutton.state = Button1Mask;
    release.xbutton.button = Button1;
    release.xbutton.same_screen = True;
    XSendEvent(display, info.info.x11.window, False, ButtonReleaseMask, &release);
    // Xlib only buffers the requests above; this sends them now rather than at the next read.
    XFlush(display);
    return true;
}

float x11_dpi_scale(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0.0f;
    const char* resources = XResourceManagerString(info.info.x11.display);
    if (!resources) return 0.0f;
    // Lines of "name:\tvalue".
    for (const char* line = resources; line && *line;) {
        const char* end = std::strchr(line, '\n');
        if (std::strncmp(line, "Xft.dpi:", 8) == 0) {
            float dpi = std::strtof(line + 8, nullptr);
            // A value of 144 gives 1.5, and the limits give 0.25 and 8. Text that is no number
            // parses as 0, which is out of range and so reads as unset.
            return dpi >= 24.0f && dpi <= 768.0f ? dpi / 96.0f : 0.0f;
        }
        line = end ? end + 1 : nullptr;
    }
    return 0.0f;
}

std::optional<bool> x11_clipboard_has_owner(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    Display* display = info.info.x11.display;
    return XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) != None;
}

}  // namespace platform::ui
