set(ORVANE_TEST_LABELS auth account)
target_link_libraries(${target} PRIVATE orvane_tool_account_sim)
