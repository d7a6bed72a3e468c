# The widget tests drive widgets with QTest and run the built player for its command line.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(ui_tests PRIVATE Qt6::Test)
target_precompile_headers(ui_tests PRIVATE
  <QApplication> <QCheckBox> <QComboBox> <QLabel> <QLineEdit> <QPushButton> <QSignalSpy> <QTest> <QTimer>)
if(TARGET kestrune-player)
  add_dependencies(ui_tests kestrune-player)
endif()
# The player's window tests run the simulator and kestrune-cli (for connection-state files).
foreach(tool kestrune-logger-sim kestrune-cli)
  if(TARGET ${tool})
    add_dependencies(ui_tests ${tool})
  endif()
endforeach()
# The artwork's pictures for ./run screenshots: a program, not a test, as nothing in them is
# checked; built only when asked for.
add_executable(ui_artwork_sheets EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/sheets/ArtworkSheets.cpp)
target_link_libraries(ui_artwork_sheets PRIVATE ui)
