# The archive session: 100,000 index items from the simulator through the document to "Ready",
# the document's memory per segment, the filter test, and the moment of a link and the media
# controls over 100,000 rows.
add_executable(session_bench ${CMAKE_CURRENT_LIST_DIR}/SessionBench.cpp)
target_link_libraries(session_bench PRIVATE session benchmark::benchmark)
target_compile_definitions(session_bench PRIVATE KESTRUNE_BINARY_DIR="${PROJECT_BINARY_DIR}")
if(TARGET kestrune-logger-sim)
  add_dependencies(session_bench kestrune-logger-sim)
endif()
