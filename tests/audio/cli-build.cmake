# The file source tests make their archive with the built kestrune-cli.
if(TARGET audio_tests AND TARGET kestrune-cli)
  add_dependencies(audio_tests kestrune-cli)
endif()
