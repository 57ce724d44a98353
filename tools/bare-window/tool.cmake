# Bare: SDL2 and the GL loader alone, none of the terminal's libraries loaded beside them.
set_property(TARGET ${name} PROPERTY LINK_LIBRARIES PkgConfig::SDL2 PkgConfig::EPOXY)
target_include_directories(${name} PRIVATE ${ORVANE_ROOT})
