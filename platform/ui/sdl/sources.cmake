# The X11 sources include Xlib, whose macros (None, Bool, Status, ...) and global names (Display,
# Window) would reach every source after them in a batch: each compiles alone.
file(GLOB x11_sources CONFIGURE_DEPENDS ${ORVANE_ROOT}/platform/ui/sdl/x11_*.cpp)
set_source_files_properties(${x11_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
