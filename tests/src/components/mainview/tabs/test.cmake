set(ORVANE_TEST_LABELS workspace_tabs)
target_link_libraries(${target} PRIVATE orvane_tool_account_sim)
