set(ORVANE_TEST_LABELS menus)
target_link_libraries(${target} PRIVATE orvane_tool_market_sim)
