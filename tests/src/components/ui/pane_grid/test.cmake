set(ORVANE_TEST_LABELS pane_grid)
