// What an error the X server reports does to the process. Kept apart: X11's headers define macros
// that clash with ordinary names.
#pragma once

#include <string_view>

namespace platform::ui {

// From now on an X protocol error is logged under `log_target` (which outlives the program's
// use of X) and the program goes on; by default Xlib prints it
// and ends the process. SDL's own brief handlers (around the GL context's making, for one) hand
// back to this one, so an error that reaches the process while another thread's handler is being
// swapped no longer ends it: a GL that cannot give the context asked for is then reported as the
// failure it is. A lost connection to the server still ends the program as before.
void x11_log_protocol_errors(std::string_view log_target);

}  // namespace platform::ui
