/*
 * Copies a rectangle of the back buffer to the window through GLX. x11_can_copy_sub_buffer has to
 * have said yes, with the same context current, before x11_copy_sub_buffer is called, as the copy
 * itself checks only that the window is on X11.
 */
#include "platform/ui/sdl/x11_present.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <epoxy/glx.h>

namespace platform::ui {

namespace {

bool x11_handles(SDL_Window* window, Display*& display, ::Window& drawable) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    drawable = info.info.x11.window;
    return display != nullptr;
}

}  // namespace

bool x11_can_copy_sub_buffer(SDL_Window* window) {
    Display* display = nullptr;
    ::Window drawable = 0;
    if (!x11_handles(window, display, drawable)) return false;
    // An EGL context on X11 has no GLX drawable to copy from.
    if (!glXGetCurrentContext()) return false;
    return epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_MESA_copy_sub_buffer");
}

// The rectangle's lower edge becomes its GLX origin: in a drawable 100 high, y 10 and height 20
// give row 70.
void x11_copy_sub_buffer(SDL_Window* window, int drawable_height, int x, int y, int width, int height) {
    Display* display = nullptr;
    ::Window drawable = 0;
    if (!x11_handles(window, display, drawable)) return;
    // GLX counts rows from the bottom.
    glXCopySubBufferMESA(display, drawable, x, drawable_height - (y + height), width, height);
}

}  // namespace platform::ui
