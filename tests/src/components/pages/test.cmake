set(ORVANE_TEST_LABELS pages_alerts pages)
target_link_libraries(${target} PRIVATE orvane_tool_account_sim)
