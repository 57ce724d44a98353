add_dependencies(${target} first-pixels bare-window)
target_compile_definitions(${target} PRIVATE
  FIRST_PIXELS_PROGRAM="$<TARGET_FILE:first-pixels>" BARE_WINDOW_PROGRAM="$<TARGET_FILE:bare-window>")
