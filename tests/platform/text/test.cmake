set(ORVANE_TEST_LABELS text text_core)
