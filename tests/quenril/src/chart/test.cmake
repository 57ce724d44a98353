set(ORVANE_TEST_LABELS chart chart_data chart_engine)
