# ./run demo runs tools/demo.sh: the whole headless demo (simulator, probe, a played stretch on
# the null device) must run through and stop the simulator.
add_test(NAME tools.demo COMMAND ${CMAKE_SOURCE_DIR}/tools/demo.sh ${CMAKE_BINARY_DIR})
set_tests_properties(tools.demo PROPERTIES
  LABELS "tools;slow"
  TIMEOUT 300
  ENVIRONMENT "KESTRUNE_SOUND=null"
  PASS_REGULAR_EXPRESSION "index [1-9][0-9]* items.*[0-9][0-9]:[0-9][0-9]\\.[0-9] level [0-9]+.*stopping \\(SIGTERM\\).*Demo finished")
