set(ORVANE_TEST_LABELS trade_desk trading)
target_link_libraries(${target} PRIVATE orvane_tool_exchange_sim)
