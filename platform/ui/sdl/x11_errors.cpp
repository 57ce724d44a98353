/*
 * Replaces Xlib's process-wide protocol error handler with one that logs the error and returns, so
 * a failed request is dropped and the program runs on.
 */
#include "platform/ui/sdl/x11_errors.hpp"

#include "platform/log/log.hpp"

#include <X11/Xlib.h>

namespace platform::ui {

namespace {

std::string_view g_log_target;

int log_protocol_error(Display* display, XErrorEvent* error) {
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    log::warn(g_log_target, "X error {} ({}), request {}.{}, serial {}", static_cast<int>(error->error_code), text,
              static_cast<int>(error->request_code), static_cast<int>(error->minor_code), error->serial);
    return 0;
}

}  // namespace

void x11_log_protocol_errors(std::string_view log_target) {
    // Set before the handler is installed, since the handler reads it from then on.
    g_log_target = log_target;
    XSetErrorHandler(log_protocol_error);
}

}  // namespace platform::ui
