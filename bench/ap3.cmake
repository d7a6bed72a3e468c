add_executable(bench_ap3 ${CMAKE_CURRENT_LIST_DIR}/Ap3Bench.cpp)
target_link_libraries(bench_ap3 PRIVATE archivefile segments foundation benchmark::benchmark
                      benchmark::benchmark_main)
