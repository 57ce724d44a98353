set(ORVANE_TEST_LABELS client account)
target_link_libraries(${target} PRIVATE orvane_tool_account_sim)
