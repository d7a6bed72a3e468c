# A remote stretch from the logger server simulator through the player: Start to the first
# buffer, and the CPU time while playing a minute in real time.
add_executable(bench_remote ${CMAKE_CURRENT_LIST_DIR}/RemotePipelineBench.cpp)
target_link_libraries(bench_remote PRIVATE audio credentials
                      benchmark::benchmark benchmark::benchmark_main)
target_compile_definitions(bench_remote PRIVATE KESTRUNE_BINARY_DIR="${PROJECT_BINARY_DIR}")
if(TARGET kestrune-logger-sim)
  add_dependencies(bench_remote kestrune-logger-sim)
endif()
