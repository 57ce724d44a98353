# Helpers that turn the folder conventions of the top-level CMakeLists.txt into targets.

function(orvane_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wno-missing-field-initializers>)
  if(ORVANE_WERROR)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Werror>)
  endif()
endfunction()

# orvane_library(name folder [EXCLUDE files...]): a static library of every .cpp/.c under folder,
# tests left out. Sources that need special flags set them in a sibling `sources.cmake`
# (included with the target in scope).
function(orvane_library name folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${ORVANE_ROOT}/${folder}/*.cpp ${ORVANE_ROOT}/${folder}/*.c)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  # A folder's render_views.cpp registers its views with tools/render-view, which compiles it.
  list(FILTER sources EXCLUDE REGEX "/render_views\\.cpp$")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${ORVANE_ROOT}/${excluded})
  endforeach()
  if(NOT sources)
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${name}_placeholder.cpp)
    file(WRITE ${placeholder} "// ${name} has no sources yet.\n")
    set(sources ${placeholder})
  endif()
  add_library(${name} STATIC ${sources})
  # One include root for every library: a header is named from the root of the tree.
  target_include_directories(${name} PUBLIC ${ORVANE_ROOT})
  orvane_warnings(${name})
  orvane_precompiled(${name} base)
  orvane_unity(${name})
  file(GLOB_RECURSE extras CONFIGURE_DEPENDS ${ORVANE_ROOT}/${folder}/sources.cmake)
  foreach(extra IN LISTS extras)
    include(${extra})
  endforeach()
endfunction()

# The test executables' own code (their sources and their precompiled header) is compiled at
# ORVANE_TEST_OPTIMIZATION, the libraries they link at the build type's level: the same assertions
# run on the same library code, and a batch of tests costs about 40 % less compiler time at -Og
# than at -O2 (-O1 saves about 20 %; -O0 costs more than -Og, its larger code going through the
# assembler). Empty keeps the build type's level; a debug build and the sanitizer builds keep
# theirs. The test executables are linked by lld when the compiler can use it (a link takes about
# a quarter of the time); the program, the tools and the benchmarks keep the default linker.
set(ORVANE_TEST_OPTIMIZATION "-Og" CACHE STRING "Optimisation level of the tests' own code")
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld ORVANE_HAVE_LLD)
function(orvane_test_code target)
  if(ORVANE_TEST_OPTIMIZATION AND NOT ORVANE_SANITIZER_FLAGS)
    target_compile_options(${target} PRIVATE
      $<$<AND:$<CONFIG:Release,RelWithDebInfo,MinSizeRel>,$<COMPILE_LANGUAGE:CXX>>:${ORVANE_TEST_OPTIMIZATION}>)
  endif()
  get_target_property(type ${target} TYPE)
  if(ORVANE_HAVE_LLD AND type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -fuse-ld=lld)
  endif()
endfunction()

# Every folder under tests/ that holds *_test.cpp files becomes one GoogleTest executable,
# named after its path, labelled with the folder's own name. Tests find the shared conformance
# data through ORVANE_SHARED_FIXTURES and their own fixtures through ORVANE_TEST_FIXTURES.
# The tests of three layers also carry the layer's label, and the target tests-<layer> builds
# them alone: tests/platform/ (platform), tests/quenril/ (quenril, the component library) and
# tests/src/data/ (data). The tests of the platform layer and of the component library link
# their own layer's library alone (a test.cmake links what more one needs); those that need
# nothing more also carry the label platform_base or quenril_base, and tests-platform-base and
# tests-quenril-base build them without compiling the program.
function(orvane_tests)
  file(GLOB_RECURSE test_files CONFIGURE_DEPENDS ${ORVANE_ROOT}/tests/*_test.cpp)
  set(dirs)
  foreach(file IN LISTS test_files)
    get_filename_component(dir ${file} DIRECTORY)
    list(APPEND dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(layers platform quenril data)
  set(layer_folders platform quenril src/data)
  foreach(layer IN LISTS layers)
    set(${layer}_targets)
  endforeach()
  set(platform_base_targets)
  set(quenril_base_targets)
  foreach(dir IN LISTS dirs)
    file(RELATIVE_PATH rel ${ORVANE_ROOT}/tests ${dir})
    string(REPLACE "/" "_" target_name "${rel}")
    set(target ${target_name}_tests)
    get_filename_component(label ${dir} NAME)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    add_executable(${target} ${sources})
    orvane_warnings(${target})
    orvane_test_code(${target})
    orvane_precompiled(${target} tests)
    orvane_unity(${target})
    if(rel MATCHES "^platform(/|$)")
      target_link_libraries(${target} PRIVATE orvane_platform)
    elseif(rel MATCHES "^quenril(/|$)")
      target_link_libraries(${target} PRIVATE quenril)
    else()
      target_link_libraries(${target} PRIVATE orvane_core)
    endif()
    target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
    if(TARGET orvane_sanitizer_defaults)
      target_link_libraries(${target} PRIVATE orvane_sanitizer_defaults)
    endif()
    target_compile_definitions(${target} PRIVATE
      ORVANE_SHARED_FIXTURES="${ORVANE_SHARED_FIXTURES}"
      ORVANE_TEST_FIXTURES="${ORVANE_ROOT}/tests/fixtures"
      ORVANE_SOURCE_DIR="${ORVANE_ROOT}")
    set(ORVANE_TEST_LABELS ${label})
    set(ORVANE_TEST_PROPERTIES)
    if(EXISTS ${dir}/test.cmake)
      include(${dir}/test.cmake)
    endif()
    foreach(layer folder IN ZIP_LISTS layers layer_folders)
      if(rel MATCHES "^${folder}(/|$)")
        list(APPEND ORVANE_TEST_LABELS ${layer})
        list(APPEND ${layer}_targets ${target})
      endif()
    endforeach()
    get_target_property(links ${target} LINK_LIBRARIES)
    string(REGEX MATCH "^(platform|quenril)(/|$)" base_layer "${rel}")
    string(REPLACE "/" "" base_layer "${base_layer}")
    if(base_layer AND NOT links MATCHES "(^|;)orvane_(core|tool_)")
      list(APPEND ORVANE_TEST_LABELS ${base_layer}_base)
      list(APPEND ${base_layer}_base_targets ${target})
    endif()
    # A list value cannot pass through the discovery's PROPERTIES intact, so the first label goes
    # there and a script included after the discovered tests sets the whole list.
    list(GET ORVANE_TEST_LABELS 0 first_label)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${first_label}" TIMEOUT 300 ${ORVANE_TEST_PROPERTIES})
    list(LENGTH ORVANE_TEST_LABELS label_count)
    if(label_count GREATER 1)
      set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
      file(WRITE ${labels_script}
        "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${ORVANE_TEST_LABELS}\")\nendif()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
    endif()
  endforeach()
  foreach(layer IN LISTS layers)
    add_custom_target(tests-${layer} DEPENDS ${${layer}_targets})
  endforeach()
  add_custom_target(tests-platform-base DEPENDS ${platform_base_targets})
  add_custom_target(tests-quenril-base DEPENDS ${quenril_base_targets})
endfunction()

# Each bench/<name>.cpp is the benchmark bench_<name>. One that defines no main of its own takes
# bench/common/main.cpp's, which fixes the terminal's allocator limits before any case runs (a
# static library's member is linked only for what is still missing); one that does must fix them
# itself.
function(orvane_benchmarks)
  add_library(orvane_bench_main STATIC ${ORVANE_ROOT}/bench/common/main.cpp)
  orvane_warnings(orvane_bench_main)
  target_link_libraries(orvane_bench_main PRIVATE orvane_core benchmark::benchmark)
  file(GLOB bench_files CONFIGURE_DEPENDS ${ORVANE_ROOT}/bench/*.cpp)
  foreach(file IN LISTS bench_files)
    get_filename_component(name ${file} NAME_WE)
    add_executable(bench_${name} ${file})
    orvane_warnings(bench_${name})
    orvane_precompiled(bench_${name} bench)
    target_link_libraries(bench_${name} PRIVATE orvane_bench_main orvane_core benchmark::benchmark)
  endforeach()
  # The JSON benchmark measures against simdjson's DOM as well; nothing else uses it.
  target_link_libraries(bench_json PRIVATE simdjson::simdjson)
  # The market double's benchmark runs the double in-process.
  target_link_libraries(bench_market_sim PRIVATE orvane_tool_market_sim)
endfunction()

# tools/<name>/ holds the local double of an outside service: its sources minus main.cpp form
# the library orvane_tool_<name> (tests start the double in-process), and main.cpp, when present,
# the executable <name>, to which a tool.cmake beside it may add. tools/common/ (no main.cpp) is
# the library orvane_tool_common of what the doubles share; every other tool library links it.
function(orvane_tools)
  file(GLOB tool_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${ORVANE_ROOT}/tools/*)
  foreach(dir IN LISTS tool_dirs)
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(name ${dir} NAME)
    string(REPLACE "-" "_" lib_name "orvane_tool_${name}")
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/(main|render_views)\\.cpp$")
    if(sources)
      add_library(${lib_name} STATIC ${sources})
      target_link_libraries(${lib_name} PUBLIC orvane_core)
      if(NOT name STREQUAL "common")
        target_link_libraries(${lib_name} PUBLIC orvane_tool_common)
      endif()
      orvane_warnings(${lib_name})
      orvane_precompiled(${lib_name} base)
      orvane_unity(${lib_name})
    endif()
    if(EXISTS ${dir}/main.cpp)
      add_executable(${name} ${dir}/main.cpp)
      orvane_warnings(${name})
      if(sources)
        target_link_libraries(${name} PRIVATE ${lib_name})
      else()
        target_link_libraries(${name} PRIVATE orvane_core)
      endif()
      # A tool may add to its executable in a tool.cmake (with `name` the target).
      if(EXISTS ${dir}/tool.cmake)
        include(${dir}/tool.cmake)
      endif()
      # A tool that links none of the terminal's libraries is compiled without their definitions,
      # which the precompiled header assumes.
      get_target_property(links ${name} LINK_LIBRARIES)
      if(links MATCHES "(^|;)orvane_")
        orvane_precompiled(${name} base)
      endif()
      orvane_unity(${name})
      # Tests start some tools: in a sanitizer build those run under the tests' own options and
      # suppressions.
      if(TARGET orvane_sanitizer_defaults)
        target_link_libraries(${name} PRIVATE orvane_sanitizer_defaults)
      endif()
    endif()
  endforeach()
endfunction()
