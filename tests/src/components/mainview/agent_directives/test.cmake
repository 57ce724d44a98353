set(ORVANE_TEST_LABELS agent_views main_view)
target_link_libraries(${target} PRIVATE orvane_tool_account_sim orvane_tool_chat_sim)
