set(ORVANE_TEST_LABELS main_view)
target_link_libraries(${target} PRIVATE orvane_tool_account_sim)
target_link_libraries(${target} PRIVATE orvane_tool_market_sim)
# Restart Now installs a stand-in program with a known checksum.
target_link_libraries(${target} PRIVATE orvane_tool_info_sim)
