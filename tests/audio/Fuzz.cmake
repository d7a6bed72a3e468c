# The decoder's libFuzzer target, built only in a clang configuration with KESTRUNE_FUZZ
# (tools/fuzz.sh makes one).
if(KESTRUNE_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(audio PRIVATE -fsanitize=fuzzer-no-link)
  add_executable(mpeg_audio_decoder_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/audio/fuzz/MpegAudioDecoderFuzz.cpp)
  target_link_libraries(mpeg_audio_decoder_fuzz PRIVATE audio)
  target_compile_options(mpeg_audio_decoder_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(mpeg_audio_decoder_fuzz PRIVATE -fsanitize=fuzzer)
endif()
