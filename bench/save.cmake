# Saving the cue list: one hour of 128 kbit/s audio from the simulator on loopback into an .ap3
# file, and a cue list of 100 short entries (time per entry).
add_executable(save_bench ${CMAKE_CURRENT_LIST_DIR}/SaveBench.cpp)
target_link_libraries(save_bench PRIVATE session benchmark::benchmark)
target_compile_definitions(save_bench PRIVATE KESTRUNE_BINARY_DIR="${PROJECT_BINARY_DIR}")
if(TARGET kestrune-logger-sim)
  add_dependencies(save_bench kestrune-logger-sim)
endif()
