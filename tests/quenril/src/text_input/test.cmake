# Its SDL window shares the test display with the platform's SDL tests: one at a time.
set(ORVANE_TEST_PROPERTIES RESOURCE_LOCK sdl_display)
