set(ORVANE_TEST_LABELS session)
# The whole program against the doubles of every outside service it talks to, in this process.
target_link_libraries(${target} PRIVATE orvane_tool_market_sim orvane_tool_account_sim orvane_tool_info_sim
                                        orvane_tool_chat_sim orvane_tool_exchange_sim)
