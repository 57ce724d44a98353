set(ORVANE_TEST_LABELS widgets)
