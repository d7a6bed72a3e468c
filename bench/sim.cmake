# The simulator's serving rate as a plain protocol client sees it (no dispatcher): a
# 100,000-item index and a long audio stretch on loopback.
if(TARGET kestrune-logger-sim)
  add_executable(sim_bench ${CMAKE_CURRENT_LIST_DIR}/SimBench.cpp)
  target_link_libraries(sim_bench PRIVATE protocol credentials benchmark::benchmark)
  target_compile_definitions(sim_bench PRIVATE KESTRUNE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_dependencies(sim_bench kestrune-logger-sim)
endif()
