# Precompiled headers: the standard library and the third-party headers most sources include,
# compiled once per kind of target and reused by every target of that kind. Project headers stay
# out, so an edit to one of ours rebuilds its includers alone, as without them.
#   orvane_pch        the libraries, the program, the tools
#   orvane_pch_tests  the same and GoogleTest with its mocks, for the test executables
#   orvane_pch_bench  the same and Google Benchmark, for the benchmarks
# `orvane_precompiled(<target> <kind>)` makes a target use one (nothing when ORVANE_PCH is off).
# Every source still includes what it uses: the build with ORVANE_PCH=OFF is the check of that.
option(ORVANE_PCH "Precompile the standard and third-party headers" ON)

set(ORVANE_PCH_HEADERS
  <algorithm> <array> <atomic> <bit> <charconv> <chrono> <cmath> <condition_variable> <coroutine>
  <cstddef> <cstdint> <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <iterator>
  <limits> <map> <memory> <mutex> <optional> <random> <set> <source_location> <span> <sstream>
  <string> <string_view> <system_error> <thread> <tuple> <type_traits> <unordered_map>
  <unordered_set> <utility> <variant> <vector>
  <fmt/format.h> <tl/expected.hpp>)

# A carrier: an object library of empty sources that builds the headers and lends them out. The
# libraries hold a few C sources, which a target reusing a header needs one for: the C header is
# a small part of the C library. `orvane_pch_carrier(<name> HEADERS <extra>... LINKS <libraries>...)`
function(orvane_pch_carrier name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LINKS" ${ARGN})
  set(sources)
  foreach(extension cpp c)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.${extension})
    file(CONFIGURE OUTPUT ${source} CONTENT "// Carries the precompiled header ${name}.\n")
    list(APPEND sources ${source})
  endforeach()
  add_library(${name} OBJECT ${sources})
  target_link_libraries(${name} PRIVATE orvane::thirdparty ${ARG_LINKS})
  orvane_warnings(${name})
  set(headers ${ORVANE_PCH_HEADERS} ${ARG_HEADERS})
  list(TRANSFORM headers REPLACE "^<(.+)>$" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>")
  target_precompile_headers(${name} PRIVATE ${headers} $<$<COMPILE_LANGUAGE:C>:<stddef.h$<ANGLE-R>>)
endfunction()

function(orvane_precompiled target kind)
  if(NOT ORVANE_PCH)
    return()
  endif()
  if(kind STREQUAL "base")
    set(carrier orvane_pch)
  else()
    set(carrier orvane_pch_${kind})
  endif()
  if(NOT TARGET ${carrier})
    if(kind STREQUAL "tests")
      orvane_pch_carrier(${carrier} HEADERS <gtest/gtest.h> <gmock/gmock.h> LINKS GTest::gtest GTest::gmock)
      # Compiled as the tests' own code is (OrvaneTargets.cmake), which a header must match.
      orvane_test_code(${carrier})
    elseif(kind STREQUAL "bench")
      orvane_pch_carrier(${carrier} HEADERS <benchmark/benchmark.h> LINKS benchmark::benchmark)
    else()
      orvane_pch_carrier(${carrier})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${carrier})
endfunction()
