set(ORVANE_TEST_LABELS chart chart_data records json)
