# Time parsing under libFuzzer (see kestrune_fuzz_target).
kestrune_fuzz_target(time_parse ${CMAKE_CURRENT_LIST_DIR}/fuzz/TimeParseFuzz.cpp
  TESTS foundation_tests DEPS foundation MAX_LEN 256)
