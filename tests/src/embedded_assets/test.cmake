set(ORVANE_TEST_LABELS embedded_assets assets)
