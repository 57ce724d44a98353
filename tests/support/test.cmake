# The scene checker's own cases.
set(ORVANE_TEST_LABELS support scene_checker)
