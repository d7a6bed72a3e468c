# The document's tests run the built kestrune-logger-sim, so building them must build it too.
if(TARGET session_tests AND TARGET kestrune-logger-sim)
  add_dependencies(session_tests kestrune-logger-sim)
endif()

# The time values read the local zone once per process: the filter and range tests that depend
# on daylight saving run again in a process per zone (both hemispheres).
if(TARGET session_tests)
  foreach(zone "Europe/Berlin" "America/New_York" "Australia/Sydney")
    string(REGEX REPLACE "[^A-Za-z0-9_]+" "_" zone_name "${zone}")
    add_test(NAME session.Zone.${zone_name} COMMAND session_tests --gtest_filter=ZoneTest.*)
    set_tests_properties(session.Zone.${zone_name} PROPERTIES
      ENVIRONMENT "TZ=${zone};KESTRUNE_TEST_ZONE=${zone}" LABELS session TIMEOUT 120)
  endforeach()

  # The document runs the connection thread, the file source thread, the player, the email
  # workers and the loop together; the ThreadSanitizer pass runs those tests once more.
  kestrune_thread_tests(session_tests
    "HeadlessMainLoopTest.*:Flows/DocumentFlowTest.*:DocumentFlowDetailTest.*:DocumentSessionTest.*:PlaySaveDocTest.*:EmailDocTest.*:Faults/FaultMatrixTest.*:Devices/SoundDeviceFailureTest.*:LevelEnvelopeDocTest.*")
endif()
