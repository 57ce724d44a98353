set(ORVANE_TEST_LABELS alerts_panel alerts)
