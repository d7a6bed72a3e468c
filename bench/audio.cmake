add_executable(bench_audio ${CMAKE_CURRENT_LIST_DIR}/AudioBench.cpp)
target_link_libraries(bench_audio PRIVATE audio benchmark::benchmark benchmark::benchmark_main)
