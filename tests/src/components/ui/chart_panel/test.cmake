set(ORVANE_TEST_LABELS chart_panel)
target_link_libraries(${target} PRIVATE orvane_tool_market_sim)
