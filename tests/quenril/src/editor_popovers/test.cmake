target_link_libraries(${target} PRIVATE orvane_tool_editor_providers)
