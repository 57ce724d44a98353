# The sound player's own tests open a real output on the audio system's dummy driver.
set(ORVANE_TEST_LABELS terminal_audio alerts)
set(ORVANE_TEST_PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy")
