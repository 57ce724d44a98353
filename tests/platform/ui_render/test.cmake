target_link_libraries(${target} PRIVATE orvane_tool_desktop_bus_sim)
# Its SDL windows share the test display: one test of them at a time, so no other test's window
# exposes theirs and draws a frame they count.
set(ORVANE_TEST_PROPERTIES RESOURCE_LOCK sdl_display)
# Xlib's macros (None, Bool, Status…) and its global Window would reach the sources batched after
# these: they compile alone.
set_source_files_properties(${dir}/x11_clipboard_test.cpp ${dir}/sdl_window_move_test.cpp ${dir}/sdl_platform_test.cpp
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
