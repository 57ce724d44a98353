set(ORVANE_TEST_LABELS api_request records json)
