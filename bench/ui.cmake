# Repainting the waveform control, offscreen: the whole paint of the widget, and its two
# halves (drawing into the pixel buffer, copying it to the window).
if(TARGET ui)
  add_executable(bench_wavectrl ${CMAKE_CURRENT_LIST_DIR}/WaveCtrlBench.cpp)
  target_link_libraries(bench_wavectrl PRIVATE ui benchmark::benchmark)
endif()
# The player's windows: 100,000 index items from the simulator to the rows painted in the
# segment list, the list's model reset alone, and Space on a selected row to the audio request.
if(TARGET ui)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(bench_player_windows ${CMAKE_CURRENT_LIST_DIR}/PlayerWindowsBench.cpp)
  target_link_libraries(bench_player_windows PRIVATE ui Qt6::Test benchmark::benchmark)
  target_compile_definitions(bench_player_windows PRIVATE KESTRUNE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  foreach(tool kestrune-logger-sim kestrune-cli)
    if(TARGET ${tool})
      add_dependencies(bench_player_windows ${tool})
    endif()
  endforeach()
endif()
