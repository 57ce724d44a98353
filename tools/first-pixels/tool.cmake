# Xlib alone: the measure of another program's window.
set_property(TARGET ${name} PROPERTY LINK_LIBRARIES PkgConfig::X11)
