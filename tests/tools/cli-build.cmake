# The CLI tests run the built kestrune-cli, so building the tests must build it too.
if(TARGET tools_tests AND TARGET kestrune-cli)
  add_dependencies(tools_tests kestrune-cli)
endif()
