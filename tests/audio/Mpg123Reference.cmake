# libmpg123 serves the decoder tests as a second, independent decoder (test-only dependency).
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(MPG123 QUIET IMPORTED_TARGET libmpg123)
endif()
if(TARGET audio_tests AND MPG123_FOUND)
  target_link_libraries(audio_tests PRIVATE PkgConfig::MPG123)
  target_compile_definitions(audio_tests PRIVATE KESTRUNE_HAVE_MPG123=1)
endif()
