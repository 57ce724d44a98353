# The information services run against their local doubles.
set(ORVANE_TEST_LABELS newsfeed info)
target_link_libraries(${target} PRIVATE orvane_tool_info_sim)
