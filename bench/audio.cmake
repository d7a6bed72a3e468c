add_executable(bench_audio ${CMAKE_CURRENT_LIST_DIR}/AudioBench.cpp)
target_link_libraries(bench_audio PRIVATE audio benchmark::benchmark benchmark::benchmark_main)
# Plays a minute of MP3 in real time; made with sox and lame into the build tree.
add_executable(bench_pipeline ${CMAKE_CURRENT_LIST_DIR}/PipelineBench.cpp)
target_link_libraries(bench_pipeline PRIVATE audio benchmark::benchmark benchmark::benchmark_main)
target_compile_definitions(bench_pipeline PRIVATE KESTRUNE_BINARY_DIR="${PROJECT_BINARY_DIR}")
