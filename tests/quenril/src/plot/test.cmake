set(ORVANE_TEST_LABELS plot chart_data chart_engine)
