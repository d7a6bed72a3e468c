# libmpg123 serves the decoder tests as a second, independent decoder (a test-only dependency,
# Debian's libmpg123-dev, which ./run installs): without it the build stops here rather than
# leaving the comparison untested.
if(TARGET audio_tests)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
  target_link_libraries(audio_tests PRIVATE PkgConfig::MPG123)
endif()
