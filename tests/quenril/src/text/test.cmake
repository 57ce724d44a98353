set(ORVANE_TEST_LABELS textview)
