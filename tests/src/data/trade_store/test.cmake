set(ORVANE_TEST_LABELS trade_store trade trading)
