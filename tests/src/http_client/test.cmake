set(ORVANE_TEST_LABELS http_client net)
