# Sanitizer builds, each in a build folder of its own (`make test-asan`, `make test-tsan`):
#   ORVANE_SANITIZE=address  AddressSanitizer and UndefinedBehaviorSanitizer, leaks checked at the
#                            exit of every test executable; any report fails the test
#   ORVANE_SANITIZE=thread   ThreadSanitizer
# Debug information is line tables only: enough for the reports' stack traces, while a clean
# build keeps to a few gigabytes (with full debug information it took 75).
set(ORVANE_SANITIZE "" CACHE STRING "Sanitizers to build with: address (with undefined behaviour), thread, or none")
set_property(CACHE ORVANE_SANITIZE PROPERTY STRINGS "" address thread)

if(ORVANE_SANITIZE STREQUAL "address")
  set(ORVANE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(ORVANE_SANITIZE STREQUAL "thread")
  set(ORVANE_SANITIZER_FLAGS -fsanitize=thread)
  # g++ warns at every memory fence (the thread sanitizer does not model them), in the standard
  # library and Boost as in ours: hundreds of lines that say nothing of the code at hand.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-tsan>)
  endif()
elseif(NOT ORVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ORVANE_SANITIZE is \"${ORVANE_SANITIZE}\": use address, thread or nothing")
endif()

if(ORVANE_SANITIZER_FLAGS)
  add_compile_options(${ORVANE_SANITIZER_FLAGS} -O1 -g1 -fno-omit-frame-pointer)
  add_link_options(${ORVANE_SANITIZER_FLAGS})
endif()

# What every test executable and tool of a sanitizer build links: the runtimes' default options
# and the suppressions of tests/sanitizers/ (a test run needs no environment of its own).
function(orvane_sanitizer_defaults)
  if(NOT ORVANE_SANITIZER_FLAGS)
    return()
  endif()
  add_library(orvane_sanitizer_defaults OBJECT ${ORVANE_ROOT}/tests/sanitizers/runtime_defaults.cpp)
  target_compile_definitions(orvane_sanitizer_defaults PRIVATE ORVANE_SANITIZER_DIR="${ORVANE_ROOT}/tests/sanitizers")
  find_file(ORVANE_GL_DRIVER swrast_dri.so
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib64/dri /usr/lib/dri NO_DEFAULT_PATH)
  if(ORVANE_GL_DRIVER)
    target_compile_definitions(orvane_sanitizer_defaults PRIVATE ORVANE_GL_DRIVER="${ORVANE_GL_DRIVER}")
  endif()
  target_link_libraries(orvane_sanitizer_defaults PUBLIC ${CMAKE_DL_LIBS})
endfunction()
