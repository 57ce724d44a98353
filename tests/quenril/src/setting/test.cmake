set(ORVANE_TEST_LABELS setting theme settings_textview)
