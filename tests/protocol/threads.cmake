# The protocol tests that run more than one thread against shared objects, registered once
# more under the "threads" label so that the ThreadSanitizer build runs them.
gtest_discover_tests(protocol_tests
  TEST_PREFIX "threads:"
  TEST_FILTER "TCPSocketLogTest.*:HandshakeTest.*:ConversationTest.*:DataTransportTest.*:ServerConnectionTest.*"
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS threads TIMEOUT 300)
