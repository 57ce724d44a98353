set(ORVANE_TEST_LABELS pane_grid)
target_link_libraries(${target} PRIVATE orvane_tool_market_sim)
