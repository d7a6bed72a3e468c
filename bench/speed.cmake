# The speed stage (time stretching with the pitch kept) and the silence skipping of the player.
add_executable(bench_speed ${CMAKE_CURRENT_LIST_DIR}/SpeedBench.cpp)
target_link_libraries(bench_speed PRIVATE audio benchmark::benchmark benchmark::benchmark_main)

# How soon a speed change is heard while playing, through the whole player on the null device.
add_executable(bench_speed_change ${CMAKE_CURRENT_LIST_DIR}/SpeedChangeBench.cpp)
target_link_libraries(bench_speed_change PRIVATE audio benchmark::benchmark benchmark::benchmark_main)
target_compile_definitions(bench_speed_change PRIVATE KESTRUNE_BINARY_DIR="${PROJECT_BINARY_DIR}")
