# The time values read the local zone once per process, so the zone-dependent tests run
# again in a process per zone: named zones (daylight saving in either hemisphere, none at
# all, negative daylight saving), raw POSIX rules with transition times beyond 24 h and
# before midnight, and the machine's own zone with TZ unset.
if(TARGET foundation_tests)
  set(kestrune_test_zones
    "America/New_York" "Europe/Berlin" "Australia/Sydney" "Asia/Kolkata" "UTC" "Europe/Dublin"
    "EET-2EEST,M3.4.4/50,M10.4.4/50" "<-02>2<-01>,M3.5.0/-1,M10.5.0/0")
  foreach(zone ${kestrune_test_zones})
    string(REGEX REPLACE "[^A-Za-z0-9_]+" "_" zone_name "${zone}")
    add_test(NAME foundation.LocalZone.${zone_name}
      COMMAND foundation_tests --gtest_filter=LocalZoneTest.*)
    set_tests_properties(foundation.LocalZone.${zone_name} PROPERTIES
      ENVIRONMENT "TZ=${zone};KESTRUNE_TEST_ZONE=${zone}"
      LABELS foundation TIMEOUT 120)
  endforeach()
  add_test(NAME foundation.LocalZone.machine COMMAND foundation_tests --gtest_filter=LocalZoneTest.*)
  set_tests_properties(foundation.LocalZone.machine PROPERTIES
    ENVIRONMENT "KESTRUNE_TEST_ZONE=machine"
    ENVIRONMENT_MODIFICATION "TZ=unset:"
    LABELS foundation TIMEOUT 120)
endif()
