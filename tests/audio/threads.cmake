# The audio tests that run the sound device's writer thread, the pipe between two threads or
# the decode-and-play thread or the file source thread, registered once more under the "threads" label so that the
# ThreadSanitizer build runs them.
gtest_discover_tests(audio_tests
  TEST_PREFIX "threads:"
  TEST_FILTER "*WaveDevice*:*AudioPlayer3*:*QueueReader2*:*DecodePlayThread*:*Mp3Player*:*CFileSourceThread*"
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS threads TIMEOUT 300)
