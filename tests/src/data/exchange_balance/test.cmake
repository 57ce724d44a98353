set(ORVANE_TEST_LABELS exchange_balance exchange trading)
target_link_libraries(${target} PRIVATE orvane_tool_exchange_sim)
