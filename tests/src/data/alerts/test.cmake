set(ORVANE_TEST_LABELS alerts records json)
target_link_libraries(${target} PRIVATE orvane_tool_account_sim)
