# The panic hook under test is the program's own.
target_link_libraries(${target} PRIVATE orvane_core)
