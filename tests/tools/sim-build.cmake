# The simulator tests run the built kestrune-logger-sim, so building the tests must build it too.
if(TARGET tools_tests AND TARGET kestrune-logger-sim)
  add_dependencies(tools_tests kestrune-logger-sim)
endif()
