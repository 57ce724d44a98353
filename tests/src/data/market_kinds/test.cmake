set(ORVANE_TEST_LABELS market_kinds trade trading)
