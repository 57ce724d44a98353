set(ORVANE_TEST_LABELS version update)
