# The email tests run the send worker and the settings fetch on their own threads against real
# servers (the simulator's settings page, an SMTP server): registered once more under the
# "threads" label so that the ThreadSanitizer build runs them. The settings-page tests run the
# built simulator.
gtest_discover_tests(cuelist_tests
  TEST_PREFIX "threads:"
  TEST_FILTER "EmailSendTest.*:EmailSettingsFetchTest.*"
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS threads TIMEOUT 300)
if(TARGET cuelist_tests AND TARGET kestrune-logger-sim)
  add_dependencies(cuelist_tests kestrune-logger-sim)
endif()
