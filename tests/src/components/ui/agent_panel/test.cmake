set(ORVANE_TEST_LABELS agent_views)
target_link_libraries(${target} PRIVATE orvane_tool_chat_sim)
target_link_libraries(${target} PRIVATE orvane_tool_market_sim)
