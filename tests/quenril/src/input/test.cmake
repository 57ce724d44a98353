set(ORVANE_TEST_LABELS input text_core)
