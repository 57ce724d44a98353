# The popovers are tried with the program's language-server doubles.
target_link_libraries(${target} PRIVATE orvane_tool_editor_providers)
