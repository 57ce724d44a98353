set(ORVANE_TEST_LABELS market_panels)
target_link_libraries(${target} PRIVATE orvane_tool_market_sim)
