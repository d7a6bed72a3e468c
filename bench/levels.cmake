# The level envelope of an hour from a local archive audio file (the waveform's worker) and with
# RMS (kestrune-cli levels).
add_executable(bench_levels ${CMAKE_CURRENT_LIST_DIR}/LevelsBench.cpp)
target_link_libraries(bench_levels PRIVATE audio benchmark::benchmark benchmark::benchmark_main)
target_compile_definitions(bench_levels PRIVATE KESTRUNE_BENCH_DIR="${PROJECT_BINARY_DIR}")
