# Codec throughput of audio data on loopback TCP (encoder, transport and decoder only).
add_executable(protocol_codec_bench ${CMAKE_CURRENT_LIST_DIR}/ProtocolCodecBench.cpp)
target_link_libraries(protocol_codec_bench PRIVATE protocol foundation benchmark::benchmark)
