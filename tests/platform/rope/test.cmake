set(ORVANE_TEST_LABELS rope text_core)
