# The command-line tests run the built program.
target_compile_definitions(${target} PRIVATE ORVANE_BINARY="$<TARGET_FILE:orvane>")
add_dependencies(${target} orvane)
# The update check and download run against the local version host.
target_link_libraries(${target} PRIVATE orvane_tool_info_sim)
