# Checks of the tree itself, run with the tests (label `scripts`): its include rules, the names in
# a unity build's batches, and the tests of the scripts that check it (tests/scripts/*_test.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME layering COMMAND ${Python3_EXECUTABLE} ${ORVANE_ROOT}/scripts/check-layering.py ${ORVANE_ROOT})
set(check_tests layering)
# In a unity build, no two sources of a batch define file-local functions of one name.
if(ORVANE_UNITY)
  add_test(NAME unity-names COMMAND ${Python3_EXECUTABLE} ${ORVANE_ROOT}/scripts/check-unity.py ${CMAKE_BINARY_DIR})
  list(APPEND check_tests unity-names)
endif()
file(GLOB script_tests CONFIGURE_DEPENDS ${ORVANE_ROOT}/tests/scripts/*_test.py)
foreach(script IN LISTS script_tests)
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME scripts.${name} COMMAND ${Python3_EXECUTABLE} ${script})
  list(APPEND check_tests scripts.${name})
endforeach()
set_tests_properties(${check_tests} PROPERTIES LABELS scripts TIMEOUT 60)
