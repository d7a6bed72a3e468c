# The widget tests drive widgets with QTest and run the built player for its command line.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(ui_tests PRIVATE Qt6::Test)
if(TARGET kestrune-player)
  add_dependencies(ui_tests kestrune-player)
endif()
# The player's window tests run the simulator and kestrune-cli (for connection-state files).
foreach(tool kestrune-logger-sim kestrune-cli)
  if(TARGET ${tool})
    add_dependencies(ui_tests ${tool})
  endif()
endforeach()
