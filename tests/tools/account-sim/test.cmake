target_link_libraries(${target} PRIVATE orvane_tool_account_sim orvane_tool_market_sim)
