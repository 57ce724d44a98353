target_link_libraries(${target} PRIVATE orvane_tool_desktop_bus_sim)
