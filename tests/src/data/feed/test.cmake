set(ORVANE_TEST_LABELS feed gateway)
