set(ORVANE_TEST_LABELS setting theme)
