set(ORVANE_TEST_LABELS trade_desk trading)
