# The remote source runs the connection, window-side, decode and sound threads together with
# the simulator's: the ThreadSanitizer pass runs those tests.
kestrune_thread_tests(tools_tests "RemoteAudioSourceTest.*")
