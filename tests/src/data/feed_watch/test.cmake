set(ORVANE_TEST_LABELS feed_watch gateway)
