set(ORVANE_TEST_LABELS api_response records json)
