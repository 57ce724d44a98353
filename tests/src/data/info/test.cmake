# The information services run against their local doubles.
target_link_libraries(${target} PRIVATE orvane_tool_info_sim)
