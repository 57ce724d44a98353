// Showing part of a GL window's back buffer on an X11 display without swapping buffers, where the
// GL offers it (GLX_MESA_copy_sub_buffer). The back buffer then keeps what was drawn into it from
// frame to frame, so a frame copies out only what changed. Kept apart: X11's headers define macros
// that clash with ordinary names.
#pragma once

struct SDL_Window;

namespace platform::ui {

// Whether `window` is on X11 with a current GLX context that can copy part of its back buffer
// out.
bool x11_can_copy_sub_buffer(SDL_Window* window);

// Copies `width` × `height` device pixels at `x`, `y` (rows from the top of a drawable
// `drawable_height` pixels high) from the back buffer onto the window.
void x11_copy_sub_buffer(SDL_Window* window, int drawable_height, int x, int y, int width, int height);

}  // namespace platform::ui
