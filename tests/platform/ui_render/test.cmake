target_link_libraries(${target} PRIVATE orvane_tool_desktop_bus_sim)
# Its SDL windows share the test display: one test of them at a time, so no other test's window
# exposes theirs and draws a frame they count.
set(ORVANE_TEST_PROPERTIES RESOURCE_LOCK sdl_display)
