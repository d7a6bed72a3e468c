# The command-line tool's small helpers are tested directly as well as through the tool.
if(TARGET tools_tests)
  target_sources(tools_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/cli/EscapeForTerminal.cpp)
endif()
