# The client stack against the simulator runs its connection, window-side and server threads
# together; the ThreadSanitizer pass runs those tests once more.
add_test(NAME tools.rpc-simulator.threads COMMAND tools_tests "--gtest_filter=RpcSimulatorTest.*")
set_tests_properties(tools.rpc-simulator.threads PROPERTIES LABELS "threads" TIMEOUT 300)
