# The JSON grammar of the syntax highlighter: the generated C parser of the pinned
# tree-sitter-json package, compiled into this library as it is.
set(orvane_json_grammar ${ORVANE_ROOT}/node_modules/tree-sitter-json/src/parser.c)
if(NOT EXISTS ${orvane_json_grammar})
  message(FATAL_ERROR "${orvane_json_grammar} is missing (run scripts/install-deps.sh)")
endif()
target_sources(orvane_platform PRIVATE ${orvane_json_grammar})
set_source_files_properties(${orvane_json_grammar} PROPERTIES
  LANGUAGE C
  COMPILE_OPTIONS "-std=c99;-w"
  SKIP_PRECOMPILE_HEADERS ON
  SKIP_UNITY_BUILD_INCLUSION ON
  INCLUDE_DIRECTORIES "${ORVANE_ROOT}/node_modules/tree-sitter-json/src")
