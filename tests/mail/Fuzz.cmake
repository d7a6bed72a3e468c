# The email settings page under libFuzzer (see kestrune_fuzz_target).
kestrune_fuzz_target(email_settings_page ${CMAKE_CURRENT_LIST_DIR}/fuzz/EmailSettingsPageFuzz.cpp
  TESTS mail_tests DEPS mail MAX_LEN 4096)
