# The speed stage (time stretching with the pitch kept) and the silence skipping of the player.
add_executable(bench_speed ${CMAKE_CURRENT_LIST_DIR}/SpeedBench.cpp)
target_link_libraries(bench_speed PRIVATE audio benchmark::benchmark benchmark::benchmark_main)
