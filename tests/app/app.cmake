# The start-up tests run the built kestrune-logger-sim, so building them must build it too.
if(TARGET app_tests AND TARGET kestrune-logger-sim)
  add_dependencies(app_tests kestrune-logger-sim)
endif()
