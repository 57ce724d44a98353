set(ORVANE_TEST_LABELS market_records records json)
