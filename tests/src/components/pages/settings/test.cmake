set(ORVANE_TEST_LABELS pages_alerts)
