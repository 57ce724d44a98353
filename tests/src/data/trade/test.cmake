set(ORVANE_TEST_LABELS trade trading)
