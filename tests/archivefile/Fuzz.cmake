# The archive audio file reader under libFuzzer (see kestrune_fuzz_target).
kestrune_fuzz_target(archive_file ${CMAKE_CURRENT_LIST_DIR}/fuzz/ArchiveFileFuzz.cpp
  TESTS archivefile_tests DEPS archivefile MAX_LEN 16384)
