set(ORVANE_TEST_LABELS kbd theme)
