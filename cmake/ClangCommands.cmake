# Compile commands for clang's tools (clang-tidy, clangd through .clangd): one per source in
# build/tidy/compile_commands.json. CMake's own list names a unity build's batch files and g++'s
# precompiled header; scripts/tidy.py --commands expands the batches to their sources and drops
# the header. Every build refreshes it (the file is rewritten only when its text changes).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(clang-commands ALL
  COMMAND ${Python3_EXECUTABLE} ${ORVANE_ROOT}/scripts/tidy.py --build ${CMAKE_BINARY_DIR} --commands
  COMMENT "Compile commands per source for clang's tools"
  VERBATIM)
