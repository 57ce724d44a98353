set(ORVANE_TEST_LABELS records json)
