set(ORVANE_TEST_LABELS menus)
# The program's own select items (exchanges, symbols) are tried here against the market double.
target_link_libraries(${target} PRIVATE orvane_tool_market_sim)
