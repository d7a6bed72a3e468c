add_executable(bench_credentials ${CMAKE_CURRENT_LIST_DIR}/CredentialsBench.cpp)
target_link_libraries(bench_credentials PRIVATE credentials benchmark::benchmark benchmark::benchmark_main)
