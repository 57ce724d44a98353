# Its SDL window shares the test display with the platform's SDL tests: one at a time.
set(ORVANE_TEST_PROPERTIES RESOURCE_LOCK sdl_display)
# The number input is tried with the program's text-field rules.
target_link_libraries(${target} PRIVATE orvane_core)
