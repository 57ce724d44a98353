set(ORVANE_TEST_LABELS panes workspace)
