# The player's decoding of server conversations under libFuzzer (see kestrune_fuzz_target).
kestrune_fuzz_target(server_messages ${CMAKE_CURRENT_LIST_DIR}/fuzz/ServerMessageFuzz.cpp
  TESTS protocol_tests DEPS protocol MAX_LEN 8192)
