# The RPC client end to end on loopback: an index of 100,000 items into the window side's
# IClient2 (pooled messages, back-pressure kept), and audio streaming into a counting sink.
# The server is the logger server simulator when it is built, else an in-process test server.
add_executable(rpc_bench ${CMAKE_CURRENT_LIST_DIR}/RpcBench.cpp)
target_link_libraries(rpc_bench PRIVATE protocol credentials benchmark::benchmark)
target_compile_definitions(rpc_bench PRIVATE KESTRUNE_BINARY_DIR="${PROJECT_BINARY_DIR}")
if(TARGET kestrune-logger-sim)
  add_dependencies(rpc_bench kestrune-logger-sim)
endif()
