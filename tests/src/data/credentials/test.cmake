set(ORVANE_TEST_LABELS credentials trading)
