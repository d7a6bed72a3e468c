add_executable(bench_threads ${CMAKE_CURRENT_LIST_DIR}/ThreadsBench.cpp)
target_link_libraries(bench_threads PRIVATE foundation benchmark::benchmark benchmark::benchmark_main)
# The benchmark counts allocations by replacing operator new/delete with malloc/free, which
# GCC takes for a mismatch once they are inlined.
target_compile_options(bench_threads PRIVATE -Wno-mismatched-new-delete)
