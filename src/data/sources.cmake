# The build identifier that the update check compares with the version file: the commit the
# program was configured from (40 zeros outside a git checkout).
execute_process(COMMAND git -C ${ORVANE_ROOT} rev-parse HEAD OUTPUT_VARIABLE orvane_build_id
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT orvane_build_id MATCHES "^[0-9a-f]+$")
  set(orvane_build_id 0000000000000000000000000000000000000000)
endif()
# Its own definition: it compiles outside the unity batches.
set_source_files_properties(${ORVANE_ROOT}/src/data/update_checker.cpp PROPERTIES
                            COMPILE_DEFINITIONS "ORVANE_BUILD_ID=\"${orvane_build_id}\""
                            SKIP_UNITY_BUILD_INCLUSION ON)
