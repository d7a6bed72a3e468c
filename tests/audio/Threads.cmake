# Decoder tests that involve a second thread also run under ThreadSanitizer (label threads).
if(TARGET audio_tests)
  add_test(NAME audio_decoder_threads COMMAND audio_tests --gtest_filter=Mp3Decoder3Threads.*)
  set_tests_properties(audio_decoder_threads PROPERTIES LABELS "audio;threads" TIMEOUT 60)
endif()
