# The connection-state file under libFuzzer (see kestrune_fuzz_target).
kestrune_fuzz_target(connection_state ${CMAKE_CURRENT_LIST_DIR}/fuzz/ConnectionStateFuzz.cpp
  TESTS session_tests DEPS session MAX_LEN 4096)
# Links to moments, with the percent escapes and the UTC times they are made of.
kestrune_fuzz_target(moment_link ${CMAKE_CURRENT_LIST_DIR}/fuzz/MomentLinkFuzz.cpp
  TESTS session_tests DEPS session MAX_LEN 4096)
