# The remote source runs the connection, window-side, decode and sound threads together with
# the simulator's; the ThreadSanitizer pass runs those tests once more.
add_test(NAME tools.remote-source.threads COMMAND tools_tests "--gtest_filter=RemoteAudioSourceTest.*")
set_tests_properties(tools.remote-source.threads PROPERTIES LABELS "threads" TIMEOUT 300)
