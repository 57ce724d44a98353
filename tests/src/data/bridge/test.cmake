set(ORVANE_TEST_LABELS bridge gateway)
target_link_libraries(${target} PRIVATE orvane_tool_market_sim)
