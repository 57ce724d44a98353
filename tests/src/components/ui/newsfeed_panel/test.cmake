set(ORVANE_TEST_LABELS market_panels newsfeed_panel)
target_link_libraries(${target} PRIVATE orvane_tool_info_sim orvane_tool_market_sim)
