# Repainting the waveform control, offscreen: the whole paint of the widget, and its two
# halves (drawing into the pixel buffer, copying it to the window).
if(TARGET ui)
  add_executable(bench_wavectrl ${CMAKE_CURRENT_LIST_DIR}/WaveCtrlBench.cpp)
  target_link_libraries(bench_wavectrl PRIVATE ui benchmark::benchmark)
endif()
