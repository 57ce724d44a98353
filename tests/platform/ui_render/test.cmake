target_link_libraries(${target} PRIVATE orvane_tool_desktop_portal_sim)
