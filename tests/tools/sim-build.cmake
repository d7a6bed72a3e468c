# The simulator tests run the built kestrune-logger-sim, so building the tests must build it too.
if(TARGET tools_tests AND TARGET kestrune-logger-sim)
  add_dependencies(tools_tests kestrune-logger-sim)
endif()

# The simulator serves every client on a thread of its own beside its accept, live-archive and
# email-page threads; the ThreadSanitizer pass runs its conversation tests (the simulator is then
# built with the sanitizer too, and its reports fail the tests).
kestrune_thread_tests(tools_tests "SimulatorTest.*")
