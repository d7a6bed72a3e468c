# The client stack against the simulator runs its connection, window-side and server threads
# together: the ThreadSanitizer pass runs those tests.
kestrune_thread_tests(tools_tests "RpcSimulatorTest.*")
