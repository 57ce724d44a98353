set(ORVANE_TEST_LABELS app_icon assets)
