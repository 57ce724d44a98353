set(ORVANE_TEST_LABELS market_panels market_cap_panel)
target_link_libraries(${target} PRIVATE orvane_tool_info_sim)
