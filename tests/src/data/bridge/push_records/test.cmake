set(ORVANE_TEST_LABELS push_records bridge json)
