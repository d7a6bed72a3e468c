# The widget tests drive widgets with QTest and run the built player for its command line.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(ui_tests PRIVATE Qt6::Test)
if(TARGET kestrune-player)
  add_dependencies(ui_tests kestrune-player)
endif()
