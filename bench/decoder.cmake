add_executable(bench_decoder ${CMAKE_CURRENT_LIST_DIR}/DecoderBench.cpp)
target_link_libraries(bench_decoder PRIVATE audio benchmark::benchmark benchmark::benchmark_main)
target_compile_definitions(bench_decoder PRIVATE KESTRUNE_BENCH_DIR="${PROJECT_BINARY_DIR}"
                           KESTRUNE_SHARED_DATA="${KESTRUNE_SHARED_DIR}")
