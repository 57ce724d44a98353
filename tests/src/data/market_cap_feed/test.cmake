# The information services run against their local doubles.
set(ORVANE_TEST_LABELS market_cap_feed info)
target_link_libraries(${target} PRIVATE orvane_tool_info_sim)
