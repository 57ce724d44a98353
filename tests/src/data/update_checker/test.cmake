set(ORVANE_TEST_LABELS update_checker update)
# The update check and download run against the local version host.
target_link_libraries(${target} PRIVATE orvane_tool_info_sim)
