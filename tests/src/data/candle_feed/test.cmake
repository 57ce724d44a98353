set(ORVANE_TEST_LABELS candle_feed gateway)
