set(ORVANE_TEST_LABELS klinechart chart_data)
