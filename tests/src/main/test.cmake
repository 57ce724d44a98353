set(ORVANE_TEST_LABELS main update)
# The command-line tests run the built program.
target_compile_definitions(${target} PRIVATE ORVANE_BINARY="$<TARGET_FILE:orvane>")
add_dependencies(${target} orvane)
