set(ORVANE_TEST_LABELS trade_overlays trade trading)
