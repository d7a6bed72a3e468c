# The RPC client end to end on loopback: an index of 100,000 items into the window side's
# IClient2 (pooled messages, back-pressure kept), and audio streaming into a counting sink.
add_executable(rpc_bench ${CMAKE_CURRENT_LIST_DIR}/RpcBench.cpp)
target_link_libraries(rpc_bench PRIVATE session segments protocol foundation benchmark::benchmark)
