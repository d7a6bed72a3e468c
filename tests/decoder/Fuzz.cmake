# The decoder core under libFuzzer (see kestrune_fuzz_target).
kestrune_fuzz_target(mpeg_audio_decoder ${CMAKE_CURRENT_LIST_DIR}/fuzz/MpegAudioDecoderFuzz.cpp
  TESTS decoder_tests DEPS decoder MAX_LEN 16384)
