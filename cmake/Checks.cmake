# Checks of the tree itself, run with the tests (label `scripts`): its include rules, and the tests
# of the scripts that check it (tests/scripts/*_test.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME layering COMMAND ${Python3_EXECUTABLE} ${ORVANE_ROOT}/scripts/check-layering.py ${ORVANE_ROOT})
set(check_tests layering)
file(GLOB script_tests CONFIGURE_DEPENDS ${ORVANE_ROOT}/tests/scripts/*_test.py)
foreach(script IN LISTS script_tests)
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME scripts.${name} COMMAND ${Python3_EXECUTABLE} ${script})
  list(APPEND check_tests scripts.${name})
endforeach()
set_tests_properties(${check_tests} PROPERTIES LABELS scripts TIMEOUT 60)
